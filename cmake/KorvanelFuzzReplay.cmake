# The fuzz targets' seed corpora replayed in the sanitized build (GCC, no libFuzzer): one program holds
# every target under names of its own, and a test entry per target runs its seeds. Real fuzzing builds
# the targets apart with clang (fuzz/CMakeLists.txt, scripts/fuzz.sh).
set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
file(GLOB fuzz_targets CONFIGURE_DEPENDS ${fuzz_dir}/targets/*.cpp)
set(table "// Generated from fuzz/targets by cmake/KorvanelFuzzReplay.cmake.\n")
set(entries "")
foreach(source ${fuzz_targets})
  get_filename_component(name ${source} NAME_WE)
  # Every target defines libFuzzer's entry points and some the leak suppressions that the replay
  # program already carries: each gets names of its own.
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerTestOneInput=KvFuzzRun_${name};LLVMFuzzerInitialize=KvFuzzInit_${name};__lsan_default_suppressions=KvFuzzLsan_${name}")
  string(APPEND table "extern \"C\" int KvFuzzRun_${name}(const uint8_t*, size_t);\n")
  string(APPEND table "extern \"C\" __attribute__((weak)) int KvFuzzInit_${name}(int*, char***);\n")
  string(APPEND entries "    {\"${name}\", &KvFuzzRun_${name}, &KvFuzzInit_${name}},\n")
endforeach()
string(APPEND table "const ReplayTarget kReplayTargets[] = {\n${entries}};\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/FuzzReplayTargets.inc CONTENT "${table}")

add_executable(fuzz_replay ${fuzz_dir}/replay/FuzzReplayMain.cpp ${fuzz_targets}
  ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
target_include_directories(fuzz_replay PRIVATE ${fuzz_dir} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay)
target_link_libraries(fuzz_replay PRIVATE KorvanelEngine)
# Unoptimised like the test programs: the time goes to the engine, which keeps its own level.
target_compile_options(fuzz_replay PRIVATE -O0)
foreach(source ${fuzz_targets})
  get_filename_component(name ${source} NAME_WE)
  add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay ${name} ${fuzz_dir}/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz)
endforeach()
