// Chart files as a whole: opening and checking, reading every version into the chart's objects,
// reading single tiles, and the section writers of the current version.
#pragma once

#include "charts/RVK2Format.h"
#include "charts/RVK2Records.h"

#include "foundation/io/FileStream.h"
#include "foundation/io/MemoryStream.h"

#include <cstdint>
#include <vector>

// Load warnings besides the text bits of RVK2Sections.h: equal consecutive bounds points (once).
constexpr uint32_t kRVK2WarnRepeatedPoint = 0x80;

// Opens the file (read-only, or for reading and writing) and checks its prologue; on success the
// stream stands at offset 12. 0x10006 for a file shorter than the prologue, 0x10020 for another
// magic, 0x10022 for an unknown version word above the newest, 0x10021 for any other unknown one.
void RVK2FileOpenCheck(CFileStream& stream, const StrW& fileName, int64_t* fileSize, uint32_t* version,
                       int32_t* versionIndex, int32_t* error);
void RVK2FileOpenCheckRW(CFileStream& stream, const StrW& fileName, int64_t* fileSize, uint32_t* version,
                         int32_t* versionIndex, int32_t* error);

// Reads a whole chart file of any version into the given objects (the caller clears the records).
// Owns its stream, closed before it returns. Warnings are ORed into *warnings.
void RVK2FileRead(const StrW& fileName, int64_t* fileSize, uint32_t* version, int32_t* versionIndex,
                  SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps, CRVK2TileTable& tiles, CRVK2Tag& tag,
                  CRVK2UpdateTag& update, CRVK2BoundsTag& bounds, uint32_t* warnings, int32_t* error);

// Everything a whole-file read gives.
struct SRVK2FileContents {
    SRVK2InfoBlock info;
    CRVK2MipmapTable mipmaps;
    CRVK2TileTable tiles;
    CRVK2Tag tag;
    CRVK2UpdateTag update;
    CRVK2BoundsTag bounds;
    int64_t fileSize = 0;
    uint32_t version = 0, warnings = 0;
    int32_t versionIndex = 0;
};

inline void RVK2FileRead(const StrW& fileName, SRVK2FileContents& c, int32_t* error) {
    RVK2FileRead(fileName, &c.fileSize, &c.version, &c.versionIndex, c.info, c.mipmaps, c.tiles, c.tag, c.update,
                 c.bounds, &c.warnings, error);
}

// Seeks, reads byteCount bytes and decodes them into a width x height destination. A count of 0 or
// above the largest encoded tile, or a size outside 1 to 256, is 0x1001f before anything is read.
void RVK2FileReadTile(bool* fullyTransparent, bool* fullyOpaque, uint32_t* destination, int32_t width,
                      int32_t height, int32_t pitch, CStream& stream, int64_t position, int32_t byteCount,
                      bool withAlpha, int32_t* error);

// ---- parts of the current version, also used by the rewrites ----

// Reads the block at offset 12: 0xb0002 for a width not above 0 or with more than 65535 tile
// columns, 0xb0003 the same for the height, 0xb0004 for a level count outside 1 to 33.
void RVK2ReadInfoBlock(CStream& stream, SRVK2InfoBlock& info, int32_t* error);
// Creates the mipmap and tile tables for the block; 0x1001f for a tile count that tables of the
// file's size could not describe (16 bytes a tile).
void RVK2CreateTables(const SRVK2InfoBlock& info, int64_t fileSize, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error);
// The three tile tables at the block's positions (counts and entries checked against the file).
void RVK2ReadLevel0Table(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                         int32_t* error);
void RVK2ReadChangedTileList(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                             int32_t* error);
void RVK2ReadMipmapTable(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                         int32_t* error);
// The envelope: the unscrambled payload of the section at (position, size).
void RVK2ReadSection(CStream& stream, int64_t position, int64_t size, std::vector<uint8_t>& payload,
                     int32_t* error);
void RVK2ReadUpdateTagSection(CStream& stream, int64_t position, int64_t size, CRVK2UpdateTag& update,
                              int32_t* error);
