// The null checks of functions that hosts call: one test for all the pointers a call needs, and an
// error slot that a caller may leave null.
#pragma once

#include <cstdint>

// True when any of the pointers is null.
template <typename... Pointee>
constexpr bool AnyNull(const Pointee*... pointers) noexcept {
    return ((pointers == nullptr) || ...);
}

// Points a null error argument at a slot of the body's own, so that the body can always write it.
#define KORVANEL_ERROR_SLOT(error)                                                                      \
    int32_t error##Own = 0;                                                                            \
    if (!(error))                                                                                      \
    (error) = &error##Own
