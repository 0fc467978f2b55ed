// The scrambled form of INI files: a 16-byte tag, then the content masked byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kIniScrambleTag[16] = {'E', 'n', 'c', 'r', 'M', 'v', 'I', 'n',
                                             'i', 'F', 'i', 'l', 'e', '1', '.', '0'};
inline constexpr size_t kIniScrambleTagSize = sizeof kIniScrambleTag;

// The mask's 8-bit counter starts here for saving and loading alike; files are readable only by
// a program that starts it at the same value.
inline constexpr uint8_t kIniScrambleDefaultStart = 0x5A;

// The start value in force: the one set by IniScrambleSetStart, else KORVANEL_INI_SCRAMBLE_START from
// the environment (0 to 255, decimal or 0x hexadecimal), else the default.
uint8_t IniScrambleStart();
// A negative value goes back to the environment and the default.
void IniScrambleSetStart(int32_t start);

// Masks in place; the same call unmasks. Byte i is combined with (start + i) mod 256.
void IniScrambleBytes(uint8_t* bytes, size_t count);
