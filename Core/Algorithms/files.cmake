set(VEMO_AREA_SOURCES
  vemoResectionProposalSource.cpp
  vemoResectionProposalGeneratorBase.cpp
  vemoAddMarginToSegmentation.cpp
  vemoResectionVolumetry.cpp
  vemoCombineResectionProposalAndMarginAlgorithm.cpp
)
