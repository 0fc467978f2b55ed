// The chart icons: the sheet read into a bitmap once, and each icon's cell copied out of it.
#include "SimDsgn/Scenery/DsgnSceneryChartIcons.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "bitmap/Bmp32.h"
#include "foundation/core/Exception.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3DX9.h"

#include <cstring>
#include <vector>

namespace {

// Entry k names the cell that starts at pixel k * 32 of the sheet, so the order must follow the
// sheet's.
const char16_t* const kChartIconNames[kChartIconCount] = {
    u"Buoy pillar - Green",  u"Buoy pillar - Red",           u"Buoy pillar - Yellow",
    u"Buoy spar cross - Yellow", u"Match goal clockwise",     u"Match goal counter clockwise",
    u"Match goal start/finish",  u"Fixed beacon",             u"Harbour",
    u"Lighthouse",
};

// The texture is only a way to get at the pixels: it is released once they are copied, and also
// when the copy throws.
void ReadSheetWithDevice(CQ3DDevice* device, const StrW& file, CBmp32* sheet) {
    CQ3DTextureManager* textures = device->GetTextureManager();
    CQ3DTexture* texture = textures->LoadTexture(file, D3DFMT_UNKNOWN, 0, 0, false);
    try {
        texture->CopyToBitmap(sheet, 0);
    } catch (...) {
        textures->ReleaseTexture(texture);
        throw;
    }
    textures->ReleaseTexture(texture);
}

void ReadSheetWithoutDevice(const StrW& file, CBmp32* sheet) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Fails before the sheet is resized. Row y of the decoded pixels starts at y * width, so in a
    // sheet 320 wide row 2 starts at pixel 640 and takes 1280 bytes.
    if (LoadImageFileArgb8(file.chars, &width, &height, pixels) != D3D_OK)
        throw CException(StrW(u"The icon sheet \"") + file + u"\" cannot be read");
    sheet->SetSize(int32_t(width), int32_t(height));
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(sheet->GetScanLine(int32_t(y)), pixels.data() + size_t(y) * width, size_t(width) * 4);
}

} // namespace

// Resizes the target to one cell, then copies it row by row. The pixels come from the owner's
// sheet at each call, so the owner must outlive its icons' use.
void CDsgnSceneryChartIcon::DrawToBmp(IBmp32* target) {
    if (!target)
        return;
    target->SetSize(kChartIconSize, kChartIconSize);
    const CBmp32* sheet = owner->sheet;
    for (int32_t y = 0; y < kChartIconSize; ++y)
        std::memcpy(target->GetScanLine(y), sheet->GetScanLine(cell[1] + y) + cell[0], kChartIconSize * 4);
}

CDsgnSceneryChartIcons::CDsgnSceneryChartIcons(CQ3DDevice* device, const StrW& sheetFile) {
    icons.ownsItems = true;
    sheet = new CBmp32(0, 0, false);
    try {
        if (device)
            ReadSheetWithDevice(device, sheetFile, sheet);
        else
            ReadSheetWithoutDevice(sheetFile, sheet);
        // The icons' cells lie in the first row of the sheet: a smaller sheet would be read outside it.
        if (sheet->GetWidth() < kChartIconCount * kChartIconSize || sheet->GetHeight() < kChartIconSize)
            throw CException(StrW(u"The icon sheet \"") + sheetFile + u"\" is " + IntToStr(sheet->GetWidth()) +
                             u" x " + IntToStr(sheet->GetHeight()) + u" pixels, less than 320 x 32");
        for (int32_t k = 0; k < kChartIconCount; ++k) {
            // The right and bottom edges are inclusive: icon 3 covers columns 96 to 127 and rows 0
            // to 31.
            auto* icon = new CDsgnSceneryChartIcon(this, k * kChartIconSize, 0, k * kChartIconSize + kChartIconSize - 1,
                                                   kChartIconSize - 1);
            icons.Append(icon);
            icon->name = StrW(kChartIconNames[k]);
        }
    } catch (...) {
        // The destructor does not run after a throw here, so the icons made so far and the sheet
        // are freed before the exception goes on.
        icons.SetCount(0);
        delete sheet;
        throw;
    }
}

CDsgnSceneryChartIcons::~CDsgnSceneryChartIcons() {
    delete sheet;
    icons.SetCount(0);
}

// Null for an index outside 0 to 9. The icon stays owned by the list.
CDsgnSceneryChartIcon* CDsgnSceneryChartIcons::GetIcon(int32_t index) {
    return index >= 0 && index < icons.count ? icons.items[index] : nullptr;
}
