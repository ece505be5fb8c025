set(VEMO_AREA_SOURCES
  vemoYetAnotherVesselTreeMapper3D.cpp
)
