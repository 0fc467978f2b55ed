# Runs inside `cmake --install`: writes korvanel.pc for the prefix of this installation.
# Set before: KORVANEL_PC_VERSION, KORVANEL_PC_LIBDIR and KORVANEL_PC_INCLUDEDIR (relative to the
# prefix, or absolute).
set(KV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(KV_PC_VERSION "${KORVANEL_PC_VERSION}")
foreach(kind LIBDIR INCLUDEDIR)
  set(dir "${KORVANEL_PC_${kind}}")
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(KV_PC_${kind} "${dir}")
endforeach()
set(pcFile "$ENV{DESTDIR}${KV_PC_LIBDIR}/pkgconfig/korvanel.pc")
message(STATUS "Installing: ${pcFile}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/korvanel.pc.in" "${pcFile}" @ONLY)
