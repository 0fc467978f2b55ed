# GEOS is the peer of the sail cloth's label cut; it is a benchmark peer only.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
target_link_libraries(${bench_target} PRIVATE PkgConfig::GEOS)
# The boat-file load shares the design benchmarks' raw walk of a structured-data file.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
