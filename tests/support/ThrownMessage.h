// The message of the CException a call throws, or "(no exception)".
#pragma once

#include "foundation/core/Exception.h"

#include <string>

template <typename Call>
std::u16string ThrownMessage(Call&& call) {
    try {
        call();
    } catch (const CException& e) {
        return e.GetMessage();
    }
    return u"(no exception)";
}
