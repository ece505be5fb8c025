set(VEMO_AREA_SOURCES
  vemoPlanInProgress.cpp
)
