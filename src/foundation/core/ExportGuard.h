// The frame of flat exports: no C++ exception unwinds into a C host.
#pragma once

#include "foundation/core/Application.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

// The error code of whatever a body threw: out of memory for std::bad_alloc and for the library
// heap's own reaction, unknown for anything else. Call only inside a catch block.
inline int32_t ExportErrorOfCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kErrorOutOfMemory;
    } catch (const CException& exception) {
        return std::u16string_view(exception.GetMessage()) == kOutOfMemoryText ? kErrorOutOfMemory
                                                                               : kErrorUnknown;
    } catch (...) {
        return kErrorUnknown;
    }
}

// Runs an export's body and answers its result. When the body throws, the export answers `failed`
// and its error slot (where it has one) tells why.
template <typename Result, typename Body>
Result ExportGuarded(int32_t* error, Result failed, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        if (error)
            *error = ExportErrorOfCurrentException();
        return failed;
    }
}

// The same for an export without a result.
template <typename Body>
void ExportGuardedVoid(int32_t* error, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        if (error)
            *error = ExportErrorOfCurrentException();
    }
}
