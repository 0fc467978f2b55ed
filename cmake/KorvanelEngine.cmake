# The engine as a static PIC library (for tests and benchmarks) and as libKorvanel.so,
# which exports only the functions marked KORVANEL_API.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
# Text on software bitmaps: faces found by fontconfig, shaped by HarfBuzz, rasterised by FreeType.
pkg_check_modules(TEXT REQUIRED IMPORTED_TARGET freetype2 harfbuzz fontconfig)
# stb's image reader and writers are compiled into the engine from their headers (src/platform/d3d9).
pkg_check_modules(STB REQUIRED stb)
find_package(Threads REQUIRED)
# The D3DX mesh optimisation orders faces for the vertex cache with meshoptimizer.
find_package(meshoptimizer REQUIRED)

file(GLOB_RECURSE KORVANEL_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/*.cpp)

# Effect sources are stored in the library as scrambled blocks (cmake/ScrambleEffects.cpp writes
# them). They live in a target of their own: a custom command inside the engine's target would hold
# every engine object back until it had run.
add_executable(KorvanelScrambleEffects ${PROJECT_SOURCE_DIR}/cmake/ScrambleEffects.cpp)
set(KORVANEL_SCRAMBLE_START 0xA7)  # kQ3DEffectScrambleStart in Q3DEffectSources.h

# The 3D layer's tool effects: sources in src/Q3D/effects/, in blocks of fixed sizes.
set(KORVANEL_EFFECT_DIR ${PROJECT_SOURCE_DIR}/src/Q3D/effects)
set(KORVANEL_EFFECTS
    DesignTools=${KORVANEL_EFFECT_DIR}/DesignTools.fx=625
    Graph=${KORVANEL_EFFECT_DIR}/Graph.fx=840
    GUI=${KORVANEL_EFFECT_DIR}/GUI.fx=3531
    Line=${KORVANEL_EFFECT_DIR}/Line.fx=1266)
set(KORVANEL_EFFECT_SOURCES ${CMAKE_BINARY_DIR}/generated/Q3DEffectSources.cpp)
add_custom_command(OUTPUT ${KORVANEL_EFFECT_SOURCES}
  COMMAND KorvanelScrambleEffects ${KORVANEL_EFFECT_SOURCES} ${KORVANEL_SCRAMBLE_START}
          Q3D/Q3DEffectSources.h kQ3DEffect ${KORVANEL_EFFECTS}
  DEPENDS KorvanelScrambleEffects ${KORVANEL_EFFECT_DIR}/DesignTools.fx
          ${KORVANEL_EFFECT_DIR}/Graph.fx ${KORVANEL_EFFECT_DIR}/GUI.fx ${KORVANEL_EFFECT_DIR}/Line.fx
  COMMENT "Scrambling the tool effects' sources" VERBATIM)

# The world's shader effects (src/fx/effects/), scrambled the same way; each block is as long as its
# source and its time stamp follows from the content.
set(KORVANEL_FX_DIR ${PROJECT_SOURCE_DIR}/src/fx/effects)
set(KORVANEL_FX_NAMES FXMesh FXMeshBlended FXMast FXFigures)
list(APPEND KORVANEL_FX_NAMES FXWaveField FXWaveFieldClipMesh)
# The scenery, sky and cloth effects.
list(APPEND KORVANEL_FX_NAMES FXScenery FXSceneryMap FXTrees FXSkyDome FXCloud FXMoon FXSpray FXFlag FXGennaker
  FXSpinnaker FXJib FXMainsail FXRope)
set(KORVANEL_FX_EFFECTS)
set(KORVANEL_FX_FILES)
foreach(name ${KORVANEL_FX_NAMES})
  list(APPEND KORVANEL_FX_EFFECTS ${name}=${KORVANEL_FX_DIR}/${name}.fx=0)
  list(APPEND KORVANEL_FX_FILES ${KORVANEL_FX_DIR}/${name}.fx)
endforeach()
set(KORVANEL_FX_SOURCES ${CMAKE_BINARY_DIR}/generated/FXEffectSources.cpp)
add_custom_command(OUTPUT ${KORVANEL_FX_SOURCES}
  COMMAND KorvanelScrambleEffects ${KORVANEL_FX_SOURCES} ${KORVANEL_SCRAMBLE_START}
          fx/FXEffectSources.h kFXEffect ${KORVANEL_FX_EFFECTS}
  DEPENDS KorvanelScrambleEffects ${KORVANEL_FX_FILES}
  COMMENT "Scrambling the world effects' sources" VERBATIM)

add_library(KorvanelEffectSources OBJECT ${KORVANEL_EFFECT_SOURCES} ${KORVANEL_FX_SOURCES})
target_include_directories(KorvanelEffectSources PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)

set(KORVANEL_ENGINE_LIBRARIES PkgConfig::ICU PkgConfig::UUID Threads::Threads ${CMAKE_DL_LIBS}
  PkgConfig::OPENAL PkgConfig::TEXT meshoptimizer::meshoptimizer)

# The physics must give the same single-precision results everywhere: no contraction into FMA. Its
# files take that option from a target of their own, so that they too compile in batches (a file
# with an option of its own would compile alone).
file(GLOB_RECURSE KORVANEL_PHYS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/phys/*.cpp)
list(REMOVE_ITEM KORVANEL_SOURCES ${KORVANEL_PHYS_SOURCES})
add_library(KorvanelPhys OBJECT ${KORVANEL_PHYS_SOURCES})
target_compile_options(KorvanelPhys PRIVATE -ffp-contract=off)
target_include_directories(KorvanelPhys PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(KorvanelPhys PRIVATE KORVANEL_INTERNAL)
target_link_libraries(KorvanelPhys PRIVATE ${KORVANEL_ENGINE_LIBRARIES})
set_target_properties(KorvanelPhys PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)

add_library(KorvanelEngine STATIC ${KORVANEL_SOURCES} $<TARGET_OBJECTS:KorvanelEffectSources>
  $<TARGET_OBJECTS:KorvanelPhys>)
# The engine compiles its files in batches (unity builds), which parse the shared headers once per
# batch, so file-local helpers take names of their own, prefixed with their file's name, and a file
# names the members of a namespace it uses rather than bringing the namespace into the batch's later
# files. Files with a compile option of their own are compiled alone anyway; so are these, whose
# file-local helpers still share a name with another file's.
set(KORVANEL_ENGINE_UNITY_BATCH 16 CACHE STRING "Engine files compiled together in one batch")
set_target_properties(KorvanelEngine PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVANEL_ENGINE_UNITY_BATCH})
set(KORVANEL_UNITY_SKIP
  ${PROJECT_SOURCE_DIR}/src/Sim/View/SimCameraTracker.cpp
  ${PROJECT_SOURCE_DIR}/src/fx/FXPrograms.cpp
  ${PROJECT_SOURCE_DIR}/src/fx/FXSceneryPrograms.cpp
  ${PROJECT_SOURCE_DIR}/src/fx/FXWaterPrograms.cpp
  ${PROJECT_SOURCE_DIR}/src/kdqfile/KDQFileReader.cpp
  ${PROJECT_SOURCE_DIR}/src/kdqfile/KDQFileWriter.cpp
  ${PROJECT_SOURCE_DIR}/src/kdqfile/KDQTextWriter.cpp
  ${PROJECT_SOURCE_DIR}/src/kdqfile/MervaleIniTyped.cpp
  ${PROJECT_SOURCE_DIR}/src/modelio/FrameToVRML.cpp
  ${PROJECT_SOURCE_DIR}/src/modelio/VRMLGeometry.cpp
  ${PROJECT_SOURCE_DIR}/src/modelio/VRMLToFrame.cpp
  ${PROJECT_SOURCE_DIR}/src/modelio/exports/ModelExports.cpp
  ${PROJECT_SOURCE_DIR}/src/modelio/exports/VRMLExports.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/d3d9/D3D9Faults.cpp
)
set_source_files_properties(${KORVANEL_UNITY_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The rasterizer's quad loops: one copy per instruction set, neither contracting into FMA, so that
# frames are the same whichever copy the processor runs.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterQuadSse2.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterQuadAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterRunSse2.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterRunAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
# The AVX-512 copies: GCC 12's own AVX-512 intrinsics warn of the undefined values they start from.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterRunAvx512.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/d3d9/SoftRasterQuadAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx2;-ffp-contract=off;$<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized;-Wno-uninitialized>")
# The terrain's, the sky's and the water's lane programs likewise: one copy per instruction set, the
# same bits from each (without AVX, GCC notes the ABI of its 32-byte vectors, which never cross a
# function call there).
foreach(lanes FXTerrainLanes FXSkyLanes FXWaterLanes)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/fx/${lanes}Sse2.cpp
    PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-Wno-psabi")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/fx/${lanes}Avx2.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/fx/${lanes}Avx512.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx2;-ffp-contract=off;$<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized;-Wno-uninitialized>")
endforeach()
target_include_directories(KorvanelEngine
  PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(KorvanelEngine PUBLIC KORVANEL_INTERNAL)
target_include_directories(KorvanelEngine SYSTEM PRIVATE ${STB_INCLUDE_DIRS})
# stb_image copies zero bytes from a null buffer on some damaged PNG files: harmless, but a
# null-argument report of the sanitizer would stop every test and fuzz run that meets one.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/d3d9/StbImage.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-sanitize=nonnull-attribute")
target_link_libraries(KorvanelEngine PUBLIC ${KORVANEL_ENGINE_LIBRARIES})

# Fuzz builds take only the static engine: the fuzzer runtime belongs to each target program.
if(KORVANEL_STATIC_ONLY)
  return()
endif()

add_library(Korvanel SHARED ${PROJECT_SOURCE_DIR}/cmake/LibraryEntry.cpp)
target_link_libraries(Korvanel PRIVATE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,KorvanelEngine>")
target_link_options(Korvanel PRIVATE -Wl,--no-undefined
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/Korvanel.map)
set_property(TARGET Korvanel APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Korvanel.map)
set_target_properties(Korvanel PROPERTIES OUTPUT_NAME Korvanel)
korvanel_version_resource(Korvanel NAME Korvanel VERSION ${PROJECT_VERSION}.0)
