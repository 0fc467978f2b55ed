// TGA files: header check and palettes, reading through the row frame, and the row readers.
#include "bitmap/TgaFile.h"

#include "bitmap/ImageFrame.h"
#include "bitmap/PixelFormat.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileStream.h"

#include <algorithm>
#include <cstring>

namespace {

// Loads TGA images in two stages that share the raw 18-byte header and a 256-entry palette.
// TgaReadHeader must come first: it checks the header and fills the palette where the image type
// or a colour map calls for one. TgaLoadFromStream then has TgaFileDescription turn the header
// into a surface description, an encoding and a data offset, and passes them to ReadWholeImage.
// The scanline readers each deliver one row, raw or run-length coded, through a common signature.
// A nonzero *error ends the work at the step that set it.
struct TgaFileFields {
    int32_t idLength, mapType, imageType, mapLength, mapEntryBits, width, height, depth, descriptor;
};

TgaFileFields TgaFileFieldsOf(const STgaHeader& header) {
    const uint8_t* b = header.bytes;
    return {b[0], b[1], b[2], ReadLE16(b + 5), b[7], ReadLE16(b + 12), ReadLE16(b + 14), b[16], b[17]};
}

bool IsMapEntrySize(int32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Decodes packets until exactly width pixels of Bytes bytes each are in the row. On an error the
// pixels decoded so far stay in the row.
template <int Bytes>
void ReadRLE(CStream* stream, uint8_t* row, int32_t width, int32_t* error) {
    *error = 0;
    int32_t x = 0;
    while (x < width) {
        uint8_t packet[1];
        if (!ImageRead(stream, packet, 1, error))
            return;
        // The low seven bits hold the pixel count less one, so a packet covers 1 to 128 pixels and
        // x always advances. 0x03 announces four literal pixels, 0x83 one pixel to be repeated
        // four times.
        const int32_t n = (packet[0] & 0x7F) + 1;
        // A packet that crosses the row's end belongs to no row of this reader.
        if (n > width - x) {
            *error = kErrorFileFormat;
            return;
        }
        // The offset is widened to 64 bits before the multiplication, so a long row cannot
        // overflow int32_t.
        uint8_t* out = row + int64_t(x) * Bytes;
        if (packet[0] < 0x80) {
            if (!ImageRead(stream, out, n * Bytes, error))
                return;
        } else {
            if (!ImageRead(stream, out, Bytes, error))
                return;
            // The pixel just read already stands as the first of the run, so copying starts at the
            // second.
            for (int32_t i = 1; i < n; ++i)
                std::memcpy(out + i * Bytes, out, Bytes);
        }
        x += n;
    }
}

} // namespace

void TgaReadHeader(CStream* stream, STgaHeader& header, uint32_t* palette, int32_t* error) {
    if (!ImageRead(stream, header.bytes, 18, error))
        return;
    const TgaFileFields f = TgaFileFieldsOf(header);
    char signature[16] = {};
    const int64_t size = stream->GetSize();
    bool version2 = false;
    // The footer's signature starts 18 bytes before the end, followed by a full stop and a zero
    // byte. Shorter files skip the search and have to pass the header checks below.
    if (size >= 18 + 16) {
        stream->Seek(size - 18, 0, error);
        if (*error || !ImageRead(stream, signature, 16, error))
            return;
        version2 = std::memcmp(signature, "TRUEVISION-XFILE", 16) == 0;
    }
    // With no footer to vouch for the file, the header fields must be plausible. Depth 15 passes
    // here, but TgaFileDescription later refuses it with kErrorUnsupportedBitCount.
    if (!version2) {
        const bool typeKnown = f.imageType <= 3 || (f.imageType >= 9 && f.imageType <= 11);
        const bool valid = typeKnown && f.mapType <= 1 && (f.mapType == 0 || IsMapEntrySize(f.mapEntryBits)) &&
                           (f.depth == 8 || f.depth == 15 || f.depth == 16 || f.depth == 24 || f.depth == 32);
        if (!valid) {
            *error = files::kErrHeader;
            return;
        }
    }
    // An absolute seek is needed because the search for the footer may have left the stream near
    // its end.
    stream->Seek(18 + f.idLength, 0, error);
    if (*error)
        return;
    // Grey images are described as pfP8 at depth 8, so they need a palette that maps each index to
    // its own grey: 0x80 becomes 0x808080.
    if (f.imageType == 3 || f.imageType == 11) {
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = i * 0x010101u;
        return;
    }
    // Without a colour map the caller's palette stays untouched.
    if (f.mapType != 1)
        return;
    // A map whose entries have no colour layout cannot become a palette.
    if (!IsMapEntrySize(f.mapEntryBits)) {
        *error = files::kErrHeader;
        return;
    }
    const int32_t entryBytes = (f.mapEntryBits + 7) / 8;
    // A longer map is cut to the palette's 256 entries. The pixel offset is unaffected, as
    // TgaFileDescription works it out from the full map length.
    const int32_t entries = std::min(f.mapLength, 256);
    // Four bytes is the largest entry that IsMapEntrySize admits, so 256 entries always fit.
    uint8_t map[256 * 4];
    // Indices beyond a short map come out black rather than undefined.
    std::memset(palette, 0, 1024);
    if (!ImageRead(stream, map, entries * entryBytes, error))
        return;
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t* e = map + i * entryBytes;
        // Entries of 15 and 16 bits share this 5-5-5 layout, and the top bit is dropped. Each
        // channel moves to the top of its byte with zero low bits: 0x7C00 becomes 0xF80000.
        if (entryBytes == 2) {
            uint32_t word = ReadLE16(e);
            palette[i] = ((word & 0x1F) << 3) | (((word >> 5) & 0x1F) << 11) | (((word >> 10) & 0x1F) << 19);
        } else {
            // Entries are stored blue first, which gives 0x00RRGGBB directly; the fourth byte of a
            // 32-bit entry is ignored.
            palette[i] = uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16);
        }
    }
}

