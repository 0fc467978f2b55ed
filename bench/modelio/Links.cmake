# Coin reads and triangulates the same VRML files beside the engine; it is a benchmark peer only.
find_package(Coin REQUIRED CONFIG)
target_link_libraries(${bench_target} PRIVATE Coin::Coin)
target_compile_definitions(${bench_target} PRIVATE KORVANEL_VRML_MODELS="/usr/share/assimp/models/WRL")
