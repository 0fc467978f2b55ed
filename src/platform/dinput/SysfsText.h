// The small texts of the kernel's input device attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dinput {

// A capability bitmap: hexadecimal words separated by blanks, most significant first, one line.
// `bits` gets the words least significant first. False on anything else (or more than 64 words).
bool ParseBitmap(const char* text, size_t length, std::vector<uint64_t>* bits);
bool BitSet(const std::vector<uint64_t>& bits, uint32_t bit);
// One hexadecimal number of at most 8 digits, with an optional line end ("045e\n").
bool ParseHex(const char* text, size_t length, uint32_t* value);
// A one-line text with its line end cut; NULs and control characters make it false.
bool ParseLine(const char* text, size_t length, const char** start, size_t* used);

} // namespace dinput
