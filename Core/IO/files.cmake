set(VEMO_AREA_SOURCES
  vemoVesselTreeFileIOFactory.cpp
  vemoVesselTreeFileReader.cpp
  vemoVesselTreeFileWriter.cpp
)
