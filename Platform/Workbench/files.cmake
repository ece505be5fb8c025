set(VEMO_WORKBENCH_SOURCES
  # plug-ins
  vemoPluginManifest.cpp
)
