// MultiByteBuf: an owned, zero-terminated 8-bit text with its code page.
#pragma once

#include <cstdint>

class StrW;

struct MultiByteBuf {
    uint32_t codePage;
    int32_t byteLength;   // bytes of text, the terminator not counted
    char* bytes;          // byteLength + 1 bytes on the library heap, zero-terminated
    bool usedDefaultChar; // the conversion from UTF-16 had to use the code page's default character

    // Code page 1252, `byteCount` bytes for the caller to fill, then the terminator.
    explicit MultiByteBuf(int32_t byteCount);
    // The text converted to the code page; usedDefaultChar reports characters without a byte there.
    // A conversion that fails leaves an empty text.
    MultiByteBuf(const StrW& text, uint32_t codePage);
    ~MultiByteBuf();
    MultiByteBuf(const MultiByteBuf&) = delete;
    MultiByteBuf& operator=(const MultiByteBuf&) = delete;
};

// The text converted with the rules of UnicodeToMultiByte, zero-terminated, with usedDefaultChar set.
inline MultiByteBuf StrWToMultiByteBuf(const StrW& text, uint32_t codePage) { return MultiByteBuf(text, codePage); }
