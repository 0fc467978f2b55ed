# What `cmake --install` puts under the prefix: libKorvanel.so with its soname, the public headers,
# the CMake package (find_package(Korvanel) -> Korvanel::Korvanel) and korvanel.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(Korvanel PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(Korvanel INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS Korvanel EXPORT KorvanelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/korvanel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

set(KORVANEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvanel)
install(EXPORT KorvanelTargets NAMESPACE Korvanel:: DESTINATION ${KORVANEL_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/KorvanelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KorvanelConfig.cmake INSTALL_DESTINATION ${KORVANEL_CMAKE_DIR})
# Hosts of 5.x keep working with a later 5.y: the soname changes only with the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvanelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvanelConfig.cmake ${PROJECT_BINARY_DIR}/KorvanelConfigVersion.cmake
  DESTINATION ${KORVANEL_CMAKE_DIR} COMPONENT Development)

# The .pc file names absolute folders, so it is written at install time: `--prefix` and DESTDIR
# decide the prefix then, not the one configured.
install(CODE "
  set(KORVANEL_PC_VERSION ${PROJECT_VERSION})
  set(KORVANEL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KORVANEL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install/WritePkgConfig.cmake\")
" COMPONENT Development)
