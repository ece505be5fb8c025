set(VEMO_FRAMEWORK_SOURCES
  vemoSourcePath.cpp
  vemoLogger.cpp
)
