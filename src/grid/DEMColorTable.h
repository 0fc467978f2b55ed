// CDEMColorTable: the colours of elevation-model heights, interpolated between sorted entries.
#pragma once

#include "korvanel/Grid.hpp"

#include "foundation/core/Object.h"

#include <cstdint>

class CDEMColorTable : public IDEMColorTable {
public:
    CDEMColorTable() = default;
    ~CDEMColorTable() override;

    void SetDefaultRamp(float minimum, float maximum) override;
    void AddEntry(uint32_t colour, float value) override;
    uint32_t GetColor(float value, bool interpolate) override;
    uint32_t GetNoDataColor() override { return noDataColour; }
    uint32_t GetUnknownColor() override { return unknownColour; }
    const SGridColorEntry* GetEntry(int32_t index) override {
        return index >= 0 && index < count ? &entries[index] : nullptr;
    }
    int32_t GetEntryCount() override { return count; }
    void SetNoDataColor(uint32_t colour) override { noDataColour = colour; }

private:
    // Index of the entry equal to v (found) or of the first entry above it.
    int32_t Search(float v, bool& found) const;

    uint32_t noDataColour = 0xFFFF0000;
    uint32_t unknownColour = 0xFFFF16EF;
    int32_t capacity = 0; // room for one entry is taken at the first addition
    int32_t count = 0;
    SGridColorEntry* entries = nullptr;
};
