# The device benchmark shares the scene and the window host of the 3D layer's tests.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
