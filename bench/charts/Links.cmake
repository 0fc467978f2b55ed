# GDAL is the peer of the BMP conversion (GDALTranslate from a tiled GeoTIFF); a benchmark peer only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GDAL REQUIRED IMPORTED_TARGET gdal)
target_link_libraries(${bench_target} PRIVATE PkgConfig::GDAL)
