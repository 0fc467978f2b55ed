# The design terrain's height benchmark builds its terrain with the tests' tile builder; CGAL is the peer
# of its ground-height queries.
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
find_package(CGAL REQUIRED)
target_link_libraries(${bench_target} PRIVATE CGAL::CGAL)
