# The boat physics benchmarks run the tests' reference boat.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
