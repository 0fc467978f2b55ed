// BMP files: header and colour table, reading through the row frame, saving, and the row coders of
// the three BMP encodings.
#include "bitmap/BmpFile.h"

#include "bitmap/ImageFrame.h"
#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

// The largest int32, used as the skip after an end-of-bitmap code: every row takes its width off
// it, so the following rows are filled with index 0 without reading the stream.
constexpr int32_t kPendingForever = 0x7FFFFFFF;

bool Read(CStream* stream, void* buffer, int32_t count, int32_t* error) {
    return ImageRead(stream, buffer, count, error);
}

// A delta or end-of-bitmap count, which may name more pixels than an int32 holds.
int32_t PendingOf(int64_t pixels) { return int32_t(std::min<int64_t>(pixels, kPendingForever)); }

// The even pixel of a pair is the high half of the byte: x = 5 changes the low half of row[2]. The
// other half is kept, so pixels can be set one at a time.
inline void SetNibble(uint8_t* row, int32_t x, uint32_t value) {
    uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? uint8_t((byte & 0xF0) | (value & 0x0F)) : uint8_t((byte & 0x0F) | (value << 4));
}

} // namespace

// Brings the accepted header kinds into the 54-byte layout of a 40-byte information header, so
// later code reads one set of offsets. The palette needs room for 256 entries and is written only
// for depths up to 8 bits. On success the stream stands at the pixel data.
void BmpReadHeader(CStream* stream, SBmpHeader& header, uint32_t* palette, int32_t* error) {
    *error = 0;
    // Table and pixel positions count from here, so a bitmap may begin in the middle of a stream.
    const int64_t start = stream->GetPosition();
    std::memset(header.bytes, 0, sizeof header.bytes);
    // The 14 bytes of the file header and the 4-byte size of the information header, which decides
    // how the rest is read.
    if (!Read(stream, header.bytes, 18, error))
        return;
    if (header.bytes[0] != 'B' || header.bytes[1] != 'M') {
        *error = files::kErrHeader;
        return;
    }
    const uint32_t headerSize = ReadLE32(header.bytes + bmp::kHeaderSize);
    if (headerSize == 40) {
        // The remaining 36 of the 40 bytes, as 4 are already in: 18 + 36 = 54.
        if (!Read(stream, header.bytes + 18, 36, error))
            return;
    } else if (headerSize == 12 || headerSize == 240) {
        // Only the bytes the information header has: a small 12-byte file may end before 36 more.
        uint8_t scratch[36] = {};
        if (!Read(stream, scratch, headerSize == 12 ? 8 : 36, error))
            return;
        // These headers hold 16-bit sizes, which are widened into the 32-bit fields of the common
        // layout.
        WriteLE32(header.bytes + bmp::kWidth, ReadLE16(scratch));
        WriteLE32(header.bytes + bmp::kHeight, ReadLE16(scratch + 2));
        WriteLE16(header.bytes + bmp::kPlanes, ReadLE16(scratch + 4));
        WriteLE16(header.bytes + bmp::kBitCount, ReadLE16(scratch + 6));
        if (headerSize == 240) {
            WriteLE32(header.bytes + bmp::kCompression, ReadLE32(scratch + 8));
            WriteLE32(header.bytes + bmp::kColoursUsed, ReadLE32(scratch + 12));
            WriteLE32(header.bytes + bmp::kColoursImportant, ReadLE32(scratch + 12));
        }
    } else {
        *error = kErrorFileVersion;
        return;
    }
    if (ReadLE16(header.bytes + bmp::kPlanes) != 1) {
        *error = kErrorPlaneCount;
        return;
    }
    const uint32_t bits = ReadLE16(header.bytes + bmp::kBitCount);
    if (bits > 8) {
        // No colour table is read above 8 bits, whatever count the file gives, and the caller's
        // palette stays as it was.
        WriteLE32(header.bytes + bmp::kColoursUsed, 0);
    } else {
        // The table follows the information header: 54 bytes from the start for size 40, 26 for
        // size 12. The seek is needed as the reads above may have stopped elsewhere.
        stream->Seek(start + 14 + headerSize, 0, error);
        if (*error)
            return;
        uint32_t used = ReadLE32(header.bytes + bmp::kColoursUsed);
        // A count of 0 stands for the full table of the depth: 16 colours at 4 bits.
        if (used == 0)
            used = 1u << bits;
        // The palette holds 256 entries: further colours of the file are not read.
        const int32_t entries = int32_t(std::min<uint32_t>(used, 256));
        const int32_t entryBytes = headerSize == 40 ? 4 : 3;
        uint8_t table[1024];
        // Entries the file doesn't supply stay 0, also when the read below fails.
        std::memset(palette, 0, 1024);
        if (!Read(stream, table, entries * entryBytes, error))
            return;
        for (int32_t i = 0; i < entries; ++i) {
            // The file order is blue, green, red and, in four-byte entries, a fourth byte that
            // becomes the top one: 10 20 30 00 (hex) gives 0x00302010.
            const uint8_t* e = table + i * entryBytes;
            palette[i] = uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16) |
                         (entryBytes == 4 ? uint32_t(e[3]) << 24 : 0);
        }
    }
    // The pixel data need not follow the table directly, so its stored offset decides.
    stream->Seek(start + int64_t(ReadLE32(header.bytes + bmp::kDataOffset)), 0, error);
}

