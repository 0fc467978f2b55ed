// The payloads of a chart file's three sections (update record, bounds, tag) in the current
// version's form: writers, and readers that check every count, code and date of outside data.
#pragma once

#include "charts/RVK2Records.h"

#include <cstdint>
#include <vector>

// Warning bits of a tag read: an empty text where one is expected, or a GUID derived from the data.
constexpr uint32_t kRVK2WarnText1 = 0x02, kRVK2WarnText2 = 0x04, kRVK2WarnText7 = 0x08, kRVK2WarnText8 = 0x10,
                   kRVK2WarnText9 = 0x20, kRVK2WarnText10 = 0x40, kRVK2WarnNoGUID = 0x100;

#include "charts/RVK2Format.h"

std::vector<uint8_t> RVK2UpdatePayloadWrite(const CRVK2UpdateTag& tag);
// 0, or 0x1001f for data that ends inside a field or an invalid date.
int32_t RVK2UpdatePayloadRead(const uint8_t* data, size_t size, CRVK2UpdateTag& tag);

// Corners are stored in whole pixels: a point (x, y) is written as round(x + 0.5), round(y + 0.5),
// halves up. 0xb0005 for 1 or 2 points and 0x1001f for a corner no int32 holds, as the reader
// would refuse them.
int32_t RVK2BoundsPayloadWrite(const CRVK2BoundsTag& bounds, std::vector<uint8_t>& out);
// 0xb0005 for a point count that is negative, 1 or 2.
int32_t RVK2BoundsPayloadRead(const uint8_t* data, size_t size, CRVK2BoundsTag& bounds);

// Refuses what the reader refuses, in field order: 0x1001f (Number1 above 0xFFFFF, Number2 above
// 47), 0xb0008 (a link key other than 0 and 1), 0x9002b (a calibration count other than 2 or 3),
// 0x9001e (a reference other than Mercator, transverse Mercator and RD), 0xb0006 (a datum origin
// the format lacks), 0xb0007 (a source format other than 0 to 2). A built-in datum above level 2 is
// stored with its parameters, since the reader looks codes up only to level 2.
int32_t RVK2TagPayloadWrite(const CRVK2Tag& tag, std::vector<uint8_t>& out);
// Fills the (cleared) tag; *warnings gets the warning bits. Errors: 0x1001f (data that ends inside
// a field, a number,
// count or date outside its limits), 0x9002b (calibration count), 0xb0006 (datum type), 0xb0007
// (source format), 0xb0008 (link type), 0x90014 (unknown datum code), 0x9001e (reference code).
int32_t RVK2TagPayloadRead(const uint8_t* data, size_t size, CRVK2Tag& tag, uint32_t* warnings);

// Forms shared by the section payloads of every version; readers set r.error and return false.
// The tag's leading GUID and two numbers, whose limits reader and writer share: 0 or the reader's
// error, 0x1001f for numbers out of range.
bool RVK2TagNumbersValid(uint32_t number1, uint32_t number2);
int32_t RVK2ReadTagHead(RVK2Reader& r, GUID& guid, CRVK2Tag& tag);
void RVK2WriteText(RVK2Writer& w, const StrW& text);
bool RVK2ReadText(RVK2Reader& r, StrW& out);
void RVK2WriteDate(RVK2Writer& w, DateTime value);
bool RVK2ReadDate(RVK2Reader& r, DateTime& out);
void RVK2WriteDateTime(RVK2Writer& w, DateTime value);
bool RVK2ReadDateTime(RVK2Reader& r, DateTime& out);
void RVK2WritePoint(RVK2Writer& w, const SDouble2& p);
SDouble2 RVK2ReadPoint(RVK2Reader& r);
// Seven float64 datum parameters, then the ellipsoid's a and 1/f: a custom datum row.
SGeodeticDatum* RVK2ReadCustomDatum(RVK2Reader& r);
