set(VEMO_AREA_SOURCES
  vemoVesselTreePicker.cpp
  vemoVesselTreePickingView.cpp
)
