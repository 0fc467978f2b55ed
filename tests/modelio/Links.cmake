# Coin, an independent VRML 97 reader, is the oracle of the VRML tests; the sample files come from
# assimp's test models and the second converter from view3dscene (all Debian packages).
find_package(Coin REQUIRED CONFIG)
target_link_libraries(${test_target} PRIVATE Coin::Coin)
target_compile_definitions(${test_target} PRIVATE
  KORVANEL_VRML_MODELS="/usr/share/assimp/models/WRL"
  KORVANEL_TOVRMLX3D="tovrmlx3d")
