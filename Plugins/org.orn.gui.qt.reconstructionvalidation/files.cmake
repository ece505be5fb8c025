# The workbench plug-in: activator, view, form and descriptor resources. The
# validation run itself is the library in validation/.
set(VEMO_RECONSTRUCTIONVALIDATION_SOURCES
  src/internal/QvemoDistanceLegend.cpp
  src/internal/QvemoReconstructionValidationView.cpp
  src/internal/QvemoValidationResultsTable.cpp
  src/internal/QvemoReconstructionValidationViewControls.ui
  src/internal/vemoPluginActivator.cpp
  src/internal/vemoValidationGuiThreadForwarder.cpp
  org_orn_gui_qt_reconstructionvalidation.qrc
)
