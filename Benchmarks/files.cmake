# One vemo_add_benchmark(...) call per benchmark.
vemo_add_benchmark(NAME vemoVesselTreeStreamBenchmark
  SOURCES vemoVesselTreeStreamBenchmark.cpp
  LIBRARIES Ductra)
