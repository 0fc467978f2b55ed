// The scenery design file: one design between editing sessions. The saver writes the folder layout;
// the loader reads it and the older group layout, choosing by the next item where they differ.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CKDQFileReader;
class CKDQFileWriter;
class IDsgnScenery;
class IDsgnSceneryMesh;
class IDsgnSceneryObjectFolder;

inline constexpr const char16_t* kDsgnSceneryFileKind = u"Mervale KDQ ScnD";
inline constexpr uint32_t kDsgnSceneryFileVersion = 0x01000000;

// Adds the file's start positions, objects and trees to the design and overwrites its settings; the
// first failing step ends the load with its code, keeping what was applied before it.
void DsgnSceneryLoadFile(const StrW& fileName, bool refuseText, IDsgnScenery* scenery, int32_t* error);
// Writes under a temporary name: on any failure the old file stays.
void DsgnScenerySaveFile(const StrW& fileName, IDsgnScenery* scenery, bool asText, int32_t* error);

// The blocks inside the "CDsgnScenery" object.
bool DsgnSceneryReadTerrain(CKDQFileReader& reader, IDsgnSceneryMesh* mesh, int32_t* error);
bool DsgnSceneryWriteTerrain(CKDQFileWriter& writer, IDsgnSceneryMesh* mesh, int32_t* error);
bool DsgnSceneryReadObjects(CKDQFileReader& reader, IDsgnScenery* scenery, int32_t* error);
// The root folder's tree; objects that no folder below the root lists are written among the root's.
bool DsgnSceneryWriteObjects(CKDQFileWriter& writer, IDsgnScenery* scenery, int32_t* error);
