set(VEMO_AREA_SOURCES
  vemoYetAnotherVesselTreeMapper3D.cpp
  vemoSurfaceBasedVesselTreeMapper3D.cpp
  vemoVesselTreeDataVtkMapper3D.cpp
  vemoResectionScreenshotGenerator.cpp
)
