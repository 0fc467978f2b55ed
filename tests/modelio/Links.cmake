# Coin, an independent VRML 97 reader, is the oracle of the VRML tests; the sample files come from
# assimp's test models and the second converter from view3dscene (all Debian packages).
find_package(Coin REQUIRED CONFIG)
target_link_libraries(${test_target} PRIVATE Coin::Coin)
target_compile_definitions(${test_target} PRIVATE
  KORVANEL_VRML_MODELS="/usr/share/assimp/models/WRL"
  KORVANEL_TOVRMLX3D="tovrmlx3d")

# The fake SketchUp reader module, found by the library start under its usual name on the test
# program's library path; and the assimp models the oracle compares against.
add_library(modelio_fake_sketchup_reader SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/fake/FakeSketchUpReader.cpp)
target_include_directories(modelio_fake_sketchup_reader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
set_target_properties(modelio_fake_sketchup_reader PROPERTIES OUTPUT_NAME SketchUpReader
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake-sketchup)
add_dependencies(${test_target} modelio_fake_sketchup_reader)
set_target_properties(${test_target} PROPERTIES BUILD_RPATH ${CMAKE_CURRENT_BINARY_DIR}/fake-sketchup)
target_link_options(${test_target} PRIVATE -Wl,--disable-new-dtags)
target_compile_definitions(${test_target} PRIVATE KORVANEL_ASSIMP_MODELS="/usr/share/assimp/models")
