# The reviewed fixtures of the boat file tests.
target_compile_definitions(${test_target} PRIVATE KORVANEL_SIMOBJ_TEST_DATA="${dir}/data")
