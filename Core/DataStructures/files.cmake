set(VEMO_AREA_SOURCES
  vemoResectionProposalDescriptorProperty.cpp
)
