// Chart files: open and check, the current version's regions, the whole-file read and tile reads.
#include "charts/RVK2File.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Sections.h"
#include "charts/RVK2TileCodec.h"

#include "foundation/io/Checksum.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"

#include <cstring>

namespace {

// Tile counts per row and column are 16-bit.
constexpr int64_t kRVK2FileReaderMaxSide = 65535 * 256;

bool RVK2FileReaderReadAll(CStream& stream, void* buffer, int64_t count, int32_t* error) {
    if (*error)
        return false;
    for (uint8_t* at = static_cast<uint8_t*>(buffer); count > 0;) {
        const int32_t piece = count > (1 << 30) ? (1 << 30) : int32_t(count);
        if (!StreamReadBuf(&stream, at, piece, error))
            return false;
        at += piece, count -= piece;
    }
    return true;
}

bool SeekTo(CStream& stream, int64_t position, int32_t* error) {
    if (*error)
        return false;
    stream.Seek(position, 0, error);
    return *error == 0;
}

void OpenCheck(CFileStream& stream, const StrW& fileName, int32_t mode, bool twoReads, int64_t* fileSize,
               uint32_t* version, int32_t* versionIndex, int32_t* error) {
    *fileSize = 0, *version = 0, *versionIndex = 0;
    stream.Open(fileName, mode, error);
    if (*error)
        return;
    *fileSize = stream.GetSize();
    uint8_t prologue[kRVK2PrologueBytes];
    if (twoReads) {
        if (!RVK2FileReaderReadAll(stream, prologue, 8, error) ||
            !StreamMagicCompare(prologue, kRVK2Magic, 8, error) ||
            !RVK2FileReaderReadAll(stream, prologue + 8, 4, error))
            return;
    } else {
        if (!RVK2FileReaderReadAll(stream, prologue, kRVK2PrologueBytes, error))
            return;
        if (std::memcmp(prologue, kRVK2Magic, sizeof kRVK2Magic) != 0) {
            *error = files::kErrHeader;
            return;
        }
    }
    *version = uint32_t(prologue[8]) | uint32_t(prologue[9]) << 8 | uint32_t(prologue[10]) << 16 |
               uint32_t(prologue[11]) << 24;
    *versionIndex = RVK2VersionIndex(*version);
    if (*versionIndex == 0)
        *error = *version > kRVK2VersionWords[kRVK2CurrentVersionIndex] ? kErrVersionNewer : kErrVersionUnknown;
}

// A table of `count` entries of `entryBytes` at `position`: its bytes, or false with 0x1001f when
// the count or the position does not fit the file.
bool ReadTable(CStream& stream, int64_t fileSize, int64_t position, int64_t count, int64_t entryBytes,
               std::vector<uint8_t>& bytes, int32_t* error) {
    if (*error)
        return false;
    if (count == 0)
        return true;
    if (count < 0 || position < 0 || position > fileSize || count > (fileSize - position) / entryBytes) {
        *error = files::kErrFormat;
        return false;
    }
    bytes.resize(size_t(count * entryBytes));
    return SeekTo(stream, position, error) &&
           RVK2FileReaderReadAll(stream, bytes.data(), int64_t(bytes.size()), error);
}

// A position in 0 to F and both sizes in 1 to F.
bool PlacementValid(int64_t position, int32_t colour, int32_t alpha, int64_t fileSize) {
    return position >= 0 && position <= fileSize && colour >= 1 && colour <= fileSize && alpha >= 1 &&
           alpha <= fileSize;
}

void ReadPlacements(CStream& stream, int64_t fileSize, int64_t position, int64_t count, int32_t first,
                    CRVK2TileTable& tiles, int32_t* error) {
    std::vector<uint8_t> bytes;
    if (!ReadTable(stream, fileSize, position, count, 16, bytes, error))
        return;
    if (first + count > tiles.GetCount()) {
        *error = files::kErrFormat;
        return;
    }
    RVK2Reader r{bytes.data(), bytes.data() + bytes.size()};
    for (int32_t i = 0; i < int32_t(count); ++i) {
        const int64_t at = r.I64();
        const int32_t colour = int32_t(r.U32()), alpha = int32_t(r.U32());
        if (!PlacementValid(at, colour, alpha, fileSize)) {
            *error = files::kErrFormat;
            return;
        }
        tiles.SetSource(first + i, uint64_t(at), uint32_t(colour), uint32_t(alpha));
        tiles.SetCurrent(first + i, uint64_t(at), uint32_t(colour), uint32_t(alpha));
    }
}

} // namespace

void RVK2FileOpenCheck(CFileStream& stream, const StrW& fileName, int64_t* fileSize, uint32_t* version,
                       int32_t* versionIndex, int32_t* error) {
    OpenCheck(stream, fileName, kFileOpenRead, false, fileSize, version, versionIndex, error);
}

