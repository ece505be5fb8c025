# Third-party libraries, all from Debian 12 packages.

find_package(ITK 5.2 REQUIRED COMPONENTS
  ITKCommon
  ITKIOImageBase
  ITKImageIntensity
  ITKImageGrid
  ITKImageFilterBase
  ITKThresholding
  ITKDistanceMap
  ITKBinaryMathematicalMorphology
  ITKMathematicalMorphology
  ITKSmoothing
  ITKLabelMap
  ITKIONIFTI
  ITKIONRRD
  ITKIOMeta
  ITKIOPNG
)

# DICOM series and MetaIO spatial objects: linked privately by the libraries
# that read and write them, so the other targets keep their compile lines.
# GDCM's package files report every command-line tool of the separate tools
# package that is not installed, some thirty status lines that are no fault:
# status messages stay quiet while ITK finds GDCM.
set(_vemo_itk_libraries ${ITK_LIBRARIES})
set(_vemo_message_log_level "${CMAKE_MESSAGE_LOG_LEVEL}")
set(CMAKE_MESSAGE_LOG_LEVEL NOTICE)
find_package(ITK 5.2 REQUIRED COMPONENTS
  ITKIOGDCM
  ITKGDCM
  ITKSpatialObjects
  ITKIOSpatialObjects
)
if(_vemo_message_log_level)
  set(CMAKE_MESSAGE_LOG_LEVEL "${_vemo_message_log_level}")
else()
  unset(CMAKE_MESSAGE_LOG_LEVEL)
endif()
set(VEMO_ITK_FORMAT_LIBRARIES ${ITK_LIBRARIES})
set(ITK_LIBRARIES ${_vemo_itk_libraries})

find_package(VTK 9.1 REQUIRED COMPONENTS
  CommonCore
  CommonDataModel
  CommonExecutionModel
  CommonTransforms
  CommonMath
  FiltersCore
  FiltersGeneral
  FiltersSources
  FiltersModeling
  FiltersExtraction
  ImagingCore
  ImagingGeneral
  IOLegacy
  IOXML
  IOGeometry
  IOImage
  RenderingCore
  RenderingOpenGL2
  RenderingFreeType
  InteractionStyle
  GUISupportQt
)
# The Qt render widget is for GUI hosts only: the framework and the module link
# VTK_LIBRARIES, which therefore leaves it out; the workbench links it by name.
list(REMOVE_ITEM VTK_LIBRARIES VTK::GUISupportQt)
# The drawing modules: only the drawing libraries link them, so a program that
# draws nothing does not load them (nor OpenGL and X).
set(VEMO_VTK_RENDERING_LIBRARIES VTK::RenderingCore VTK::RenderingOpenGL2 VTK::RenderingFreeType VTK::InteractionStyle)
set(VEMO_VTK_DATA_LIBRARIES ${VTK_LIBRARIES})
list(REMOVE_ITEM VEMO_VTK_DATA_LIBRARIES ${VEMO_VTK_RENDERING_LIBRARIES})

find_path(TinyXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TinyXML_LIBRARY tinyxml REQUIRED)
if(NOT TARGET TinyXML::TinyXML)
  add_library(TinyXML::TinyXML UNKNOWN IMPORTED)
  set_target_properties(TinyXML::TinyXML PROPERTIES
    IMPORTED_LOCATION "${TinyXML_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TinyXML_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "TIXML_USE_STL")
endif()

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Concurrent Test)
find_package(ZLIB REQUIRED)
# Rendering checks for an X display before VTK's X window tries to open one.
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
