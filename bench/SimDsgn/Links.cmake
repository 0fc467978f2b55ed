# The design benchmarks share the tests' helpers (software window host, tile builder); CGAL is the
# peer of the design terrain's ground-height queries.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
find_package(CGAL REQUIRED)
target_link_libraries(${bench_target} PRIVATE CGAL::CGAL)
