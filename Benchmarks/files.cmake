# One vemo_add_benchmark(...) call per benchmark.
vemo_add_benchmark(NAME vemoReconstructionValidationBenchmark
  SOURCES vemoReconstructionValidationBenchmark.cpp
  LIBRARIES org_orn_gui_qt_reconstructionvalidation)
