# The lit-mesh benchmark shares the window host and llvmpipe reference of the tests.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
