// Refusing values that would leave a simulation's state NaN.
#include "foundation/core/ArgumentChecks.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"

#include <cmath>

// Tests a list of doubles for NaN and infinity, with an empty list passing as finite, and throws
// the kErrorInvalidParameter exception, source position included, for callers that refuse a value.
bool AllFinite(std::initializer_list<double> values) noexcept {
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

void ThrowInvalidArgument(const char16_t* what, const char16_t* sourcePath, int32_t line) {
    throw CException(kErrorInvalidParameter,
                     ErrorToStrFileLine(kErrorInvalidParameter, StrW(what), sourcePath, line));
}
