set(VEMO_DUCTRA_SOURCES
  vemoAr.cpp
  vemoNearestSeedLabeler.cpp
  vemoVessel.cpp
  vemoVesselClassification.cpp
  vemoVesselTree.cpp
  vemoVesselTreeTools.cpp
)
