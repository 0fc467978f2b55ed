// The tiled chart file format: prologue and version table, the chart info block, the section
// envelope, and the tile geometry and tile tables with the writers of their file regions.
#pragma once

#include "korvanel/Charts.hpp"

#include "foundation/core/Object.h"
#include "foundation/io/Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- prologue and versions ----

constexpr char kRVK2Magic[8] = {'Z', 'q', 'v', ' ', 'R', 'V', 'K', '2'};
constexpr uint32_t kRVK2PrologueBytes = 12;
constexpr int32_t kRVK2CurrentVersionIndex = 4;
// Version words by version index; index 0 is "not known".
constexpr uint32_t kRVK2VersionWords[5] = {0x00000000, 0x01000000, 0x01000001, 0x01000002, 0x02000000};
// The first equal entry from index 4 down to 1; 0 when none matches.
int32_t RVK2VersionIndex(uint32_t versionWord);

// ---- chart info block (164 bytes at offset 12) ----

constexpr uint32_t kRVK2InfoBlockOffset = 12;
constexpr uint32_t kRVK2InfoBlockBytes = 164;
constexpr int32_t kRVK2MaxLevels = 33;


void RVK2InfoBlockToBytes(const SRVK2InfoBlock& block, uint8_t out[kRVK2InfoBlockBytes]);
void RVK2InfoBlockFromBytes(const uint8_t in[kRVK2InfoBlockBytes], SRVK2InfoBlock& block);

// ---- section envelope ----

// The envelope seed E: payload byte i is stored XOR ((E + i) mod 256). Also the first field seed of
// the older versions.
constexpr uint8_t kRVK2EnvelopeSeed = 0x6B;
// Seeds of the scrambled texts and dates of versions 1 to 3, by number 1 to 4 (index 0 unused):
// byte i of such a field is stored XOR ((seed + 1 + i) mod 256). The first is the envelope seed.
constexpr uint8_t kRVK2FieldSeeds[5] = {0, kRVK2EnvelopeSeed, 0x2D, 0xC4, 0x91};

// Scrambling is its own inverse.
void RVK2Scramble(uint8_t* bytes, size_t count);
// The stored section: the scrambled payload and its check word.
std::vector<uint8_t> RVK2SectionSeal(const std::vector<uint8_t>& payload);
// The payload of a stored section of `size` bytes: 0, 0x1001f for a section shorter than its check
// word, 0x10025 when the check word differs (checked before anything of it is used).
int32_t RVK2SectionOpen(const uint8_t* stored, size_t size, std::vector<uint8_t>& payload);

// ---- primitive forms of the sections ----

// Little-endian writer into a growing byte vector.
struct RVK2Writer {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    void I64(int64_t v) { U32(uint32_t(uint64_t(v))), U32(uint32_t(uint64_t(v) >> 32)); }
    void F64(double v);
    void Bytes(const void* data, size_t count);
};

// Reader over a byte range: every read checks what remains and sets `error` (shortError, 0x10006
// unless the owner says otherwise, for data that ends inside a field) instead of reading past the end.
struct RVK2Reader {
    const uint8_t* p;
    const uint8_t* end;
    int32_t error = 0;
    int32_t shortError = 0x10006;
    bool Need(size_t n);
    uint32_t U8();
    uint32_t U16();
    uint32_t U32();
    int64_t I64();
    double F64();
    bool Bytes(void* out, size_t count);
};

// ---- tile geometry and tables ----

struct SRVK2MipmapLevel {
    uint32_t width, height; // pixels
    uint16_t tilesX, tilesY;
    uint32_t firstTile;
};

class CRVK2MipmapTable : public CObject {
public:
    ~CRVK2MipmapTable() override;
    virtual int32_t GetCount() const { return count; }
    virtual size_t GetMemSize(bool includeSelf) const;
    virtual uint32_t GetTileCount(int32_t level) const;
    virtual const SRVK2MipmapLevel& GetLevel(int32_t index) const { return levels[index]; }
    // levelCount -1: 1 + ceil(log2 of the larger side). Returns the tile count of all levels.
    virtual void Create(int32_t levelCount, int32_t width, int32_t height, int32_t* tileCount);
    virtual void SetLevel(int32_t index, const SRVK2MipmapLevel& level) { levels[index] = level; }

private:
    int32_t count = 0;
    SRVK2MipmapLevel* levels = nullptr;
};

// A placement is "not stored" while its position has all bits set.
constexpr uint64_t kRVK2NoPosition = ~uint64_t(0);

struct SRVK2TileEntry {
    uint64_t sourcePosition, position;
    uint32_t sourceColourSize, sourceAlphaSize, colourSize, alphaSize;
    uint16_t width, height;
};

struct SRVK2TileInfo {
    uint64_t position;
    uint32_t size; // colour part + alpha part
    uint16_t width, height;
    int32_t index;
    uint32_t reserved;
};

class CRVK2TileTable : public CObject {
public:
    ~CRVK2TileTable() override;
    virtual int32_t GetCount() const { return count; }
    virtual size_t GetMemSize(bool includeSelf) const;
    virtual SRVK2TileEntry& GetEntry(int32_t index) const { return entries[index]; }
    virtual SRVK2TileInfo* GetTileInfo(int32_t index, bool current, SRVK2TileInfo* out) const;
    virtual void Create(int32_t tileCount, const CRVK2MipmapTable& mipmaps);
    virtual void CopySizes(const CRVK2TileTable& other);
    virtual SRVK2TileEntry& SetSource(int32_t index, uint64_t position, uint32_t colourSize, uint32_t alphaSize);
    virtual SRVK2TileEntry& SetCurrent(int32_t index, uint64_t position, uint32_t colourSize, uint32_t alphaSize);

private:
    void Resize(int32_t n);
    int32_t count = 0;
    SRVK2TileEntry* entries = nullptr;
};

struct SRVK2TileEntryC {
    uint32_t size;
    uint32_t positionLow;
    uint8_t positionHigh;
    uint8_t widthMinus1, heightMinus1;
    uint8_t reserved;
};

class CRVK2TileTableC : public CObject {
public:
    ~CRVK2TileTableC() override;
    virtual int32_t GetCount() const { return count; }
    virtual size_t GetMemSize(bool includeSelf) const;
    virtual void BuildFrom(const CRVK2TileTable& table);
    virtual SRVK2TileInfo* GetTileInfo(int32_t index, SRVK2TileInfo* out) const;

private:
    int32_t count = 0;
    SRVK2TileEntryC* entries = nullptr;
};

// Writers of file regions; each does nothing more once a stream call has set *error.
void RVK2WriteHeader(CStream* stream, int32_t versionIndex, int32_t* error);
void RVK2WriteInfoBlock(CStream* stream, const SRVK2InfoBlock& block, int64_t position, int32_t* error);
void RVK2WriteLevel0TileTable(const CRVK2TileTable& tiles, CStream* stream, SRVK2InfoBlock& block,
                              const CRVK2MipmapTable& mipmaps, int32_t* error);
void RVK2WriteMipmapTileTable(CStream* stream, SRVK2InfoBlock& block, const CRVK2MipmapTable& mipmaps,
                              const CRVK2TileTable& tiles, int32_t* error);
void RVK2WriteChangedTileList(const CRVK2MipmapTable& mipmaps, CStream* stream, SRVK2InfoBlock& block,
                              const CRVK2TileTable& tiles, int32_t* error);
