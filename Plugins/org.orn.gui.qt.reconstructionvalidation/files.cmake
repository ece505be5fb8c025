# The validation run: no GUI, used by the plug-in and by the command-line host.
set(VEMO_RECONSTRUCTIONVALIDATION_CORE_SOURCES
  src/internal/vemoDataStorageValidationResults.cpp
  src/internal/vemoDistanceColourMap.cpp
  src/internal/vemoEvaluationMask.cpp
  src/internal/vemoPlanarDelaunayTriangulation.cpp
  src/internal/vemoProgressBarValidationProgress.cpp
  src/internal/vemoReconstructionCoverage.cpp
  src/internal/vemoReconstructionPointReader.cpp
  src/internal/vemoReconstructionValidationRun.cpp
  src/internal/vemoSurfaceDistance.cpp
  src/internal/vemoTriangleMeshDistance.cpp
  src/internal/vemoValidationCriteria.cpp
  src/internal/vemoValidationReport.cpp
  src/internal/vemoValidationSurfaces.cpp
)

# The workbench plug-in: activator, view, form and descriptor resources.
set(VEMO_RECONSTRUCTIONVALIDATION_SOURCES
  src/internal/QvemoDistanceLegend.cpp
  src/internal/QvemoReconstructionValidationView.cpp
  src/internal/QvemoValidationResultsTable.cpp
  src/internal/QvemoReconstructionValidationViewControls.ui
  src/internal/vemoPluginActivator.cpp
  src/internal/vemoValidationGuiThreadForwarder.cpp
  org_orn_gui_qt_reconstructionvalidation.qrc
)
