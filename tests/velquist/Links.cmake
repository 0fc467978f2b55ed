# The program's own objects, over the static engine the test programs link.
target_link_libraries(${test_target} PRIVATE VelquistCore)
