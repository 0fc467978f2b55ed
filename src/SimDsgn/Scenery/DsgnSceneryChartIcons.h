// The ten chart icons a placed object can be marked with, cut from one icon sheet of 32 x 32 cells.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"

#include <cstdint>

class CBmp32;
class CDsgnSceneryChartIcons;
class CQ3DDevice;

inline constexpr int32_t kChartIconCount = 10;
inline constexpr int32_t kChartIconSize = 32;

class CDsgnSceneryChartIcon : public IDsgnSceneryChartIcon {
public:
    CDsgnSceneryChartIcon(CDsgnSceneryChartIcons* owner, int32_t left, int32_t top, int32_t right, int32_t bottom)
        : owner(owner), cell{left, top, right, bottom} {}

    // The target becomes 32 x 32 and takes the cell's pixels unchanged.
    void DrawToBmp(IBmp32* target) override;
    const StrW* GetName() override { return &name; }
    const int32_t* GetRect() override { return cell; }

    CDsgnSceneryChartIcons* owner; // not owned
    StrW name;
    int32_t cell[4]; // left, top, right, bottom, inclusive
};

class CDsgnSceneryChartIcons : public IDsgnSceneryChartIcons {
public:
    // Reads the sheet through the device's texture manager, or without a device through the same image
    // readers. Throws when the sheet cannot be read or is smaller than 320 x 32 pixels.
    CDsgnSceneryChartIcons(CQ3DDevice* device, const StrW& sheetFile);
    ~CDsgnSceneryChartIcons() override;
    CDsgnSceneryChartIcons(const CDsgnSceneryChartIcons&) = delete;
    CDsgnSceneryChartIcons& operator=(const CDsgnSceneryChartIcons&) = delete;

    // Null outside 0..9.
    CDsgnSceneryChartIcon* GetIcon(int32_t index) override;
    int32_t GetIconCount() override { return kChartIconCount; }

    CPtrList<CDsgnSceneryChartIcon> icons; // owning
    CBmp32* sheet = nullptr;               // owned
};