// The file is open only for this call. BmpLoad opens it again and finds the pixels through the
// data offset kept in the header.
void BmpLoadHeader(const StrW& fileName, SBmpHeader& header, uint32_t* palette, int32_t* error) {
    CFileStream stream(fileName, kFileOpenRead, error);
    if (*error == 0)
        BmpReadHeader(&stream, header, palette, error);
}

int32_t BmpFileDescription(const SBmpHeader& header, bool withAlpha, SSurfaceDesc& desc) {
    int32_t error = 0;
    SurfaceDescFromBmpHeader(desc, header, withAlpha, error);
    if (error)
        return error;
    // A negative height marks rows stored from the top down.
    int64_t height = desc.height;
    // The 64-bit copy lets even -2147483648 be negated without overflow, and the size check sees
    // the result before it is narrowed to int32.
    if (height < 0) {
        height = -height;
        desc.orientation = 1;
    }
    error = CheckImageSize(desc.width, height);
    if (error)
        return error;
    desc.height = int32_t(height);
    // Rows in the file are padded to 32 bits: 5 pixels of 24 bits take 15 bytes and a pitch of 16.
    desc.pitch = int32_t(CalcRowPitch(uint32_t(desc.width), PixelGetBits(desc.format), 32));
    return 0;
}

// Returns 0 or an error code. For a run-length value at the wrong depth the encoding is set all
// the same, so only the return value tells whether it may be used.
int32_t BmpFileEncoding(const SBmpHeader& header, const SSurfaceDesc& fileDesc, int32_t& encoding) {
    switch (ReadLE32(header.bytes + bmp::kCompression)) {
    case 0: encoding = slBmpRGB; return 0;
    // Run-length coders only exist for their own depth.
    case 1: encoding = slBmpRLE8; return fileDesc.format == pfP8 ? 0 : kErrorCompressionNotSupported;
    case 2: encoding = slBmpRLE4; return fileDesc.format == pfP4 ? 0 : kErrorCompressionNotSupported;
    // Refuses every other value, among them 3, the bit-mask form of the format.
    default: return kErrorCompressionNotSupported;
    }
}

void BmpLoadFromStream(CStream* stream, const SBmpHeader& header, const uint32_t* palette, int32_t factor,
                       bool withAlpha, uint8_t* destination, const SSurfaceDesc& destinationDesc,
                       SSurfaceDesc* fileDescOut, const SProgress* progress, int32_t* error) {
    // The stream must already stand at the first stored row, where BmpReadHeader leaves it;
    // nothing here seeks.
    SSurfaceDesc fileDesc = {};
    *error = BmpFileDescription(header, withAlpha, fileDesc);
    if (*error)
        return;
    // Handed out before the encoding and size checks, so the caller gets the description even if
    // those refuse the file.
    if (fileDescOut)
        *fileDescOut = fileDesc;
    int32_t encoding = 0;
    *error = BmpFileEncoding(header, fileDesc, encoding);
    if (*error)
        return;
    // Uncompressed rows have a fixed size: a file too short for them is refused before reading.
    if (encoding == slBmpRGB &&
        stream->GetPosition() + int64_t(fileDesc.pitch) * fileDesc.height > stream->GetSize()) {
        *error = kErrorImageSizeMismatch;
        return;
    }
    ReadWholeImage(stream, destination, fileDesc, destinationDesc, encoding, palette, factor, progress, error);
}