void RVK2FileOpenCheckRW(CFileStream& stream, const StrW& fileName, int64_t* fileSize, uint32_t* version,
                         int32_t* versionIndex, int32_t* error) {
    OpenCheck(stream, fileName, kFileOpenReadWrite, true, fileSize, version, versionIndex, error);
}

void RVK2ReadInfoBlock(CStream& stream, SRVK2InfoBlock& info, int32_t* error) {
    uint8_t bytes[kRVK2InfoBlockBytes];
    if (!SeekTo(stream, kRVK2InfoBlockOffset, error) ||
        !RVK2FileReaderReadAll(stream, bytes, sizeof bytes, error))
        return;
    RVK2InfoBlockFromBytes(bytes, info);
    if (info.width <= 0 || info.width > kRVK2FileReaderMaxSide)
        *error = kErrWidth;
    else if (info.height <= 0 || info.height > kRVK2FileReaderMaxSide)
        *error = kErrHeight;
    else if (info.levelCount < 1 || info.levelCount > kRVK2MaxLevels)
        *error = kErrLevels;
}

void RVK2CreateTables(const SRVK2InfoBlock& info, int64_t fileSize, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error) {
    if (*error)
        return;
    // Every tile a writer stores has a 16-byte table entry: a larger count is not a chart of this
    // size, and is refused before its table is allocated.
    int64_t total = 0;
    for (int32_t L = 0; L < info.levelCount; ++L) {
        const int64_t f = int64_t(1) << L;
        const int64_t w = (info.width + f - 1) / f, h = (info.height + f - 1) / f;
        total += ((w + 255) / 256) * ((h + 255) / 256);
    }
    if (total > fileSize / 16) {
        *error = files::kErrFormat;
        return;
    }
    int32_t tileCount = 0;
    mipmaps.Create(info.levelCount, info.width, info.height, &tileCount);
    tiles.Create(tileCount, mipmaps);
}

void RVK2ReadLevel0Table(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                         int32_t* error) {
    if (!*error && (info.level0Count < 0 || info.mipmapCount < 0 ||
                    info.level0Count > int64_t(tiles.GetCount()) - (info.mipmapCount > 0 ? info.mipmapCount : 0)))
        *error = files::kErrFormat;
    ReadPlacements(stream, fileSize, info.level0TablePosition, info.level0Count, 0, tiles, error);
}

void RVK2ReadMipmapTable(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                         int32_t* error) {
    if (!*error && (info.level0Count < 0 || info.mipmapCount < 0 ||
                    info.level0Count + info.mipmapCount > int64_t(tiles.GetCount())))
        *error = files::kErrFormat;
    ReadPlacements(stream, fileSize, info.mipmapTablePosition, info.mipmapCount, int32_t(info.level0Count), tiles,
                   error);
}

void RVK2ReadChangedTileList(CStream& stream, int64_t fileSize, const SRVK2InfoBlock& info, CRVK2TileTable& tiles,
                             int32_t* error) {
    if (!*error && (info.level0Count < 0 || info.level0Count > tiles.GetCount()))
        *error = files::kErrFormat;
    std::vector<uint8_t> bytes;
    if (!ReadTable(stream, fileSize, info.changedListPosition, info.changedCount, 20, bytes, error))
        return;
    // From the last entry to the first: for a tile listed twice, the entry nearer the start wins.
    for (int64_t i = info.changedCount - 1; i >= 0; --i) {
        RVK2Reader r{bytes.data() + 20 * i, bytes.data() + 20 * (i + 1)};
        const int32_t index = int32_t(r.U32());
        const int64_t at = r.I64();
        const int32_t colour = int32_t(r.U32()), alpha = int32_t(r.U32());
        if (index < 0 || index >= info.level0Count || !PlacementValid(at, colour, alpha, fileSize)) {
            *error = files::kErrFormat;
            return;
        }
        tiles.SetCurrent(index, uint64_t(at), uint32_t(colour), uint32_t(alpha));
    }
}

void RVK2ReadSection(CStream& stream, int64_t position, int64_t size, std::vector<uint8_t>& payload,
                     int32_t* error) {
    payload.clear();
    if (*error)
        return;
    if (size < 4 || position < 0) {
        *error = files::kErrFormat;
        return;
    }
    // A section past the file's end is refused before its bytes are claimed.
    if (position > stream.GetSize() || size > stream.GetSize() - position) {
        *error = files::kErrReadShort;
        return;
    }
    std::vector<uint8_t> stored(static_cast<size_t>(size));
    if (!SeekTo(stream, position, error) || !RVK2FileReaderReadAll(stream, stored.data(), size, error))
        return;
    *error = RVK2SectionOpen(stored.data(), stored.size(), payload);
}

void RVK2ReadUpdateTagSection(CStream& stream, int64_t position, int64_t size, CRVK2UpdateTag& update,
                              int32_t* error) {
    std::vector<uint8_t> payload;
    RVK2ReadSection(stream, position, size, payload, error);
    if (!*error)
        *error = RVK2UpdatePayloadRead(payload.data(), payload.size(), update);
}

