# korvanel_version_resource(<target> NAME <product name> VERSION <major.minor.build.revision>
#                           [BLOCK <language and code page, 8 hex digits>])
# Embeds a version resource in the target's file: an ELF note section ".note.korvanel.version" that
# holds the fixed file information (52 bytes) and the version texts under
# "StringFileInfo\<block>\" (ProductName, FileDescription, FileVersion, ProductVersion). The block
# defaults to 041304b0, the one the engine's readers ask for. Any executable file's resource is read
# back by VersionInfoGetProgNameAndVersion.
set(KORVANEL_VERSION_NOTE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in)

function(korvanel_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME;VERSION;BLOCK" "")
  if(NOT ARG_NAME OR NOT ARG_VERSION)
    message(FATAL_ERROR "korvanel_version_resource(${target}): NAME and VERSION are required")
  endif()
  if(NOT ARG_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "korvanel_version_resource(${target}): VERSION must be four numbers, not '${ARG_VERSION}'")
  endif()
  foreach(i 1 2 3 4)
    if(CMAKE_MATCH_${i} GREATER 65535)
      message(FATAL_ERROR "korvanel_version_resource(${target}): version parts are 16-bit")
    endif()
    list(APPEND parts ${CMAKE_MATCH_${i}})
  endforeach()
  list(GET parts 0 KV_MAJOR)
  list(GET parts 1 KV_MINOR)
  list(GET parts 2 KV_BUILD)
  list(GET parts 3 KV_REVISION)
  if(NOT ARG_BLOCK)
    set(ARG_BLOCK "041304b0")
  endif()
  if(NOT ARG_BLOCK MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "korvanel_version_resource(${target}): BLOCK is hexadecimal")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(KV_FILE_TYPE 1) # an application
  else()
    set(KV_FILE_TYPE 2) # a library
  endif()
  # The name goes into a C++ string literal: escape what would end or change it.
  string(REPLACE "\\" "\\\\" KV_NAME "${ARG_NAME}")
  string(REPLACE "\"" "\\\"" KV_NAME "${KV_NAME}")
  set(KV_BLOCK "${ARG_BLOCK}")
  set(KV_VERSION "${ARG_VERSION}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_VersionNote.cpp)
  configure_file(${KORVANEL_VERSION_NOTE_TEMPLATE} ${output} @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
