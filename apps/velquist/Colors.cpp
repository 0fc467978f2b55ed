// System colour resolution and the colour blend.
#include "Colors.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace velquist {

namespace {

// Turns colour words into plain red, green and blue values and mixes two of them. A word with the
// kSysColor bit is looked up in the application palette by its low byte, so the result follows the
// palette in force at the call; other words only lose their top byte. Blend and ToQColor resolve
// their inputs first, so either kind of word may be passed.
QPalette::ColorRole RoleOf(uint32_t index) {
    switch (index) {
    case 5: return QPalette::Base;
    case 13: return QPalette::Highlight;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;
    case 8: return QPalette::Text;
    case 14: return QPalette::HighlightedText;
    default: return QPalette::Window;
    }
}

} // namespace

uint32_t ResolveColor(uint32_t color) {
    if ((color & kSysColor) == 0)
        return color & 0xFFFFFF;
    // An index without a case in RoleOf gets the window colour instead of an error.
    return FromQColor(QApplication::palette().color(RoleOf(color & 0xFF)));
}

QColor ToQColor(uint32_t color) {
    const uint32_t c = ResolveColor(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

uint32_t FromQColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

uint32_t Blend(uint32_t a, uint32_t b, float t) {
    const uint32_t ca = ResolveColor(a);
    const uint32_t cb = ResolveColor(b);
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float fa = static_cast<float>((ca >> shift) & 0xFF) * (1.0f / 255.0f);
        const float fb = static_cast<float>((cb >> shift) & 0xFF) * (1.0f / 255.0f);
        // t weighs a, not b: with t = 0.25, channels of 200 in a and 100 in b give 0.75·100 +
        // 0.25·200 = 125.
        const float mixed = ((1.0f - t) * fb + t * fa) * 255.0f;
        // nearbyint rounds ties to even in the default rounding mode.
        const long channel = std::lround(std::nearbyint(mixed));
        // A t outside 0 to 1 can push a channel past either end; clamping keeps it from spilling
        // into the neighbouring bytes.
        result |= static_cast<uint32_t>(channel < 0 ? 0 : channel > 255 ? 255 : channel) << shift;
    }
    return result;
}

} // namespace velquist
