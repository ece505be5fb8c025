set(VEMO_WORKBENCH_SOURCES
  # plug-ins
  vemoPluginManifest.cpp
  vemoPluginActivatorInterface.h
  vemoPluginContext.cpp
  vemoPluginFramework.cpp
  # extensions and views
  vemoExtensionTypeRegistry.cpp
  vemoExtensionRegistry.cpp
  vemoViewPart.cpp
  QvemoFunctionality.cpp
  # views
  QvemoStdMultiWidget.cpp
  QvemoWorkbenchWindow.cpp
)
list(APPEND VEMO_WORKBENCH_SOURCES
  # host widgets
  QvemoDataManagerView.cpp
  QvemoProgressBarWidget.cpp
  QvemoStatusBar.cpp
  QvemoUndoRedoActions.cpp
  QvemoQuestion.cpp
  vemoPlanRecovery.cpp
  QvemoPlanningAutosave.cpp
  # walkthrough scripts played through the window
  vemoWalkthroughScript.cpp
  QvemoScriptPlayer.cpp
)
