// What the library reads of an update package: the update's name and the item of one tile.
#pragma once

#include "korvanel/Charts.hpp"

#include "foundation/io/MemoryStream.h"
#include "foundation/text/StrW.h"

constexpr int32_t kRVK2ErrNoTileUpdate = 0xb000a;
// The update file kind the calling programs read, with its two version words.
constexpr char kRVK2UpdateMagic[8] = {'R', 'V', 'K', 'U', 'P', 'D', 'A', 'T'};
constexpr uint32_t kRVK2UpdateVersionWords[2] = {0x01000000, 0x01010000};

// Empty for a name position of 0 or less. Format version 2 and above: all of the item's bytes as
// code page 1252; below: a length-prefixed text. *error: the source's or the text reader's code.
void RVK2PackageReadName(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, StrW& name, int32_t* error);
// The plain item of a tile into `out` (emptied first, position 0 afterwards); the last record of the
// tile wins; 0xb000a when no record names it.
void RVK2PackageFetchTile(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, int32_t tileIndex,
                          CMemoryStream& out, int32_t* error);
