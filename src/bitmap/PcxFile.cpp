// PCX files: header check and palettes, reading through the row frame, and the row readers.
#include "bitmap/PcxFile.h"

#include "bitmap/HeapBlock.h"
#include "bitmap/ImageFrame.h"
#include "bitmap/PixelFormat.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/StreamFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

struct PcxFileFields {
    // Plain integers taken from the raw header, not yet checked: width and height come out 0 or
    // negative when a maximum lies below its minimum.
    int32_t manufacturer, version, encoding, bits, planes, bytesPerLine;
    int64_t width, height;
};

PcxFileFields PcxFileFieldsOf(const SPcxHeader& header) {
    const uint8_t* b = header.bytes;
    auto s16 = [&](int offset) { return int64_t(int16_t(ReadLE16(b + offset))); };
    // The window corners are signed 16-bit and inclusive, hence the + 1: columns 0 to 639 make a
    // width of 640.
    return {b[0], b[1], b[2], b[3], b[65], int32_t(ReadLE16(b + 66)), s16(8) - s16(4) + 1, s16(10) - s16(6) + 1};
}

// Bytes are taken from the stream a block at a time; what a row did not use is given back by a seek
// (free inside the buffered stream's block), so that the next row starts at its first packet.
class ByteSource {
public:
    ByteSource(CStream* stream, int32_t* error) : stream(stream), error(error) {}
    // Seeks back relative to the current position: with 100 of 256 bytes used, by 156. After an
    // error the stream is left alone, so that the first error code is not overwritten.
    ~ByteSource() {
        if (used < filled && *error == 0)
            stream->Seek(int64_t(used) - filled, 1, error);
    }
    bool Next(uint8_t& byte) {
        if (used == filled && !Refill())
            return false;
        byte = block[used++];
        return true;
    }

private:
    bool Refill() {
        // Asks for no more than the stream still holds, so a short last block is no error in
        // itself. With nothing left it still requests one byte and leaves the outcome to
        // ImageRead.
        int64_t left = stream->GetSize() - stream->GetPosition();
        int32_t want = int32_t(std::min<int64_t>(sizeof block, std::max<int64_t>(left, 1)));
        // Cleared before the read, so that after a failure the block counts as empty and the
        // destructor has nothing to give back.
        used = 0;
        filled = 0;
        if (!ImageRead(stream, block, want, error))
            return false;
        filled = want;
        return true;
    }

    CStream* stream;
    int32_t* error;
    uint8_t block[256];
    int32_t used = 0, filled = 0;
};

// One file row of `count` bytes; the part of a run that crosses the row's end is dropped.
bool DecodeRLE(CStream* stream, uint8_t* out, int32_t count, int32_t* error) {
    *error = 0;
    // Its destructor runs on every return and puts the stream just behind the last packet used,
    // where the next row begins.
    ByteSource source(stream, error);
    int32_t done = 0;
    while (done < count) {
        uint8_t b;
        if (!source.Next(b))
            return false;
        // Two set top bits mark a run: the low six bits are the count and the next byte the value,
        // so C5 20 writes five bytes of 20. Other bytes stand for themselves, so a value of C0 or
        // above has to be stored as a run.
        if ((b & 0xC0) == 0xC0) {
            uint8_t value;
            if (!source.Next(value))
                return false;
            // Limited to the room left in the row. A count of 0 writes nothing and the loop goes
            // on to the next packet.
            int32_t n = std::min<int32_t>(b & 0x3F, count - done);
            std::memset(out + done, value, size_t(n));
            done += n;
        } else {
            out[done++] = b;
        }
    }
    return true;
}

} // namespace

int32_t PcxFileDescription(const SPcxHeader& header, SSurfaceDesc& desc, int32_t& encoding) {
    const PcxFileFields f = PcxFileFieldsOf(header);
    if (f.bits == 1 && f.planes == 1)
        desc.format = pfP1, encoding = slPcxRLE1;
    else if (f.bits == 1 && f.planes == 4)
        desc.format = pfP4, encoding = slPcxRLE4;
    else if (f.bits == 8 && f.planes == 1)
        desc.format = pfP8, encoding = slPcxRLE8;
    else if (f.bits == 8 && f.planes == 3)
        desc.format = pfR8G8B8, encoding = slPcxRLE24;
    else
        return kErrorUnknownPixelFormat;
    // Checked while the sizes are still 64-bit, before they are narrowed into the description.
    if (int32_t error = CheckImageSize(f.width, f.height))
        return error;
    // Each plane's line must hold the width's pixels, or the rows would be read past their end.
    if (int64_t(f.bytesPerLine) * 8 < f.width * f.bits)
        return files::kErrHeader;
    // The pitch covers all planes of a row: 4 planes of 80 bytes make 320. The row readers divide
    // it by the plane count again to find each plane.
    desc.pitch = f.bytesPerLine * f.planes;
    desc.width = int32_t(f.width);
    desc.height = int32_t(f.height);
    desc.orientation = 1;
    return 0;
}

