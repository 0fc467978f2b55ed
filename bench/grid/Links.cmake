# GDAL is the peer of resampling and no-data filling.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GDAL REQUIRED IMPORTED_TARGET gdal)
target_link_libraries(${bench_target} PRIVATE PkgConfig::GDAL)
