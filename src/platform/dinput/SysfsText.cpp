/*
 * Parses the kernel's short attribute texts without allocating for anything but bitmaps, and
 * writes a result only when the whole text is valid.
 */
#include "platform/dinput/SysfsText.h"

namespace dinput {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text without one trailing line end.
size_t Trimmed(const char* text, size_t length) {
    if (length > 0 && text[length - 1] == '\n')
        --length;
    return length;
}

} // namespace

// Blanks may repeat, but a word of more than 16 digits or an empty text fails. Since the words
// come most significant first, they are copied in reverse: "1 20" gives {0x20, 1}, where bits 5
// and 64 are set.
bool ParseBitmap(const char* text, size_t length, std::vector<uint64_t>* bits) {
    length = Trimmed(text, length);
    std::vector<uint64_t> words;
    size_t i = 0;
    while (i < length) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        uint64_t word = 0;
        int digits = 0;
        for (; i < length && text[i] != ' '; ++i) {
            int d = HexDigit(text[i]);
            if (d < 0 || ++digits > 16)
                return false;
            word = word << 4 | uint64_t(d);
        }
        if (words.size() == 64)
            return false;
        words.push_back(word);
    }
    if (words.empty())
        return false;
    bits->assign(words.rbegin(), words.rend());
    return true;
}

// Bits past the end of the bitmap read as clear, so callers need not know its length.
bool BitSet(const std::vector<uint64_t>& bits, uint32_t bit) {
    return bit / 64 < bits.size() && (bits[bit / 64] >> (bit % 64) & 1);
}

bool ParseHex(const char* text, size_t length, uint32_t* value) {
    length = Trimmed(text, length);
    if (length == 0 || length > 8)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        v = v << 4 | uint32_t(d);
    }
    *value = v;
    return true;
}

// `start` points into `text`, so the result lives as long as the caller's buffer.
bool ParseLine(const char* text, size_t length, const char** start, size_t* used) {
    length = Trimmed(text, length);
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(text[i]) < 0x20 || text[i] == 0x7F)
            return false;
    *start = text;
    *used = length;
    return true;
}

} // namespace dinput
