// Colour words as the windows use them (red + green·256 + blue·65536, system colours by index) and
// the colour blend.
#pragma once

#include <QColor>

#include <cstdint>

namespace velquist {

// System colours: 0x80000000 | index.
inline constexpr uint32_t kSysColor = 0x80000000u;
inline constexpr uint32_t kClWindow = kSysColor | 5;
inline constexpr uint32_t kClHighlight = kSysColor | 13;
inline constexpr uint32_t kClBtnFace = kSysColor | 15;
inline constexpr uint32_t kClBtnShadow = kSysColor | 16;
inline constexpr uint32_t kClInfoBk = kSysColor | 24;
inline constexpr uint32_t kClHotLight = kSysColor | 26;

// A system colour from the application's palette; a plain colour word as it is.
uint32_t ResolveColor(uint32_t color);
QColor ToQColor(uint32_t color);
uint32_t FromQColor(const QColor& color);

// (1 - t)·b + t·a per channel in single precision, rounded to nearest with ties to even.
uint32_t Blend(uint32_t a, uint32_t b, float t);

} // namespace velquist
