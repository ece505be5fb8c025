set(VEMO_AREA_SOURCES
  vemoVesselTreeData.cpp
  vemoVesselTreeGeometry3D.cpp
  vemoVesselTreeLookupTable.cpp
  vemoVesselTreeLookupTableProperty.cpp
  vemoResectionProposalDescriptorProperty.cpp
)
