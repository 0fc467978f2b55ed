// PCX files: header check and palettes, reading through the row frame, and the row readers.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CStream;

// The first 128 bytes of a PCX file as they stand.
struct SPcxHeader {
    uint8_t bytes[128];
};

// Reads and checks the header and fills the palette (16 header colours, or the 256-colour palette
// at the end of version 5 8-bit files; untouched for 24-bit files).
void PcxReadHeader(CStream* stream, SPcxHeader& header, uint32_t* palette, int32_t* error);
void PcxLoadHeader(const StrW& fileName, SPcxHeader& header, uint32_t* palette, int32_t* error);
// Description and encoding of the pixel rows; 0x80002 for bits and planes without a format.
int32_t PcxFileDescription(const SPcxHeader& header, SSurfaceDesc& desc, int32_t& encoding);
void PcxLoadFromStream(CStream* stream, const SPcxHeader& header, const uint32_t* palette, int32_t factor,
                       uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut,
                       int32_t* error);
void PcxLoad(const StrW& fileName, const SPcxHeader& header, const uint32_t* palette, int32_t factor,
             uint8_t* destination, const SSurfaceDesc& destinationDesc, SSurfaceDesc* fileDescOut, int32_t* error);

void PcxReadScanlineRLE(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                        int32_t& pendingSkip, int32_t* error);
void PcxReadScanlineRLE4(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                         int32_t& pendingSkip, int32_t* error);
void PcxReadScanlineRLE24(CStream* stream, uint8_t* row, int32_t filePitch, int32_t destinationPitch, int32_t width,
                          int32_t& pendingSkip, int32_t* error);
