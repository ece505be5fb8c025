# One vemo_add_benchmark(...) call per benchmark.
vemo_add_benchmark(NAME vemoNearestSeedLabelerBenchmark
  SOURCES vemoNearestSeedLabelerBenchmark.cpp
  LIBRARIES Ductra)
