// The payloads of a chart file's three sections (update record, bounds, tag) in the current
// version's form: writers, and readers that check every count, code and date of outside data.
#pragma once

#include "charts/RVK2Records.h"

#include <cstdint>
#include <vector>

// Warning bits of a tag read: an empty text where one is expected, or a GUID derived from the data.
constexpr uint32_t kRVK2WarnText1 = 0x02, kRVK2WarnText2 = 0x04, kRVK2WarnText7 = 0x08, kRVK2WarnText8 = 0x10,
                   kRVK2WarnText9 = 0x20, kRVK2WarnText10 = 0x40, kRVK2WarnNoGUID = 0x100;

std::vector<uint8_t> RVK2UpdatePayloadWrite(const CRVK2UpdateTag& tag);
// 0, 0x10006 for data that ends inside a field, 0x1001f for an invalid date.
int32_t RVK2UpdatePayloadRead(const uint8_t* data, size_t size, CRVK2UpdateTag& tag);

// Corners are stored in whole pixels: a point (x, y) is written as round(x + 0.5), round(y + 0.5).
std::vector<uint8_t> RVK2BoundsPayloadWrite(CRVK2BoundsTag& bounds);
// 0xb0005 for a point count that is negative, 1 or 2.
int32_t RVK2BoundsPayloadRead(const uint8_t* data, size_t size, CRVK2BoundsTag& bounds);

// 0x9001e when the tag's reference is not one the format stores (Mercator, transverse Mercator, RD).
int32_t RVK2TagPayloadWrite(const CRVK2Tag& tag, std::vector<uint8_t>& out);
// Fills the (cleared) tag; *warnings gets the warning bits. Errors: 0x10006, 0x1001f (a number,
// count or date outside its limits), 0x9002b (calibration count), 0xb0006 (datum type), 0xb0007
// (source format), 0xb0008 (link type), 0x90014 (unknown datum code), 0x9001e (reference code).
int32_t RVK2TagPayloadRead(const uint8_t* data, size_t size, CRVK2Tag& tag, uint32_t* warnings);
