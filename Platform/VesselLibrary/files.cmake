set(VEMO_DUCTRA_SOURCES
  vemoAr.cpp
  vemoVessel.cpp
  vemoVesselClassification.cpp
  vemoVesselTree.cpp
  vemoVesselTreeTools.cpp
)
