// How texts cross to and from the engine: borrowed records out, StrWCreate records back.
#pragma once

#include "korvanel/foundation/Strings.h"

#include <QString>

namespace velquist {

// A record over the characters of `text`, valid while `text` lives unchanged; the engine never
// keeps or frees it.
inline StrW Borrow(const QString& text) {
    return StrW{static_cast<int32_t>(text.size()),
                const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.utf16()))};
}

// Copies `count` units of an engine text (no further than the first zero when `toZero`).
QString CopyEngineText(const char16_t* chars, int32_t count, bool toZero = false);

// An empty record from StrWCreate, released with StrWDelete in every case.
class EngineString {
public:
    EngineString();
    ~EngineString();
    EngineString(const EngineString&) = delete;
    EngineString& operator=(const EngineString&) = delete;
    StrW* get() { return record; }
    QString text() const;

private:
    StrW* record;
};

} // namespace velquist
