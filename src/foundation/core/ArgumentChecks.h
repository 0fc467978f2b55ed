// Refusing values that would leave a simulation's state NaN, for operations without an error slot.
#pragma once

#include <cstdint>
#include <initializer_list>

// True when no value is NaN or infinite.
bool AllFinite(std::initializer_list<double> values) noexcept;

// Throws the library's exception with code 0xc: "file(line): A parameter that was specified is
// invalid (what)". Callers pass the path as u"" __FILE__.
[[noreturn]] void ThrowInvalidArgument(const char16_t* what, const char16_t* sourcePath, int32_t line);
