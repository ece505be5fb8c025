# The whole area draws or works in a render window: the drawing part.
set(VEMO_AREA_DRAWING_SOURCES
  vemoVesselTreePicker.cpp
  vemoYetAnotherVesselTreeInteractor.cpp
  vemoVesselCenterPickedEvent.cpp
  vemoVesselCenterPickedCommand.cpp
  vemoVesselTreeInteractor.cpp
  vemoPointSetTool.cpp
  vemoPointSetEditing.cpp
  vemoDeformablePlane.cpp
  vemoDeformPlaneTool.cpp
  vemoCutWithPlaneTool.cpp
)
