// TGA files: header check and palettes, reading through the row frame, and the row readers.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CStream;

// The first 18 bytes of a TGA file as they stand.
struct STgaHeader {
    uint8_t bytes[18];
};

// Reads and checks the header (accepted as it is when the file ends with the version 2 footer),
// skips the image ID and fills the palette (colour map or grey ramp).
void TgaReadHeader(CStream* stream, STgaHeader& header, uint32_t* palette, int32_t* error);
void TgaLoadHeader(const StrW& fileName, STgaHeader& header, uint32_t* palette, int32_t* error);
// Description, encoding and the offset of the first pixel byte.
int32_t TgaFileDescription(const STgaHeader& header, SSurfaceDesc& desc, int32_t& encoding, int64_t& dataOffset);
void TgaLoadFromStream(CStream* stream, const STgaHeader& header, const uint32_t* palette, int32_t factor,
                       uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
                       int32_t* error);
void TgaLoad(const StrW& fileName, const STgaHeader& header, const uint32_t* palette, int32_t factor,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut, int32_t* error);

void TgaReadScanlineRGB(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                        int32_t& pendingSkip, int32_t* error);
void TgaReadScanlineRLE8(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                         int32_t& pendingSkip, int32_t* error);
void TgaReadScanlineRLE16(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                          int32_t& pendingSkip, int32_t* error);
void TgaReadScanlineRLE24(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                          int32_t& pendingSkip, int32_t* error);
void TgaReadScanlineRLE32(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                          int32_t& pendingSkip, int32_t* error);
