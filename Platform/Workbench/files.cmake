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
