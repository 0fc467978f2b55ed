# Installs the built tree into a fresh prefix, then builds the host program of host/ against it twice,
# through find_package(Korvanel) and through pkg-config, and runs both; then builds the boat road
# example (examples/boat_road) through find_package and sails it.
# Set: BUILD_DIR, WORK_DIR, HOST_DIR, EXAMPLE_DIR, CXX, GENERATOR, MAKE_PROGRAM, PKG_CONFIG, BUILD_TYPE,
# SANITIZE_FLAGS (the library's sanitizer flags, empty when it has none).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A sanitized library's host carries the same runtime; the engine handles SIGSEGV itself, and
# fontconfig keeps blocks of its configuration unreachable for the process's life. The hosts run
# headless: OpenAL Soft's null output stands in for a sound card.
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/lsan.supp" "leak:libfontconfig.so\n")
set(hostEnv ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=1
  "LSAN_OPTIONS=suppressions=${WORK_DIR}/lsan.supp:print_suppressions=0" ALSOFT_DRIVERS=null)
# check_host(program label [expected [argument...]]): runs the program on a folder of its own with the
# arguments and checks that it said what was expected; its output stays in `output`.
function(check_host program label)
  set(expected "installed host ok")
  if(ARGC GREATER 2)
    set(expected "${ARGV2}")
  endif()
  set(arguments "")
  if(ARGC GREATER 3)
    list(SUBLIST ARGV 3 -1 arguments)
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}/${label}-files")
  run(${CMAKE_COMMAND} -E env ${hostEnv} "${program}" "${WORK_DIR}/${label}-files" ${arguments})
  message(STATUS "${label}:\n${output}")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "${label}: the host said \"${output}\"")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file lib/libKorvanel.so lib/libKorvanel.so.5 lib/libKorvanel.so.5.0.0 include/korvanel/Korvanel.h
             include/korvanel/Object.hpp lib/cmake/Korvanel/KorvanelConfig.cmake
             lib/cmake/Korvanel/KorvanelConfigVersion.cmake lib/pkgconfig/korvanel.pc)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
run(readelf -d "${prefix}/lib/libKorvanel.so.5.0.0")
if(NOT output MATCHES "Library soname: \\[libKorvanel\\.so\\.5\\]")
  message(FATAL_ERROR "libKorvanel.so.5.0.0 lacks the soname libKorvanel.so.5:\n${output}")
endif()

# The CMake package.
run(${CMAKE_COMMAND} -S "${HOST_DIR}" -B "${WORK_DIR}/cmake-host" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-host")
check_host("${WORK_DIR}/cmake-host/installed_host" cmake)

# pkg-config, with the compiler called directly as a makefile would.
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run(${PKG_CONFIG} --cflags korvanel)
string(STRIP "${output}" cflags)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
run(${PKG_CONFIG} --libs korvanel)
string(STRIP "${output}" libs)
separate_arguments(libs UNIX_COMMAND "${libs}")
run(${PKG_CONFIG} --variable=libdir korvanel)
string(STRIP "${output}" libdir)
separate_arguments(sanitize UNIX_COMMAND "${SANITIZE_FLAGS}")
run("${CXX}" -std=c++20 ${sanitize} ${cflags} "${HOST_DIR}/Host.cpp" ${libs} "-Wl,-rpath,${libdir}"
  -o "${WORK_DIR}/pkgconfig-host")
check_host("${WORK_DIR}/pkgconfig-host" pkgconfig)

# The boat road example: designs, saves, builds and sails a boat for 30 s; it checks its own speed,
# its mainsail standing hoisted and drawing, and the NMEA checksums. On both sails it must sail faster
# than with its mainsail left down.
run(${CMAKE_COMMAND} -S "${EXAMPLE_DIR}" -B "${WORK_DIR}/boat-road" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/boat-road")
# Its work folder is made when missing, two levels deep here.
set(roadFiles "${WORK_DIR}/boat-road-files/new/deeper")
run(${CMAKE_COMMAND} -E env ${hostEnv} "${WORK_DIR}/boat-road/boat_road" "${roadFiles}")
message(STATUS "boat-road:\n${output}")
if(NOT output MATCHES "boat road ok" OR NOT EXISTS "${roadFiles}/box.sdsg")
  message(FATAL_ERROR "boat-road: the host said \"${output}\"")
endif()
string(REGEX MATCH "^speed ([0-9.]+) m/s" both "${output}")
set(bothSpeed "${CMAKE_MATCH_1}")
check_host("${WORK_DIR}/boat-road/boat_road" boat-road-jib "boat road ok" jib)
string(REGEX MATCH "^speed ([0-9.]+) m/s" jib "${output}")
set(jibSpeed "${CMAKE_MATCH_1}")
if(NOT bothSpeed OR NOT jibSpeed OR NOT bothSpeed GREATER jibSpeed)
  message(FATAL_ERROR "on both sails the boat sails at ${bothSpeed} m/s, on its jib alone at ${jibSpeed}")
endif()
# A folder that cannot be made (a file stands in its way) is named, and nothing starts.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${hostEnv} "${WORK_DIR}/boat-road/boat_road"
  "${WORK_DIR}/lsan.supp/files" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "cannot make the work folder \"${WORK_DIR}/lsan.supp/files\"" named)
if(NOT rc EQUAL 2 OR named EQUAL -1)
  message(FATAL_ERROR "boat-road in an unusable folder: ${rc}\n${out}\n${err}")
endif()
