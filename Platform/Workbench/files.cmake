set(VEMO_WORKBENCH_SOURCES
  # views
  QvemoStdMultiWidget.cpp
  QvemoWorkbenchWindow.cpp
)
