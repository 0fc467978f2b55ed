// The simulated-scenery file of a scenery package, written from a scenery design: the header block,
// the water settings, the terrain's detail materials, the one tile (with its tile file), the placed
// objects and the trees.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnScenery;

// Every texture and object file the package links sits in one of these folders beside the file,
// under its bare name.
inline constexpr const char16_t* kSceneryPackageMaterials = u"Materials\\";
inline constexpr const char16_t* kSceneryPackageObjects = u"Objects\\";
inline constexpr const char16_t* kSceneryPackageEnvironment = u"Environment\\";
inline constexpr const char16_t* kSceneryPackageTiles = u"Tiles\\";

// Writes the file (text or binary) and the tile file of its one tile, each under a temporary name;
// both replace their targets together and only when both are complete, so that a failure keeps the
// old pair. A base material never built is built first (its
// run-time material names the tile's textures). error: 0, kErrorInvalidData for a detail material
// of a type other than 0 or 1, or the first failing step's code.
void SimScenerySave(CDsgnScenery* scenery, const StrW& fileName, bool asText, int32_t* error);
