# The mesh benchmarks share the software window host of the tests; assimp is the peer of mesh loading.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${bench_target} PRIVATE PkgConfig::ASSIMP)
# CGAL is the peer of the scenery ground-height queries.
find_package(CGAL REQUIRED)
target_link_libraries(${bench_target} PRIVATE CGAL::CGAL)
