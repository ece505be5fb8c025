set(VEMO_AREA_SOURCES
  vemoImageToVesselTreeFilter.cpp
  vemoVascularSupplyAreasCalculator.cpp
  vemoVesselTreeSource.cpp
  vemoVesselTreeToImageLookupTableFilter.cpp
  vemoVesselTreeToLookupTableFilter.cpp
  vemoVesselTreeToVesselTreeFilter.cpp
)
