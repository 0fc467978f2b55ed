# The design benchmarks share the software window host of the tests.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
