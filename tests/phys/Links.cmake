# The sail oracle loads the exported polar from the shared library through ctypes.
add_dependencies(${test_target} Korvanel)
target_compile_definitions(${test_target} PRIVATE KORVANEL_SHARED_LIBRARY="$<TARGET_FILE:Korvanel>")
