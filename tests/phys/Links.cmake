# The sail oracle loads the exported polar from the shared library through ctypes; a sanitized
# library needs its address-sanitizer runtime loaded first into python.
add_dependencies(${test_target} Korvanel)
target_compile_definitions(${test_target} PRIVATE KORVANEL_SHARED_LIBRARY="$<TARGET_FILE:Korvanel>")
if(KORVANEL_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE korvanel_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  target_compile_definitions(${test_target} PRIVATE KORVANEL_ASAN_RUNTIME="${korvanel_asan_runtime}")
endif()
