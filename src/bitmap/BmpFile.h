// BMP files: header and colour table, reading through the row frame, saving, and the row coders of
// the three BMP encodings.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"
#include "korvanel/foundation/Progress.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CStream;

// Header fields of SBmpHeader, by offset.
namespace bmp {
inline constexpr int kFileSize = 2, kDataOffset = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22, kPlanes = 26,
                     kBitCount = 28, kCompression = 30, kImageSize = 34, kXResolution = 38, kYResolution = 42,
                     kColoursUsed = 46, kColoursImportant = 50;
}

// Reads the header (information headers of 12, 40 and 240 bytes) and the colour table from a stream
// at the file's start, leaving it at the pixel data. The palette receives 256 entries.
void BmpReadHeader(CStream* stream, SBmpHeader& header, uint32_t* palette, int32_t* error);
void BmpLoadHeader(const StrW& fileName, SBmpHeader& header, uint32_t* palette, int32_t* error);
// Reads destinationDesc.height rows, reduced by `factor`, from a stream at the pixel data.
void BmpLoadFromStream(CStream* stream, const SBmpHeader& header, const uint32_t* palette, int32_t factor,
                       bool withAlpha, uint8_t* destination, const SSurfaceDesc& destinationDesc,
                       SSurfaceDesc* fileDescOut, const SProgress* progress, int32_t* error);
void BmpLoad(const StrW& fileName, const SBmpHeader& header, const uint32_t* palette, int32_t factor, bool withAlpha,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
             const SProgress* progress, int32_t* error);
// Writes the source as a new file (encoding 0 none, 1 4-bit run length, 2 8-bit run length); the
// old file of that name stays until the new one is complete.
void BmpSave(const StrW& fileName, const uint8_t* source, const SSurfaceDesc& sourceDesc, PixelFormat fileFormat,
             const uint32_t* palette, int32_t encoding, const SProgress* progress, int32_t* error);

// The file's description: that of BmpSurfaceDescCreate, with a negative (top-down) height made
// positive and orientation +1, and its sizes checked. 0 or an error code.
int32_t BmpFileDescription(const SBmpHeader& header, bool withAlpha, SSurfaceDesc& desc);
// The row encoding of the file's compression: 0, or 0x80004 for a compression without a reader or a
// run-length code on another depth than its own (the row readers would overrun the file's rows).
int32_t BmpFileEncoding(const SBmpHeader& header, const SSurfaceDesc& fileDesc, int32_t& encoding);

void BmpReadScanlineRGB(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                        int32_t& pendingSkip, int32_t* error);
void BmpReadScanlineRLE4(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                         int32_t& pendingSkip, int32_t* error);
void BmpReadScanlineRLE8(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                         int32_t& pendingSkip, int32_t* error);
void BmpWriteScanlineRGB(CStream* stream, const uint8_t* row, int32_t width, int32_t rowBytes, int32_t paddedBytes,
                         int32_t* error);
void BmpWriteScanlineRLE4(CStream* stream, const uint8_t* row, int32_t width, int32_t rowBytes, int32_t paddedBytes,
                          int32_t* error);
void BmpWriteScanlineRLE8(CStream* stream, const uint8_t* row, int32_t width, int32_t rowBytes, int32_t paddedBytes,
                          int32_t* error);
