# The export test reads the design seeds of the fuzz corpus: their folder is given whole, since
# __FILE__ may be relative to a build folder that the tests do not run in.
target_compile_definitions(${test_target} PRIVATE KORVANEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
