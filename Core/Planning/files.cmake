set(VEMO_AREA_SOURCES
  vemoPlanningSteps.cpp
  vemoCutFeedbackSteps.cpp
  vemoCombineSteps.cpp
  vemoRemnantStep.cpp
  vemoVesselTreeSteps.cpp
  vemoHostScene.cpp
  vemoPlanningSceneParts.cpp
  vemoHXCoreObjectFactory.cpp
  vemoHXModule.cpp
  vemoPlanInProgress.cpp
)
# The steps that draw: screenshots, the report's pictures, picking in a view,
# and the whole plan of a case (it ends with pictures) with the cohort that
# runs it.
set(VEMO_AREA_DRAWING_SOURCES
  vemoPlanningReport.cpp
  vemoPlanningScreenshotSeries.cpp
  vemoPlanningScreenshots.cpp
  vemoVesselTreePickingView.cpp
  vemoHXRenderingRegistration.cpp
  vemoCasePlan.cpp
  vemoCohortCases.cpp
  vemoCohortCaseRun.cpp
  vemoCohortTables.cpp
  vemoCohortLocalRun.cpp
  vemoSlurmCohort.cpp
)
