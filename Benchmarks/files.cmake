# One vemo_add_benchmark(...) call per benchmark.
vemo_add_benchmark(NAME vemoNearestSeedLabelerBenchmark
  SOURCES vemoNearestSeedLabelerBenchmark.cpp
  LIBRARIES Ductra)
vemo_add_benchmark(NAME vemoPhantomBenchmark
  SOURCES vemoPhantomBenchmark.cpp
  LIBRARIES vemoPhantom)
vemo_add_benchmark(NAME vemoVesselTreeStreamBenchmark
  SOURCES vemoVesselTreeStreamBenchmark.cpp
  LIBRARIES Ductra)
vemo_add_benchmark(NAME vemoReconstructionValidationBenchmark
  SOURCES vemoReconstructionValidationBenchmark.cpp
  LIBRARIES org_orn_gui_qt_reconstructionvalidation)
vemo_add_benchmark(NAME vemoSafetyMarginBenchmark
  SOURCES vemoSafetyMarginBenchmark.cpp
  LIBRARIES VemoHX)
vemo_add_benchmark(NAME vemoLabeledSurfaceBenchmark
  SOURCES vemoLabeledSurfaceBenchmark.cpp
  LIBRARIES vemoFramework)
vemo_add_benchmark(NAME vemoVascularSupplyAreasCalculatorBenchmark
  SOURCES vemoVascularSupplyAreasCalculatorBenchmark.cpp
  LIBRARIES VemoHX vemoPhantomData)
vemo_add_benchmark(NAME vemoVesselTreeMapperBenchmark
  SOURCES vemoVesselTreeMapperBenchmark.cpp
vemo_add_benchmark(NAME vemoSupplyAreaProposalBenchmark
  SOURCES vemoSupplyAreaProposalBenchmark.cpp
  LIBRARIES VemoHX vemoPhantomData)
