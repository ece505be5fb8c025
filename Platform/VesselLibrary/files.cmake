set(VEMO_DUCTRA_SOURCES
  vemoNearestSeedLabeler.cpp
)
