# The whole area draws or works in a render window: the drawing part.
set(VEMO_AREA_DRAWING_SOURCES
  vemoYetAnotherVesselTreeMapper3D.cpp
  vemoSurfaceBasedVesselTreeMapper3D.cpp
  vemoVesselTreeDataVtkMapper3D.cpp
  vemoResectionScreenshotGenerator.cpp
)
