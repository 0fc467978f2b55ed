# assimp is the peer of the OBJ import.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${bench_target} PRIVATE PkgConfig::ASSIMP)