void RVK2ReadBoundsTagSection(CStream& stream, int64_t position, int64_t size, CRVK2BoundsTag& bounds,
                              uint32_t* warnings, int32_t* error) {
    std::vector<uint8_t> payload;
    RVK2ReadSection(stream, position, size, payload, error);
    if (*error)
        return;
    *error = RVK2BoundsPayloadRead(payload.data(), payload.size(), bounds);
    for (int32_t i = 1; !*error && i < bounds.GetCount(); ++i) {
        const SPolygonEdgeD *a = bounds.GetPoint(i - 1), *b = bounds.GetPoint(i);
        if (a->x == b->x && a->y == b->y) {
            *warnings |= kRVK2WarnRepeatedPoint;
            break;
        }
    }
}

void RVK2ReadTagSection(CStream& stream, int64_t position, int64_t size, CRVK2Tag& tag, uint32_t* warnings,
                        int32_t* error) {
    std::vector<uint8_t> payload;
    RVK2ReadSection(stream, position, size, payload, error);
    if (*error)
        return;
    uint32_t found = 0;
    *error = RVK2TagPayloadRead(payload.data(), payload.size(), tag, &found);
    *warnings |= found;
}

const RVK2UpdateTagSectionReader kRVK2UpdateTagSectionReaders[5] = {nullptr, nullptr, nullptr, nullptr,
                                                                    RVK2ReadUpdateTagSection};
const RVK2BoundsTagSectionReader kRVK2BoundsTagSectionReaders[5] = {nullptr, nullptr, nullptr, nullptr,
                                                                    RVK2ReadBoundsTagSection};
const RVK2TagSectionReader kRVK2TagSectionReaders[5] = {nullptr, nullptr, nullptr, nullptr, RVK2ReadTagSection};

void RVK2FileRead(const StrW& fileName, int64_t* fileSize, uint32_t* version, int32_t* versionIndex,
                  SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps, CRVK2TileTable& tiles, CRVK2Tag& tag,
                  CRVK2UpdateTag& update, CRVK2BoundsTag& bounds, uint32_t* warnings, int32_t* error) {
    *error = 0;
    CFileStream stream;
    RVK2FileOpenCheck(stream, fileName, fileSize, version, versionIndex, error);
    if (*error)
        return;
    const int64_t F = *fileSize;
    switch (*versionIndex) {
    case 1:
        RVK2ReadHeaderV1(stream, F, info, mipmaps, tiles, error);
        if (SeekTo(stream, info.tagPosition, error))
            RVK2ReadTagSectionV1(stream, tag, bounds, warnings, error);
        break;
    case 2:
    case 3:
        RVK2ReadHeaderV2(stream, F, info, mipmaps, tiles, error);
        if (SeekTo(stream, info.tagPosition, error))
            RVK2ReadTagSectionV23(stream, *versionIndex, F, info.width, info.height, tag, update, bounds, warnings,
                                  error);
        break;
    default: {
        RVK2ReadInfoBlock(stream, info, error);
        RVK2CreateTables(info, F, mipmaps, tiles, error);
        RVK2ReadLevel0Table(stream, F, info, tiles, error);
        RVK2ReadChangedTileList(stream, F, info, tiles, error);
        RVK2ReadMipmapTable(stream, F, info, tiles, error);
        const int32_t v = *versionIndex;
        if (!*error)
            kRVK2UpdateTagSectionReaders[v](stream, info.updateTagPosition, info.updateTagSize, update, error);
        if (!*error)
            kRVK2BoundsTagSectionReaders[v](stream, info.boundsTagPosition, info.boundsTagSize, bounds, warnings,
                                            error);
        if (!*error)
            kRVK2TagSectionReaders[v](stream, info.tagPosition, info.tagSize, tag, warnings, error);
        break;
    }
    }
    int32_t closeError = 0;
    stream.Close(&closeError);
}

void RVK2FileReadTile(bool* fullyTransparent, bool* fullyOpaque, uint32_t* destination, int32_t width,
                      int32_t height, int32_t pitch, CStream& stream, int64_t position, int32_t byteCount,
                      bool withAlpha, int32_t* error) {
    *error = 0;
    // Sizes come from the file: nothing is claimed for a count no encoded tile can have.
    if (byteCount <= 0 || uint32_t(byteCount) > kRVK2MaxColourBytes + kRVK2MaxAlphaBytes || width < 1 ||
        width > kRVK2TileSize || height < 1 || height > kRVK2TileSize) {
        *error = files::kErrFormat;
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(byteCount));
    if (!SeekTo(stream, position, error) || !RVK2FileReaderReadAll(stream, bytes.data(), byteCount, error))
        return;
    uint32_t colourBytes = 0;
    *error = RVK2TileDecodeTile(destination, width, height, pitch, fullyTransparent, fullyOpaque, &colourBytes,
                                bytes.data(), uint32_t(byteCount), withAlpha);
}
