# One vemo_add_benchmark(...) call per benchmark.