void BmpLoad(const StrW& fileName, const SBmpHeader& header, const uint32_t* palette, int32_t factor, bool withAlpha,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
             const SProgress* progress, int32_t* error) {
    // The run-length readers ask for a byte or two at a time, which the 64 KB buffer serves
    // without a file access for each.
    CBufferedFileStream stream(fileName, kFileOpenRead, 65536, error);
    if (*error)
        return;
    const int64_t offset = ReadLE32(header.bytes + bmp::kDataOffset);
    // The offset counts from the start of the file here. One equal to the file size passes, and
    // the length check in BmpLoadFromStream then refuses uncompressed rows.
    if (offset > stream.GetSize()) {
        *error = files::kErrSeek;
        return;
    }
    stream.Seek(offset, 0, error);
    if (*error == 0)
        BmpLoadFromStream(&stream, header, palette, factor, withAlpha, destination, destinationDesc, fileDescOut,
                          progress, error);
}

void BmpSave(const StrW& fileName, const uint8_t* source, const SSurfaceDesc& sourceDesc, PixelFormat fileFormat,
             const uint32_t* palette, int32_t encoding, const SProgress* progress, int32_t* error) {
    // Everything that can be refused is refused before the file is created.
    *error = BmpCheckSave(sourceDesc.format, fileFormat, encoding);
    if (*error == 0)
        *error = CheckImageSize(sourceDesc.width, sourceDesc.height);
    if (*error)
        return;
    // The orientation -1 is the opposite of the 1 that BmpFileDescription gives to rows stored
    // from the top down.
    SSurfaceDesc fileDesc = {fileFormat, int32_t(CalcRowPitch(uint32_t(sourceDesc.width), PixelGetBits(fileFormat), 32)),
                             sourceDesc.width, sourceDesc.height, -1};
    SBmpHeader header;
    const int32_t entries = BmpFillHeader(header, fileDesc, encoding);
    // Stands in for a missing palette, so the table and the row conversion read zeros and not a
    // null pointer.
    static const uint32_t kNoPalette[256] = {};
    if (!palette)
        palette = kNoPalette;

    CBufferedFileStream stream(fileName, kFileOpenCreate, 65536, error);
    if (*error)
        return;
    // A failure below drops the new file and keeps an old one of that name.
    stream.deleteOnClose = true;
    uint8_t table[1024];
    for (int32_t i = 0; i < entries; ++i)
        WriteLE32(table + 4 * i, palette[i]);
    // The header goes out first to take up its 54 bytes; its size fields are filled in once the
    // rows are written.
    if (!StreamWriteBuf(&stream, header.bytes, 54, error) || !StreamWriteBuf(&stream, table, 4 * entries, error))
        return;
    BmpWriteScanlines(&stream, source, sourceDesc.height, sourceDesc, fileDesc, encoding, palette, progress, error);
    if (*error)
        return;
    // Run-length rows have no length known beforehand, so both sizes come from the finished
    // stream. With a data offset of 1078 and 5000 bytes of rows, the file size is 6078 and the
    // image size 5000.
    const int64_t size = stream.GetSize();
    WriteLE32(header.bytes + bmp::kFileSize, uint32_t(size));
    WriteLE32(header.bytes + bmp::kImageSize, uint32_t(size - ReadLE32(header.bytes + bmp::kDataOffset)));
    stream.Seek(0, 0, error);
    if (*error || !StreamWriteBuf(&stream, header.bytes, 54, error))
        return;
    // The flag has to be cleared before closing for the file to stay. If closing fails, it is set
    // again.
    stream.deleteOnClose = false;
    if (!stream.Close(false, error))
        stream.deleteOnClose = true;
}

// Row coders.

void BmpReadScanlineRGB(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t,
                        int32_t&, int32_t* error) {
    // Raw rows carry nothing over to the next row, so the width and the pending skip go unused;
    // they are there to match the run-length readers.
    ImageReadRawRow(stream, row, filePitch, destinationPitch, error);
}

