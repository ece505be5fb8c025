set(VEMO_WORKBENCH_SOURCES
  # plug-ins
  vemoPluginManifest.cpp
  # views
  QvemoStdMultiWidget.cpp
  QvemoWorkbenchWindow.cpp
)
