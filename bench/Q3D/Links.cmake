# The device benchmark shares the scene and the window host of the 3D layer's tests.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The text benchmark runs Pango with cairo beside the device's text; they are benchmark peers only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
target_link_libraries(${bench_target} PRIVATE PkgConfig::PANGOCAIRO)
