set(VEMO_AREA_SOURCES
  vemoVesselTreePicker.cpp
  vemoVesselTreePickingView.cpp
  vemoYetAnotherVesselTreeInteractor.cpp
  vemoVesselCenterPickedEvent.cpp
  vemoVesselCenterPickedCommand.cpp
  vemoVesselTreeInteractor.cpp
)