void RVK2ReadBoundsTagSection(CStream& stream, int64_t position, int64_t size, CRVK2BoundsTag& bounds,
                              uint32_t* warnings, int32_t* error);
void RVK2ReadTagSection(CStream& stream, int64_t position, int64_t size, CRVK2Tag& tag, uint32_t* warnings,
                        int32_t* error);

// Section readers by version index; only the current version's entries are filled (the older
// versions read their records in one pass).
using RVK2UpdateTagSectionReader = void (*)(CStream&, int64_t, int64_t, CRVK2UpdateTag&, int32_t*);
using RVK2BoundsTagSectionReader = void (*)(CStream&, int64_t, int64_t, CRVK2BoundsTag&, uint32_t*, int32_t*);
using RVK2TagSectionReader = void (*)(CStream&, int64_t, int64_t, CRVK2Tag&, uint32_t*, int32_t*);
extern const RVK2UpdateTagSectionReader kRVK2UpdateTagSectionReaders[5];
extern const RVK2BoundsTagSectionReader kRVK2BoundsTagSectionReaders[5];
extern const RVK2TagSectionReader kRVK2TagSectionReaders[5];

// ---- older versions ----

void RVK2ReadHeaderV1(CStream& stream, int64_t fileSize, SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error);
void RVK2ReadTagSectionV1(CStream& stream, CRVK2Tag& tag, CRVK2BoundsTag& bounds, uint32_t* warnings,
                          int32_t* error);
void RVK2ReadHeaderV2(CStream& stream, int64_t fileSize, SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error);
// versionIndex 2 or 3; the stream stands at the section, which runs to the file's end.
void RVK2ReadTagSectionV23(CStream& stream, int32_t versionIndex, int64_t fileSize, int32_t width, int32_t height,
                           CRVK2Tag& tag, CRVK2UpdateTag& update, CRVK2BoundsTag& bounds, uint32_t* warnings,
                           int32_t* error);
// Scrambled fields of versions 1 to 3 (seed: one of kRVK2FieldSeeds): a date as eight digits.
void RVK2ScrambledDateWrite(RVK2Writer& w, DateTime value, uint8_t seed);
bool RVK2ScrambledDateRead(RVK2Reader& r, uint8_t seed, DateTime& out);
void RVK2ScrambledTextWrite(RVK2Writer& w, const StrW& text, uint8_t seed);
bool RVK2ScrambledTextRead(RVK2Reader& r, uint8_t seed, StrW& out);
// The file key of a version 2/3 tag section body: the sum of its plain bytes, and k from it.
uint16_t RVK2BodyKeyWord(const uint8_t* plain, size_t count);
inline uint8_t RVK2BodyKey(uint16_t keyWord) { return uint8_t((keyWord >> 8) ^ (keyWord & 0xFF)); }

// ---- section writers of the current version ----

// The envelope: scrambles the payload in place, then writes it and its check word.
void RVK2WriteSection(CMemoryStream& payload, CStream& output, int32_t* error);
// Each refuses a record the reader would refuse (the codes of RVK2Sections.h) before anything
// reaches the output.
void RVK2WriteUpdateTagSection(CStream& output, const CRVK2UpdateTag& update, int32_t* error);
void RVK2WriteBoundsTagSection(CStream& output, const CRVK2BoundsTag& bounds, int32_t* error);
void RVK2WriteTagSection(CStream& output, const CRVK2Tag& tag, int32_t* error);

using RVK2UpdateTagSectionWriter = void (*)(CStream&, const CRVK2UpdateTag&, int32_t*);
using RVK2BoundsTagSectionWriter = void (*)(CStream&, const CRVK2BoundsTag&, int32_t*);
using RVK2TagSectionWriter = void (*)(CStream&, const CRVK2Tag&, int32_t*);
struct SRVK2SectionWriterTables {
    RVK2UpdateTagSectionWriter update[5];
    RVK2BoundsTagSectionWriter bounds[5];
    RVK2TagSectionWriter tag[5];
};
extern const SRVK2SectionWriterTables kRVK2SectionWriterTables;
