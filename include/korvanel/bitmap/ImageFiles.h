/* BMP files: header and colour table, whole-image loading and saving, and strip-wise loader and saver
 * objects. Every function sets *error to 0 first and to a library code on failure: 0x10020 bad
 * signature, 0x10021 unknown header size, 0x80006 planes not 1, 0x80003 bit count, 0x80004
 * compression, 0x10009 pixel data beyond the file, 0x8000A uncompressed rows missing from the file,
 * 0x8000B image larger than 2^20 pixels a side or 2^28 in all, 0x1001F a run or block that passes the
 * end of its row, 2 cancelled through the progress record, else the stream's codes. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/bitmap/PixelFormats.h"
#include "korvanel/foundation/Progress.h"
#include "korvanel/foundation/Strings.h"

/* Engine objects owned by the caller: free with ObjectDelete((KvObject*) object). */
typedef struct KvBmpLoader KvBmpLoader;
typedef struct KvBmpSaver KvBmpSaver;

/* BMP encodings of BmpSave and BmpSaverCreate. */
enum { kBmpEncodingNone = 0, kBmpEncodingRLE4 = 1, kBmpEncodingRLE8 = 2 };

KORVANEL_BEGIN_DECLS

/* Reads the 54-byte header (from 12-, 40- and 240-byte information headers) and the colour table
 * into palette (256 entries 0x00RRGGBB, unused ones 0). */
KORVANEL_API void BmpLoadHeader(const StrW* fileName, SBmpHeader* header, uint32_t* palette, int32_t* error);
/* Reads destinationDesc->height rows of the file into destination, converted to its format and
 * reduced by factor (1 = none), upright whatever the two row orders. withAlpha reads 16- and 32-bit
 * files with their alpha. fileDescOut (may be null) receives the file's description; a file stored
 * top-down (negative height) is described with its height made positive and orientation +1. palette
 * null reads palette files as black. progress may be null. */
KORVANEL_API void BmpLoad(const StrW* fileName, const SBmpHeader* header, const uint32_t* palette, int32_t factor,
                          uint8_t withAlpha, void* destination, const SSurfaceDesc* destinationDesc,
                          SSurfaceDesc* fileDescOut, const SProgress* progress, int32_t* error);
/* Writes the source as a BMP file of fileFormat (not pfR5G6B5: 0x80001) with the encoding (8-bit run
 * length only for pfP8; 0x80004 otherwise). The file is written under a temporary name and replaces
 * an old one only when complete. Throws "BmpWriteScanlineRLE4: not implemented" for 4-bit run length
 * and "Conversion not supported" for a palette format fed with direct colour, both before any file
 * is created. */
KORVANEL_API void BmpSave(const StrW* fileName, const void* source, const SSurfaceDesc* sourceDesc,
                          PixelFormat fileFormat, const uint32_t* palette, int32_t encoding,
                          const SProgress* progress, int32_t* error);

/* A loader positioned at the first pixel row of the file whose header BmpLoadHeader read; null with
 * the error set. palette may be null (all black). */
KORVANEL_API KvBmpLoader* BmpLoaderCreate(const StrW* fileName, const SBmpHeader* header, const uint32_t* palette,
                                          const SSurfaceDesc* destinationDesc, int32_t factor, int32_t* error);
/* The next `rows` rows of the destination description into destination. */
KORVANEL_API void BmpLoaderRead(KvBmpLoader* loader, void* destination, int32_t rows, const SProgress* progress,
                                int32_t* error);
/* Creates the file's header and colour table for `height` rows of the source's width; null with the
 * error set. The file keeps its name only after BmpSaverFinish; deleting the saver before drops it. */
KORVANEL_API KvBmpSaver* BmpSaverCreate(const StrW* fileName, const SSurfaceDesc* sourceDesc, int32_t height,
                                        PixelFormat fileFormat, const uint32_t* palette, int32_t encoding,
                                        int32_t* error);
/* Converts and writes the next `rows` rows of the source (described at creation). */
KORVANEL_API void BmpSaverWrite(KvBmpSaver* saver, const void* source, int32_t rows, const SProgress* progress,
                                int32_t* error);
/* Completes the header and closes the file. */
KORVANEL_API void BmpSaverFinish(KvBmpSaver* saver, int32_t* error);

KORVANEL_END_DECLS
