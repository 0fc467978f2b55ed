// Exports of the chart codec and calibration.
#include "korvanel/Charts.h"

#include "charts/RVK2Chart.h"
#include "charts/RVK2TileBuilder.h"
#include "charts/RVK2TileCodec.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Object.h"

// No exception crosses the C boundary: an exhausted heap gives empty parts or error 6.
void RVK2TileEncode(const uint32_t* source, int32_t width, int32_t height, uint8_t* output, uint32_t* colourBytes,
                    uint32_t* alphaBytes) {
    // One null pointer is enough to return with nothing written, not even the byte counts that
    // were supplied.
    if (AnyNull(source, output, colourBytes, alphaBytes))
        return;
    // Zero counts after an exception tell the caller that there is no usable result, whatever the
    // output buffer already holds.
    try {
        RVK2TileEncodeTile(source, width, height, output, colourBytes, alphaBytes);
    } catch (...) {
        *colourBytes = *alphaBytes = 0;
    }
}

void RVK2TileEncodeAlpha(const uint32_t* source, uint8_t* output, uint32_t* alphaBytes) {
    // A null argument leaves alphaBytes unchanged, so a caller should not read it as a result in
    // that case.
    if (AnyNull(source, output, alphaBytes))
        return;
    RVK2TileEncodeAlphaPart(source, output, alphaBytes);
}

int32_t RVK2TileDecode(uint32_t* destination, int32_t width, int32_t height, int32_t pitch, bool* fullyTransparent,
                       bool* fullyOpaque, uint32_t* colourBytes, const uint8_t* source, uint32_t sourceBytes,
                       bool hasAlpha) {
    // All three result pointers are required, even by a caller that wants only the pixels.
    if (AnyNull(destination, source, fullyTransparent, fullyOpaque, colourBytes))
        return kErrorInvalidParameter;
    // The decoder's own code is returned unchanged; an exception of any type becomes 6.
    try {
        return RVK2TileDecodeTile(destination, width, height, pitch, fullyTransparent, fullyOpaque, colourBytes,
                                  source, sourceBytes, hasAlpha);
    } catch (...) {
        return 6; // out of memory
    }
}

// Returns the address of the tag's CObject base as the handle, or null when creation throws.
KvRVK2Tag* RVK2TagCreate() {
    try {
        return reinterpret_cast<KvRVK2Tag*>(static_cast<CObject*>(ObjectCreate<CRVK2Tag>()));
    } catch (...) {
        return nullptr;
    }
}

KvRVK2BoundsTag* RVK2BoundsTagCreate() {
    try {
        return reinterpret_cast<KvRVK2BoundsTag*>(static_cast<CObject*>(ObjectCreate<CRVK2BoundsTag>()));
    } catch (...) {
        return nullptr;
    }
}

KvRVK2Chart* RVK2ChartCreate(const StrW* fileName, uint32_t* warnings, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    // The warnings are optional for the caller but not for the code below, so a local takes them
    // when no pointer is given and they are dropped on return.
    uint32_t warningsOwn = 0;
    if (!warnings)
        warnings = &warningsOwn;
    *warnings = 0, *error = 0;
    // Declared outside the try so that creation and loading can fail differently: a failed
    // creation returns null, a failed load still returns the chart.
    CRVK2Chart* chart = nullptr;
    try {
        chart = ObjectCreate<CRVK2Chart>();
    } catch (...) {
    }
    if (!chart) {
        *error = 6; // out of memory
        return nullptr;
    }
    // A chart whose load failed is handed out too, with the error set.
    try {
        // An exception during loading only sets error 6. Callers must therefore check the error as
        // well as the handle, and release the chart even after a failure.
        chart->LoadFromRVK2File(fileName ? *fileName : StrW(), warnings, error);
    } catch (...) {
        *error = 6;
    }
    return reinterpret_cast<KvRVK2Chart*>(static_cast<CObject*>(chart));
}

// Both file names are required, while progress is passed on even when null.
void RVK2FileConvertToBmp24(const StrW* chartFile, const StrW* bmpFile, int32_t level, bool current,
                            const SProgress* progress, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(chartFile, bmpFile)) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    // Errors the conversion reports itself reach the caller unchanged; only an exception, whatever
    // its type, is turned into kErrorOutOfMemory.
    try {
        RVK2FileConvertToBmp24Impl(*chartFile, *bmpFile, level, current, progress, error);
    } catch (...) {
        *error = kErrorOutOfMemory;
    }
}
