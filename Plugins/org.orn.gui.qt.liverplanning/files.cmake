set(VEMO_LIVERPLANNING_SOURCES
  src/internal/QvemoLiverPlanningView.cpp
  src/internal/QvemoPlanningInteraction.cpp
  src/internal/vemoLiverPlanningPluginActivator.cpp
  src/internal/vemoNodeSelector.cpp
  src/internal/vemoPlanningJob.cpp
  org_orn_gui_qt_liverplanning.qrc
)
