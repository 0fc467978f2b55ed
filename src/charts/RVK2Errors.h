// The error codes that the chart reader, writers and chart object answer.
#pragma once

#include <cstdint>

inline constexpr int32_t kErrVersionUnknown = 0x10021;
inline constexpr int32_t kErrVersionNewer = 0x10022;
inline constexpr int32_t kErrChecksum = 0x10025;
inline constexpr int32_t kErrWidth = 0xb0002;
inline constexpr int32_t kErrHeight = 0xb0003;
inline constexpr int32_t kErrLevels = 0xb0004;
inline constexpr int32_t kErrBoundsCount = 0xb0005;
inline constexpr int32_t kErrDatumType = 0xb0006;
inline constexpr int32_t kErrSourceFormat = 0xb0007;
inline constexpr int32_t kErrLinkType = 0xb0008;
inline constexpr int32_t kErrUnknownDatum = 0x90014;
inline constexpr int32_t kErrProjection = 0x9001e;
inline constexpr int32_t kErrPointCount = 0x9002b;
inline constexpr int32_t kErrVersionNotSupported = 0xb0000;
