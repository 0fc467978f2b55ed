// The chart object's loading and title.
#include "charts/RVK2Chart.h"

#include "geodesy/Calibration.h"

#include "foundation/io/Files.h"

namespace {

constexpr int32_t kErrPointCount = 0x9002b;

} // namespace

void CRVK2Chart::LoadFromRVK2File(const StrW& name, uint32_t* warnings, int32_t* error) {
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
