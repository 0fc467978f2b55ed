// CGridColorTable: the colours of grid cells by value band and by mask flag.
#pragma once

#include "korvanel/Grid.hpp"

#include "foundation/core/Object.h"

#include <cstdint>

class CGridColorTable : public IGridColorTable {
public:
    CGridColorTable() = default;
    ~CGridColorTable() override;

    void AddEntry(uint32_t colour, float value) override;
    // A table without entries gives the no-data colour for every cell.
    uint32_t GetColor(float value, int32_t mask, bool interpolate) override;
    uint32_t GetNoDataColor() override { return noDataColour; }
    uint32_t GetMarkedColor() override { return markedColour; }
    uint32_t GetUnknownColor() override { return unknownColour; }
    const SGridColorEntry* GetEntry(int32_t index) override {
        return index >= 0 && index < count ? &entries[index] : nullptr;
    }
    int32_t GetEntryCount() override { return count; }
    void SetNoDataColor(uint32_t colour) override { noDataColour = colour; }
    void SetMarkedColor(uint32_t colour) override { markedColour = colour; }
    void SetUnknownColor(uint32_t colour) override { unknownColour = colour; }
    void SetDefaultRamp(float minimum, float maximum) override;

private:
    // Index of the entry equal to v (found) or of the first entry above it.
    int32_t Search(float v, bool& found) const;

    uint32_t noDataColour = 0xFFFF0000;
    uint32_t markedColour = 0xFF0000FF;
    uint32_t unknownColour = 0xFFFF16EF;
    int32_t capacity = 0; // room for one entry is taken at the first addition
    int32_t count = 0;
    SGridColorEntry* entries = nullptr;
};
