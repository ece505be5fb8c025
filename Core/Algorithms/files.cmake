set(VEMO_AREA_SOURCES
  vemoImageToVesselTreeFilter.cpp
  vemoVesselTreeSource.cpp
  vemoVesselTreeToImageLookupTableFilter.cpp
  vemoVesselTreeToLookupTableFilter.cpp
  vemoVesselTreeToVesselTreeFilter.cpp
)