void TgaLoadHeader(const StrW& fileName, STgaHeader& header, uint32_t* palette, int32_t* error) {
    CFileStream stream(fileName, kFileOpenRead, error);
    if (*error == 0)
        TgaReadHeader(&stream, header, palette, error);
}

// Returns 0 or an error code. The outputs count only on 0, since desc.format and encoding may be
// set before a later check fails.
int32_t TgaFileDescription(const STgaHeader& header, SSurfaceDesc& desc, int32_t& encoding, int64_t& dataOffset) {
    const TgaFileFields f = TgaFileFieldsOf(header);
    const int32_t alphaBits = f.descriptor & 0x0F;
    switch (f.depth) {
    case 8: desc.format = pfP8; break;
    // The published format stores 16-bit pixels as 5-5-5 with an attribute bit, whatever the
    // descriptor's alpha count: read as 5-6-5 their colours would be wrong.
    case 16:
        if (alphaBits > 1)
            return kErrorUnknownPixelFormat;
        desc.format = pfX1R5G5B5;
        break;
    case 24: desc.format = pfR8G8B8; break;
    case 32: desc.format = pfA8R8G8B8; break;
    default: return kErrorUnsupportedBitCount;
    }
    // Bit 0x10 marks rows stored from right to left, while the row readers fill from left to
    // right.
    if (f.descriptor & 0x10)
        return kErrorRightToLeft;
    // Types 9 to 11 are the run-length forms, and each pixel size has its own encoding. The last
    // choice can only mean 32 bits, because the switch above has returned for any other depth.
    if (f.imageType <= 3)
        encoding = slTgaRGB;
    else if (f.imageType >= 9 && f.imageType <= 11)
        encoding = f.depth == 8 ? slTgaRLE8 : f.depth == 16 ? slTgaRLE16 : f.depth == 24 ? slTgaRLE24 : slTgaRLE32;
    else
        return kErrorCompressionUnknown;
    if (int32_t error = CheckImageSize(f.width, f.height))
        return error;
    desc.width = f.width;
    desc.height = f.height;
    // File rows are packed with no padding: three 24-bit pixels take 9 bytes.
    desc.pitch = f.depth * f.width / 8;
    // Bit 0x20 means the top row comes first; otherwise rows run bottom-up, with the same -1 that
    // BMP descriptions use.
    desc.orientation = (f.descriptor & 0x20) ? 1 : -1;
    // Map entries take whole bytes, so 15 bits count as 2. With no image ID, 256 entries of 24
    // bits put the pixels at 18 + 768 = 786.
    dataOffset = 18 + f.idLength + int64_t(f.mapLength) * ((f.mapEntryBits + 7) / 8);
    return 0;
}

void TgaLoadFromStream(CStream* stream, const STgaHeader& header, const uint32_t* palette, int32_t factor,
                       uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
                       int32_t* error) {
    SSurfaceDesc fileDesc = {};
    int32_t encoding = 0;
    int64_t dataOffset = 0;
    *error = TgaFileDescription(header, fileDesc, encoding, dataOffset);
    if (*error)
        return;
    // Handed out before the size checks, so a caller still gets the file's description when the
    // data turns out too short.
    if (fileDescOut)
        *fileDescOut = fileDesc;
    if (stream->GetSize() < dataOffset) {
        *error = files::kErrSeek;
        return;
    }
    // Only raw data has a length that can be told beforehand; that of run-length data is known
    // only after decoding.
    if (encoding == slTgaRGB && dataOffset + int64_t(fileDesc.pitch) * fileDesc.height > stream->GetSize()) {
        *error = kErrorImageSizeMismatch;
        return;
    }
    stream->Seek(dataOffset, 0, error);
    if (*error)
        return;
    ReadWholeImage(stream, destination, fileDesc, destinationDesc, encoding, palette, factor, nullptr, error);
}

void TgaLoad(const StrW& fileName, const STgaHeader& header, const uint32_t* palette, int32_t factor,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut, int32_t* error) {
    CBufferedFileStream stream(fileName, kFileOpenRead, 65536, error);
    if (*error == 0)
        TgaLoadFromStream(&stream, header, palette, factor, destination, destinationDesc, fileDescOut, error);
}

// Raw rows have a fixed byte length and go by the pitches; the run-length readers below go by the
// pixel width instead.
void TgaReadScanlineRGB(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t,
                        int32_t&, int32_t* error) {
    ImageReadRawRow(stream, row, filePitch, destinationPitch, error);
}

void TgaReadScanlineRLE8(CStream* stream, uint8_t* row, int32_t, int32_t, int32_t width, int32_t&, int32_t* error) {
    ReadRLE<1>(stream, row, width, error);
}
void TgaReadScanlineRLE16(CStream* stream, uint8_t* row, int32_t, int32_t, int32_t width, int32_t&, int32_t* error) {
    ReadRLE<2>(stream, row, width, error);
}
void TgaReadScanlineRLE24(CStream* stream, uint8_t* row, int32_t, int32_t, int32_t width, int32_t&, int32_t* error) {
    ReadRLE<3>(stream, row, width, error);
}
void TgaReadScanlineRLE32(CStream* stream, uint8_t* row, int32_t, int32_t, int32_t width, int32_t&, int32_t* error) {
    ReadRLE<4>(stream, row, width, error);
}
