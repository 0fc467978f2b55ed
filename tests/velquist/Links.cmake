# The program's own objects, over the static engine the test programs link.
target_link_libraries(${test_target} PRIVATE VelquistCore)
# The application start reads the program's name and version from its version resource.
korvanel_version_resource(${test_target} NAME "Solvard 5 Velquist" VERSION 5.0.0.0)
# Qt compiles its users as shared-library code, unlike the other test programs: this one
# precompiles GoogleTest's headers with its own settings.
set(test_own_precompiled_header ON)