// Runs and blocks may reach into the row's padding (some writers encode the padded row) but not
// beyond the row's bytes in the file, which the row buffer holds.
void BmpReadScanlineRLE8(CStream* stream, uint8_t* row, int32_t filePitch, int32_t, int32_t width,
                         int32_t& pendingSkip, int32_t* error) {
    *error = 0;
    // In pixels, one byte each: a width of 5 with a pitch of 8 lets runs reach 8.
    const int32_t limit = std::max(filePitch, width);
    int32_t x = 0;
    // A full row doesn't end the loop. It ends at an end of line, at a skip that goes on into the
    // next row, or on an error; stopping at the width would leave the end-of-line code for the
    // next row.
    for (;;) {
        if (pendingSkip != 0) {
            // Runs have already filled this row, so the whole skip passes to the next one.
            if (x >= width)
                return;
            int32_t n = std::min(pendingSkip, width - x);
            std::memset(row + x, 0, size_t(n));
            pendingSkip -= n;
            x += n;
            // A skip that ends exactly at the row's end leaves the row open: its end of line follows.
            if (x == width && pendingSkip != 0)
                return;
        }
        uint8_t packet[2];
        if (!Read(stream, packet, 2, error))
            return;
        if (packet[0] > 0) {
            if (packet[0] > limit - x) {
                *error = kErrorFileFormat;
                return;
            }
            std::memset(row + x, packet[1], packet[0]);
            x += packet[0];
            continue;
        }
        switch (packet[1]) {
        case 0: // end of line
            // Pixels the row leaves out become index 0. After a run into the padding x may lie
            // beyond the width, and nothing is cleared.
            if (x < width)
                std::memset(row + x, 0, size_t(width - x));
            return;
        case 1: // end of bitmap
            // Back at the top of the loop the skip clears the rest of this row, then each later
            // row.
            pendingSkip = kPendingForever;
            if (x >= width)
                return;
            break;
        case 2: { // delta
            uint8_t delta[2];
            if (!Read(stream, delta, 2, error))
                return;
            // A move right and down becomes a count of pixels in reading order. At x = 4 in a row
            // of 10, a delta of 3 and 2 skips 23: 6 end this row, 10 fill the next, and 7 bring
            // the third to x = 7, where packets are read again.
            pendingSkip = PendingOf(int64_t(delta[1]) * width + delta[0]);
            break;
        }
        default: { // absolute run, padded to 16 bits
            const int32_t n = packet[1];
            if (n > limit - x) {
                *error = kErrorFileFormat;
                return;
            }
            if (!Read(stream, row + x, n, error))
                return;
            x += n;
            // A run of 5 takes 6 bytes in the file; without reading the filler the next packet
            // would start one byte early.
            uint8_t pad;
            if ((n & 1) && !Read(stream, &pad, 1, error))
                return;
        }
        }
    }
}

// Follows the control flow of the 8-bit reader, with x counting pixels of half a byte.
void BmpReadScanlineRLE4(CStream* stream, uint8_t* row, int32_t filePitch, int32_t, int32_t width,
                         int32_t& pendingSkip, int32_t* error) {
    *error = 0;
    const int32_t limit = std::max(2 * filePitch, width); // in pixels, padding included
    int32_t x = 0;
    for (;;) {
        if (pendingSkip != 0) {
            if (x >= width)
                return;
            int32_t n = std::min(pendingSkip, width - x);
            // Set singly, as the skip may start or end in the middle of a byte.
            for (int32_t k = 0; k < n; ++k)
                SetNibble(row, x + k, 0);
            pendingSkip -= n;
            x += n;
            if (x == width && pendingSkip != 0)
                return;
        }
        uint8_t count;
        if (!Read(stream, &count, 1, error))
            return;
        if (count > 0) {
            uint8_t value;
            if (!Read(stream, &value, 1, error))
                return;
            if (count > limit - x) {
                *error = kErrorFileFormat;
                return;
            }
            // The two halves of the value alternate from the start of the run, not by the position
            // in the row: 5 times 0xA3 gives A 3 A 3 A, also from an odd x.
            for (int32_t k = 0; k < count; ++k)
                SetNibble(row, x++, (k & 1) ? value & 0x0F : value >> 4);
            continue;
        }
        uint8_t escape;
        if (!Read(stream, &escape, 1, error))
            return;
        switch (escape) {
        case 0: // end of line: the rest of the row is index 0, as in the 8-bit rows
            for (; x < width; ++x)
                SetNibble(row, x, 0);
            return;
        case 1:
            pendingSkip = kPendingForever;
            if (x >= width)
                return;
            break;
        case 2: {
            uint8_t delta[2];
            if (!Read(stream, delta, 2, error))
                return;
            pendingSkip = PendingOf(int64_t(delta[1]) * width + delta[0]);
            break;
        }
        default: {
            // 5 pixels take 3 bytes and are padded to 4. The largest run, 255, takes 128, which is
            // just what the buffer holds.
            const int32_t n = escape, bytes = (n + 1) / 2;
            if (n > limit - x) {
                *error = kErrorFileFormat;
                return;
            }
            uint8_t data[128];
            if (!Read(stream, data, bytes + (bytes & 1), error))
                return;
            // The data goes through a buffer because the run may begin at an odd pixel, where its
            // bytes don't line up with those of the row.
            for (int32_t k = 0; k < n; ++k)
                SetNibble(row, x++, (k & 1) ? data[k >> 1] & 0x0F : data[k >> 1] >> 4);
        }
        }
    }
}

