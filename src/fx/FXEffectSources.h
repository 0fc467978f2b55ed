// The world effects' sources as the library stores them: scrambled blocks made at build time from
// src/fx/effects/ (cmake/ScrambleEffects.cmake, the tool effects' start byte), with their lengths,
// their time stamps (taken from the content) and their fixed identifiers.
#pragma once

#include "foundation/text/Guid.h"

#include <cstdint>

#define KORVANEL_FX_SOURCE(name)                                                                   \
    extern const uint8_t kFXEffect##name[];                                                        \
    extern const int32_t kFXEffect##name##Size;                                                    \
    extern const double kFXEffect##name##Stamp;

KORVANEL_FX_SOURCE(FXMesh)
KORVANEL_FX_SOURCE(FXMeshBlended)
KORVANEL_FX_SOURCE(FXMast)
KORVANEL_FX_SOURCE(FXFigures)
KORVANEL_FX_SOURCE(FXWaveField)
KORVANEL_FX_SOURCE(FXWaveFieldClipMesh)

#undef KORVANEL_FX_SOURCE

inline constexpr GUID kFXMeshId = {0x3B0E6A51, 0x9C2D, 0x4E17, {0xA6, 0x41, 0x5D, 0x0B, 0x72, 0xE8, 0x19, 0xC4}};
inline constexpr GUID kFXMeshBlendedId = {
    0x7F21C4D8, 0x1A6E, 0x4B93, {0x8D, 0x2C, 0xE4, 0x57, 0x0F, 0xB1, 0x63, 0x9A}};
inline constexpr GUID kFXMastId = {0xC5D8923E, 0x47B1, 0x4A0F, {0x9E, 0x63, 0x28, 0xD1, 0xBA, 0x04, 0x7C, 0x55}};
inline constexpr GUID kFXFiguresId = {0x1E94B7A2, 0xD35C, 0x4F68, {0xB0, 0x19, 0x86, 0x3A, 0xE2, 0x5F, 0xC7, 0x0D}};
inline constexpr GUID kFXWaveFieldId = {
    0x9D4E2B17, 0x6C3A, 0x4F85, {0xB2, 0x7E, 0x01, 0xC9, 0x5A, 0xD3, 0x48, 0x6F}};
inline constexpr GUID kFXWaveFieldClipMeshId = {
    0x2A7C51E9, 0xF08B, 0x4D36, {0x95, 0x1D, 0x6E, 0x3B, 0xA8, 0x0C, 0xF2, 0x57}};
