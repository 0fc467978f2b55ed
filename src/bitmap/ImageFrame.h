// The row-streaming frame of the image files: the table of scan-line coders, the drivers that read
// rows (directly, converted or reduced) and write them, and the strip-wise BMP loader and saver.
#pragma once

#include "korvanel/bitmap/ImageFiles.hpp"
#include "korvanel/bitmap/PixelFormats.h"
#include "korvanel/foundation/Progress.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Object.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/Files.h"

#include <cstdint>

class CStream;

enum ScanlineEncoding : int32_t {
    slBmpRGB = 0,
    slBmpRLE4 = 1,
    slBmpRLE8 = 2,
    slPcxRLE1 = 3,
    slPcxRLE4 = 4,
    slPcxRLE8 = 5,
    slPcxRLE24 = 6,
    slTgaRGB = 7,
    slTgaRLE8 = 8,
    slTgaRLE16 = 9,
    slTgaRLE24 = 10,
    slTgaRLE32 = 11,
};
inline constexpr int32_t kScanlineEncodingCount = 12;

// Decodes one file row of fileWidth pixels into `row` (the file's pixel format), which holds at least
// filePitch bytes. pendingSkip: pixels still to be set to index 0 by a delta or end-of-bitmap escape,
// kept by the caller across rows. A run or block that would pass the end of the row is refused with
// 0x1001F.
using ScanlineReader = void (*)(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch,
                                int32_t fileWidth, int32_t& pendingSkip, int32_t* error);
// Encodes one row already in the file's pixel format.
using ScanlineWriter = void (*)(CStream* stream, const uint8_t* row, int32_t fileWidth, int32_t rowBytes,
                                int32_t paddedBytes, int32_t* error);

struct ScanlineCoder {
    ScanlineWriter write;
    ScanlineReader read;
};
// Writers that do not exist throw CException "<name>: not implemented".
extern const ScanlineCoder kScanlineCoders[kScanlineEncodingCount];

// Set by the file readers for an unknown version; a bad header is files::kErrHeader, a failed seek
// files::kErrSeek and a damaged row kErrorFileFormat.
inline constexpr int32_t kErrorFileVersion = 0x10021;

// Exactly `count` bytes or an error: a short read is 0x10006 on every kind of stream.
bool ImageRead(CStream* stream, void* buffer, int32_t count, int32_t* error);
// An uncompressed row of filePitch bytes: as much as the destination's row holds, the rest skipped.
// The row reader of the BMP and TGA files without run-length coding.
bool ImageReadRawRow(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t* error);

// Largest images the readers accept: a side of 2^20 pixels and 2^28 pixels in all (1 GiB at 32 bits).
// Run-length files can claim any size in a few bytes; callers size their bitmaps from the header.
inline constexpr int64_t kImageMaxSide = int64_t(1) << 20;
inline constexpr int64_t kImageMaxPixels = int64_t(1) << 28;
// 0 when width and height (both positive) are within the limits, else 0x8000B; 0x10020 for sizes
// of 0 or less.
int32_t CheckImageSize(int64_t width, int64_t height);

// Everything a driver needs to read rows; `pendingSkip` lives with the caller across calls.
struct ScanlineReadJob {
    CStream* stream;
    uint8_t* destination;
    int32_t rows; // destination rows to fill
    SSurfaceDesc fileDesc;
    SSurfaceDesc destinationDesc;
    int32_t encoding;
    const uint32_t* palette; // 256 entries
    int32_t factor;          // 1 = no reduction
    bool firstCall;
    int32_t* pendingSkip;
    const SProgress* progress; // null for none
};

void ReadScanlines(const ScanlineReadJob& job, int32_t* error);
void ReadScanlinesConverted(const ScanlineReadJob& job, int32_t* error);
void ReadScanlinesReduced(const ScanlineReadJob& job, int32_t* error);
// The driver for the job: direct when the formats agree and there is no reduction, converted when
// they differ, reduced otherwise.
void ReadScanlinesChosen(const ScanlineReadJob& job, int32_t* error);
// A whole image from the stream's position into the destination in one call (no strips); a null
// palette reads as black.
void ReadWholeImage(CStream* stream, uint8_t* destination, const SSurfaceDesc& fileDesc,
                    const SSurfaceDesc& destinationDesc, int32_t encoding, const uint32_t* palette, int32_t factor,
                    const SProgress* progress, int32_t* error);

// Converts `rows` rows of the source to the file format and encodes them.
void BmpWriteRows(CStream* stream, const uint8_t* source, int32_t rows, const SSurfaceDesc& sourceDesc,
                  const SSurfaceDesc& fileDesc, int32_t encoding, const uint32_t* palette, const SProgress* progress,
                  int32_t* error);
// The end-of-bitmap escape of an 8-bit run-length file (nothing for other encodings); false on error.
bool BmpWriteEndOfBitmap(CStream* stream, int32_t encoding, int32_t* error);
// BmpWriteRows of a whole picture, then its end-of-bitmap escape.
void BmpWriteScanlines(CStream* stream, const uint8_t* source, int32_t rows, const SSurfaceDesc& sourceDesc,
                       const SSurfaceDesc& fileDesc, int32_t encoding, const uint32_t* palette,
                       const SProgress* progress, int32_t* error);

// A BMP file read in strips of rows.
class CBmpLoader : public IBmpLoader {
public:
    CBmpLoader() = default;
    // Null with the error set when the header or the file cannot be read.
    static CBmpLoader* Create(const StrW& fileName, const SBmpHeader& header, const uint32_t* palette,
                              const SSurfaceDesc& destinationDesc, int32_t factor, int32_t* error);
    ~CBmpLoader() override = default;
    // The next `rows` destination rows; the pending-skip count carries over between calls.
    void Read(uint8_t* destination, int32_t rows, const SProgress* progress, int32_t* error) override;

private:
    SSurfaceDesc fileDesc = {};
    int32_t encoding = 0;
    uint32_t palette[256] = {};
    SSurfaceDesc destinationDesc = {};
    int32_t pendingSkip = 0;
    int32_t factor = 1;
    CBufferedFileStream stream;
    bool firstCall = true;
};

// A BMP file written in strips of rows; the file appears under its name only after Finish.
class CBmpSaver : public IBmpSaver {
public:
    CBmpSaver() = default;
    static CBmpSaver* Create(const StrW& fileName, const SSurfaceDesc& sourceDesc, int32_t height,
                             PixelFormat fileFormat, const uint32_t* palette, int32_t encoding, int32_t* error);
    ~CBmpSaver() override = default;
    // Completes the header and closes the file.
    void Finish(int32_t* error) override;
    void Write(const uint8_t* source, int32_t rows, const SProgress* progress, int32_t* error) override;

private:
    int32_t encoding = 0;
    SSurfaceDesc fileDesc = {};
    SBmpHeader header = {};
    uint32_t palette[256] = {};
    SSurfaceDesc sourceDesc = {};
    CBufferedFileStream stream;
    bool endWritten = false; // the end-of-bitmap escape is in the file
};

// Shared by BmpSave and CBmpSaver: checks made before any file is created. 0 when a file of this
// format and encoding can be written from this source format; CException for a writer or a
// conversion that does not exist.
int32_t BmpCheckSave(PixelFormat sourceFormat, PixelFormat fileFormat, int32_t encoding);
// The 54 header bytes of a new file (sizes 0 until the end) and the number of palette entries.
int32_t BmpFillHeader(SBmpHeader& header, const SSurfaceDesc& fileDesc, int32_t encoding);
