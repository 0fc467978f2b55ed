// The chart object's loading, title, and the rewrites it asks for (update, bounds, tag).
#include "charts/RVK2Chart.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Rewrite.h"

#include "geodesy/Calibration.h"

#include "foundation/core/HandleKind.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/Files.h"

#include <new>

void CRVK2Chart::LoadFromRVK2File(const StrW& name, uint32_t* warnings, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    uint32_t warningsOwn = 0;
    if (!warnings)
        warnings = &warningsOwn;
    *warnings = 0, *error = 0;
    const StrW wanted(name); // the argument may be this chart's own name
    bounds.Clear();
    fileName = wanted;
    fileSize = 0, fileTime = 0;
    info = SRVK2InfoBlock{};
    int32_t noTiles;
    mipmaps.Create(0, 0, 0, &noTiles);
    tag.Clear();
    tiles.BuildFrom(CRVK2TileTable{});
    updateTag.Clear();
    loaded = false;
    fileVersion = 0, fileVersionIndex = 0;

    CRVK2TileTable read;
    RVK2FileRead(fileName, &fileSize, &fileVersion, &fileVersionIndex, info, mipmaps, read, tag, updateTag, bounds,
                 warnings, error);
    if (*error)
        return;
    const int32_t W = info.width, H = info.height;
    if (bounds.GetCount() == 0) {
        // Along the outer pixel edges: pixel centres lie on integers.
        for (SDouble2 p : {SDouble2{-0.5, -0.5}, SDouble2{W - 0.5, -0.5}, SDouble2{W - 0.5, H - 0.5},
                           SDouble2{-0.5, H - 0.5}})
            bounds.AddPoint(p);
    }
    tiles.BuildFrom(read);
    int32_t count;
    SDouble2 pixel[3], proj[3];
    tag.GetCalibration(&count, &pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2]);
    if (count == 2)
        ValidateCalibrationPoints2(&pixel[0], &pixel[1], &proj[0], &proj[1], W, H, tag.GetGeodeticRef(), error);
    else if (count == 3)
        ValidateCalibrationPoints3(&pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2], W, H,
                                   tag.GetGeodeticRef(), error);
    else
        *error = kErrPointCount; // the reader refuses such files first
    if (*error)
        return;
    uint64_t written = 0;
    files::FileGetTimeUTC_F(&fileName, nullptr, nullptr, &written, error);
    if (*error)
        return;
    fileTime = written;
    loaded = true;
}

void CRVK2Chart::GetTitle(StrW& out) {
    out = *tag.GetText(1);
    if (out.length == 0) {
        // The file name after its folder: the last separator or drive colon.
        int32_t start = 0;
        for (int32_t i = 0; i < fileName.length; ++i)
            if (files::IsSeparator(fileName.chars[i]) || fileName.chars[i] == u':')
                start = i + 1;
        out = StrW(fileName.chars + start, fileName.length - start);
    }
    const StrW* text2 = tag.GetText(2);
    if (text2->length != 0)
        out = *text2 + u" - " + out;
}

namespace {

// Hosts call the chart's operations directly: an exhausted heap becomes error 6, never an exception.
template <class Work>
void Guarded(int32_t* error, Work work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        *error = kErrorOutOfMemory;
    }
}

} // namespace

void CRVK2Chart::Reloaded(int32_t code, uint32_t* warnings, int32_t* error) {
    const StrW name(fileName);
    LoadFromRVK2File(name, warnings, error);
    if (!*error && callback)
        callback(callbackContext, code, error);
}

void CRVK2Chart::ApplyUpdate(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                             int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    Guarded(error, [&] { RVK2FileUpdate(fileName, package, source, progress, error); });
    uint32_t warnings = 0;
    if (!*error)
        Reloaded(9, &warnings, error);
}

void CRVK2Chart::SetBounds(const IRVK2BoundsTag* newBounds, const SProgress* progress, uint32_t* warnings,
                           int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    const auto* given = HandleObjectOf<const CRVK2BoundsTag>(newBounds);
    if (!given) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (bounds.IsEqual(*given))
        return;
    Guarded(error, [&] { RVK2FileRewriteBounds(fileName, *given, progress, error); });
    if (!*error)
        Reloaded(2, warnings, error);
}

void CRVK2Chart::SetTag(const IRVK2Tag* newTag, int32_t, uint32_t* warnings, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    const auto* given = HandleObjectOf<const CRVK2Tag>(newTag);
    if (!given) {
        *error = kErrorInvalidParameter;
        return;
    }
    Guarded(error, [&] { RVK2FileReplaceTag(fileName, *given, error); });
    if (!*error)
        Reloaded(4, warnings, error);
}
