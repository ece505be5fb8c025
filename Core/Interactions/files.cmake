set(VEMO_AREA_SOURCES
  vemoVesselTreePicker.cpp
  vemoYetAnotherVesselTreeInteractor.cpp
  vemoVesselCenterPickedEvent.cpp
  vemoVesselCenterPickedCommand.cpp
)
