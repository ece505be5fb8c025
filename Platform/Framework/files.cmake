set(VEMO_FRAMEWORK_SOURCES
  vemoSourcePath.cpp
  vemoLogger.cpp
  # properties and nodes
  vemoBaseProperty.cpp
  vemoColorProperty.cpp
  vemoLevelWindow.cpp
  vemoLookupTable.cpp
  vemoLookupTableProperty.cpp
  vemoMaterial.cpp
  vemoSmartPointerProperty.cpp
  vemoVtkScalarModeProperty.cpp
  vemoPropertyList.cpp
  vemoDataNode.cpp
  vemoUIDGenerator.cpp
  # storage and node selection
  vemoDataStorage.cpp
  vemoNodePredicateProperty.cpp
  vemoNodePredicateAnd.cpp
  vemoNodePredicateOr.cpp
  vemoNodePredicateNot.cpp
  vemoNodePredicateDataType.cpp
  # geometry and data
  vemoGeometry3D.cpp
  vemoGeometry2D.cpp
  vemoPlaneGeometry.cpp
  vemoTimeGeometry.cpp
  vemoBaseData.cpp
  vemoGeometry2DData.cpp
  vemoPixelType.cpp
  vemoImageDataBuffer.cpp
  vemoImage.cpp
  vemoImageCast.cpp
  vemoIpPic.cpp
  vemoSurface.cpp
  vemoPointSet.cpp
  vemoPointLocator.cpp
  # pipelines
  vemoBaseDataSource.cpp
  vemoImageSource.cpp
  vemoImageToImageFilter.cpp
  vemoSurfaceSource.cpp
  vemoPointSetSource.cpp
  vemoLookupTableSource.cpp
  vemoLabeledImageToSurfaceFilter.cpp
  # file reading and writing
  vemoFileReader.cpp
  vemoFileWriterWithInformation.cpp
  vemoFileWriterRegistry.cpp
  vemoExceptionText.cpp
  vemoPicFile.cpp
  vemoPicFileReader.cpp
  vemoItkImageFileReader.cpp
  vemoPolyDataFileReading.cpp
  vemoSurfaceFileReader.cpp
  vemoPointSetReader.cpp
  vemoFrameworkIOFactory.cpp
  vemoDataNodeFactory.cpp
  vemoIOUtil.cpp
  vemoSafeFileName.cpp
  vemoBaseDataSerializer.cpp
  vemoBasePropertySerializer.cpp
  vemoXmlAttributes.cpp
  vemoAtomicOutput.cpp
  vemoImageWriter.cpp
  vemoSurfaceVtkWriter.cpp
  vemoPointSetWriter.cpp
  # undo, algorithms and feedback
  vemoOperationEvent.cpp
  vemoUndoController.cpp
  vemoNonBlockingAlgorithm.cpp
  vemoSegmentationSink.cpp
  vemoProgressBar.cpp
  vemoStatusBar.cpp
  # rendering
  vemoBaseRenderer.cpp
  vemoVtkPropRenderer.cpp
  vemoRenderingManager.cpp
  vemoCameraController.cpp
  vemoVtkMapper.cpp
  vemoSurfaceVtkMapper3D.cpp
  vemoMapperFactory.cpp
  # module registration
  vemoCoreObjectFactoryBase.cpp
  vemoCoreObjectFactory.cpp
  vemoModuleRegistry.cpp
  vemoScenePngWriter.cpp
)