void BmpWriteScanlineRGB(CStream* stream, const uint8_t* row, int32_t, int32_t rowBytes, int32_t paddedBytes,
                         int32_t* error) {
    if (!StreamWriteBuf(stream, row, rowBytes, error))
        return;
    static const uint8_t kZeros[64] = {};
    // Padding goes out in pieces of up to 64 zeros; 15 row bytes with a padded size of 16 need a
    // single one.
    for (int32_t left = paddedBytes - rowBytes; left > 0; left -= int32_t(sizeof kZeros))
        if (!StreamWriteBuf(stream, kZeros, std::min(left, int32_t(sizeof kZeros)), error))
            return;
}

void BmpWriteScanlineRLE4(CStream*, const uint8_t*, int32_t, int32_t, int32_t, int32_t*) {
    throw CException(u"BmpWriteScanlineRLE4: not implemented");
}

namespace {

// Packets gathered in a small block and handed to the stream when it fills.
class PacketWriter {
public:
    // Shares the caller's error variable, which must be 0 at the start, or Flush would write
    // nothing.
    PacketWriter(CStream* stream, int32_t* error) : stream(stream), error(error) {}
    void Put(uint8_t a, uint8_t b) {
        Put(a);
        Put(b);
    }
    void Put(uint8_t byte) {
        // The block is emptied only when a further byte arrives, so the last bytes stay in it
        // until the caller flushes.
        if (used == sizeof block)
            Flush();
        block[used++] = byte;
    }
    bool Flush() {
        // After a failed write later bytes are dropped, so the coder needs no check after each
        // Put.
        if (used && *error == 0)
            StreamWriteBuf(stream, block, used, error);
        // Reset after a failure as well, which keeps Put within the block.
        used = 0;
        return *error == 0;
    }

private:
    CStream* stream;
    int32_t* error;
    uint8_t block[512];
    int32_t used = 0;
};

} // namespace

void BmpWriteScanlineRLE8(CStream* stream, const uint8_t* row, int32_t width, int32_t, int32_t, int32_t* error) {
    *error = 0;
    PacketWriter out(stream, error);
    int32_t p = 0;
    while (p < width) {
        const int32_t left = width - p;
        if (left == 1) {
            out.Put(1, row[p++]);
            continue;
        }
        // At least two bytes are left here, so the look ahead stays inside the row.
        if (row[p + 1] == row[p]) {
            int32_t n = 2;
            if (left >= 3)
                while (n < left && n < 255 && row[p + n] == row[p])
                    ++n;
            out.Put(uint8_t(n), row[p]);
            p += n;
            continue;
        }
        // A literal stretch ends where three equal bytes begin.
        int32_t k = 1;
        // Only three equal bytes stop the stretch; a pair inside it stays literal. The test
        // against the width comes first, so the last two bytes never look past the row.
        while (p + k < width && k < 255 &&
               !(p + k + 2 < width && row[p + k] == row[p + k + 1] && row[p + k + 1] == row[p + k + 2]))
            ++k;
        // After a zero byte the counts 1 and 2 mean end of bitmap and delta, so stretches that
        // short are written as runs of one.
        if (k < 3) {
            for (int32_t i = 0; i < k; ++i)
                out.Put(1, row[p + i]);
        } else {
            out.Put(0, uint8_t(k));
            for (int32_t i = 0; i < k; ++i)
                out.Put(row[p + i]);
            // Literal data is padded to 16 bits, the filler byte that BmpReadScanlineRLE8 reads
            // and drops.
            if (k & 1)
                out.Put(0);
        }
        p += k;
    }
    out.Put(0, 0); // end of line
    // Sends what is still in the block; the caller learns of a failure through the error variable.
    out.Flush();
}