void PcxReadHeader(CStream* stream, SPcxHeader& header, uint32_t* palette, int32_t* error) {
    if (!ImageRead(stream, header.bytes, 128, error))
        return;
    const PcxFileFields f = PcxFileFieldsOf(header);
    // The total depth selects the palette source: below 8 the header, at 8 the end of the file,
    // above 8 none.
    const int32_t depth = f.bits * f.planes;
    const bool valid = (f.manufacturer == 0x0A || f.manufacturer == 0xCD) && f.version != 1 && f.version <= 5 &&
                       f.encoding <= 1 && (f.bits == 1 || f.bits == 2 || f.bits == 4 || f.bits == 8) &&
                       f.width >= 1 && f.height >= 1 && f.planes >= 1 && f.planes <= 4 &&
                       (depth != 8 || f.version == 5);
    // An odd bytes-per-line count is accepted: common writers store one for odd widths, and the
    // description checks that each line holds its pixels.
    if (!valid) {
        *error = files::kErrHeader;
        return;
    }
    if (depth < 8) {
        // All 16 entries are written even for 1-bit files, so the palette needs room for them. The
        // top byte of each entry is kept as the caller set it.
        for (int i = 0; i < 16; ++i) {
            const uint8_t* rgb = header.bytes + 16 + 3 * i;
            palette[i] = (palette[i] & 0xFF000000u) | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
        }
    } else if (depth == 8) {
        // The large palette is a tag byte of 12 followed by 256 times 3 bytes, 769 in total at the
        // very end; in a file of 1000 bytes the tag is at 231.
        const int64_t marker = stream->GetSize() - 769;
        uint8_t tag = 0;
        if (marker < 0 || (stream->Seek(marker, 0, error), *error) || !ImageRead(stream, &tag, 1, error) || tag != 12) {
            // A stream error from the seek or read is kept; a file that is too short or has
            // another tag gets the format error.
            if (*error == 0 || marker < 0)
                *error = kErrorFileFormat;
            return;
        }
        uint8_t rgb[768];
        if (!ImageRead(stream, rgb, 768, error))
            return;
        // Filled after the full read has succeeded, so a failure leaves the palette untouched.
        // Unlike the 16 header colours, these entries get a top byte of 0.
        for (int i = 0; i < 256; ++i)
            palette[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
}

void PcxLoadHeader(const StrW& fileName, SPcxHeader& header, uint32_t* palette, int32_t* error) {
    CBufferedFileStream stream(fileName, kFileOpenRead, 4096, error);
    if (*error == 0)
        PcxReadHeader(&stream, header, palette, error);
}

void PcxLoadFromStream(CStream* stream, const SPcxHeader& header, const uint32_t* palette, int32_t factor,
                       uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
                       int32_t* error) {
    SSurfaceDesc fileDesc = {};
    int32_t encoding = 0;
    *error = PcxFileDescription(header, fileDesc, encoding);
    if (*error)
        return;
    // Handed out before any pixel is read, so the caller has the file's description even if
    // reading fails later. The pointer may be null.
    if (fileDescOut)
        *fileDescOut = fileDesc;
    if (stream->GetSize() < 128) {
        *error = files::kErrSeek;
        return;
    }
    // An absolute seek to the byte after the header, so the stream's position on entry does not
    // matter.
    stream->Seek(128, 0, error);
    if (*error)
        return;
    ReadWholeImage(stream, destination, fileDesc, destinationDesc, encoding, palette, factor, nullptr, error);
}

void PcxLoad(const StrW& fileName, const SPcxHeader& header, const uint32_t* palette, int32_t factor,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut, int32_t* error) {
    CBufferedFileStream stream(fileName, kFileOpenRead, 65536, error);
    if (*error == 0)
        PcxLoadFromStream(&stream, header, palette, factor, destination, destinationDesc, fileDescOut, error);
}

void PcxReadScanlineRLE(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t,
                        int32_t&, int32_t* error) {
    if (destinationPitch >= filePitch) {
        DecodeRLE(stream, row, filePitch, error);
        return;
    }
    // The destination row is shorter than the file row, yet the whole file row must be decoded to
    // bring the stream to the next one. The surplus is then cut off.
    HeapBlock<uint8_t> scratch(filePitch);
    if (DecodeRLE(stream, scratch.data, filePitch, error))
        std::memcpy(row, scratch.data, size_t(std::max(destinationPitch, 0)));
}

void PcxReadScanlineRLE4(CStream* stream, uint8_t* row, int32_t filePitch, int32_t, int32_t width, int32_t&,
                         int32_t* error) {
    HeapBlock<uint8_t> planes(filePitch);
    if (!DecodeRLE(stream, planes.data, filePitch, error))
        return;
    const int32_t bytesPerLine = filePitch / 4;
    // The nibbles are ORed in below, so the row must start at zero; with an odd width the last low
    // nibble stays 0.
    std::memset(row, 0, size_t((width + 1) / 2));
    for (int32_t x = 0; x < width; ++x) {
        uint32_t value = 0;
        // Plane k supplies bit k of the colour index, leftmost pixel in the top bit. Pixel 10 is
        // read from byte 1 of each plane, shifted right by 5, and goes to the high nibble of
        // output byte 5.
        for (int k = 0; k < 4; ++k)
            value |= ((planes.data[k * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1u) << k;
        row[x >> 1] |= uint8_t((x & 1) ? value : value << 4);
    }
}

void PcxReadScanlineRLE24(CStream* stream, uint8_t* row, int32_t filePitch, int32_t, int32_t width, int32_t&,
                          int32_t* error) {
    HeapBlock<uint8_t> planes(filePitch);
    if (!DecodeRLE(stream, planes.data, filePitch, error))
        return;
    // A plane's line may be longer than the width; the loop stops at the width and skips the
    // padding.
    const int32_t bytesPerLine = filePitch / 3;
    const uint8_t *red = planes.data, *green = red + bytesPerLine, *blue = green + bytesPerLine;
    for (int32_t x = 0; x < width; ++x) {
        // The file stores whole lines of red, green and blue in turn, while R8G8B8 pixels in
        // memory are blue first.
        row[3 * x] = blue[x];
        row[3 * x + 1] = green[x];
        row[3 * x + 2] = red[x];
    }
}
