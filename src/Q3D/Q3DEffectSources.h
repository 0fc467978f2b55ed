// The tool effects' sources as the library stores them: scrambled blocks made at build time from
// src/Q3D/effects/ (cmake/ScrambleEffects.cpp), with their identifiers and time stamps.
#pragma once

#include "foundation/text/Guid.h"

#include <cstdint>

// Byte i of a block is the source byte XOR (kQ3DEffectScrambleStart + i) mod 256; the build passes
// the same start value.
inline constexpr uint8_t kQ3DEffectScrambleStart = 0xA7;

extern const uint8_t kQ3DEffectDesignTools[625];
extern const uint8_t kQ3DEffectGraph[840];
extern const uint8_t kQ3DEffectGUI[3531];
extern const uint8_t kQ3DEffectLine[1266];

// Time stamps: days since 30 December 1899 plus seconds / 86400 of the source's date. A changed
// source needs a new stamp, or caches compiled from the old text stay in use.
inline constexpr double kQ3DEffectDesignToolsStamp = 40071.0 + (9 * 3600 + 21 * 60 + 54) / 86400.0;  // 2009-09-15 09:21:54
inline constexpr double kQ3DEffectGraphStamp = 39800.0 + (20 * 3600 + 9 * 60 + 22) / 86400.0;       // 2008-12-18 20:09:22
inline constexpr double kQ3DEffectGUIStamp = 40183.0 + (9 * 3600 + 49 * 60 + 40) / 86400.0;         // 2010-01-05 09:49:40
inline constexpr double kQ3DEffectLineStamp = 40141.0 + (9 * 3600 + 51 * 60 + 52) / 86400.0;        // 2009-11-24 09:51:52

inline constexpr GUID kQ3DEffectDesignToolsId = {
    0x81AC0CEB, 0xFD0B, 0x4C73, {0x90, 0xC5, 0x6E, 0x4F, 0x4F, 0x34, 0xAD, 0xFD}};
inline constexpr GUID kQ3DEffectGraphId = {
    0x4D908C9A, 0x081F, 0x47D8, {0x9C, 0x4D, 0x17, 0x4E, 0x73, 0xA0, 0xCE, 0x08}};
inline constexpr GUID kQ3DEffectGUIId = {
    0x8BE433FE, 0x4DDD, 0x4829, {0x89, 0xFC, 0x51, 0x11, 0xE6, 0x1C, 0x1B, 0xCC}};
inline constexpr GUID kQ3DEffectLineId = {
    0x9DF0FBB3, 0x2D66, 0x493D, {0x93, 0x74, 0x7C, 0xEC, 0xDC, 0xD7, 0x13, 0x3A}};
