# pixman is the peer of the row conversions.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${bench_target} PRIVATE PkgConfig::PIXMAN)
# The Pillow script is found beside the sources.
target_compile_definitions(${bench_target} PRIVATE KV_BENCH_DIR="${dir}")
# stb_image is the peer of the file readers.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(${bench_target} PRIVATE PkgConfig::STB)
