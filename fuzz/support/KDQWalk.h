// The item walker of the structured data file conversion, driven over a whole body the way the
// conversion drives it, minus the writer: shared by the structured data fuzz targets.
#pragma once

#include "kdqfile/KDQFileReader.h"

#include <cstdint>

// Reads item after item until the end or the first refusal.
inline void WalkAllItems(CKDQFileReader& r) {
    CItemArray<uint8_t> stack;
    StrW name, className, text;
    CStrWList<void> strings;
    alignas(8) uint8_t single[128];
    uint8_t code;
    const SKDQStructDef* def;
    int32_t count, error = 0;
    uintptr_t number = 1;
    while (r.ReadNextItem(stack, &name, &className, &code, &def, &count, &error)) {
        const uint8_t base = code & 0x7F;
        bool ok = true;
        if (code == kKDQObjectBegin)
            ok = r.RegisterObject(reinterpret_cast<void*>(number++), &error);
        else if (code == kKDQStructDefBegin)
            ok = r.ReadItemStructDef(name, &def, &error);
        else if (code != kKDQObjectEnd)
            ok = r.ReadItemValues(code, count, def, base == kKDQStr || base == kKDQFileLink ? &text : (void*)single,
                                  &strings, &error);
        if (!ok)
            return;
    }
}
