// The calling thread's identifier and stack, for the exception records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The kernel's thread id (what gettid answers); hosts name threads to the exception handler by it.
uint32_t CurrentThreadId() noexcept;

struct ThreadStackBounds {
    uintptr_t low;   // lowest usable address
    uintptr_t top;   // one past the highest address: the stack base
    uintptr_t guard; // bytes of the guard area below `low`
};

// Read once per thread and kept; zeros when the system cannot tell.
ThreadStackBounds CurrentThreadStack() noexcept;

// Copies the words [from, top) of a thread stack, at most `maxWords`, into `dest`; returns the count.
// Reads the raw stack, including what the address checker marks as red zones.
size_t CopyStackWords(uintptr_t from, uintptr_t top, uint64_t* dest, size_t maxWords) noexcept;

} // namespace platform
