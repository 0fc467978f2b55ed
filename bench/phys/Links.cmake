# The boat physics benchmarks run the tests' reference boat. Bullet is the peer of the floater
# physics: the same floaters as rigid bodies. Benchmark only.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(${bench_target} PRIVATE PkgConfig::BULLET)
