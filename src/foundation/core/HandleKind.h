// The engine object behind a handle that a host passed, when it is of the kind the call expects.
#pragma once

#include "foundation/core/Object.h"

// Handles are CObject addresses, so a host can pass one kind where another belongs (a file header
// where a manager or a boat is asked for). Such a handle gives null, as a null handle does, and the
// call refuses it instead of running on the wrong object. Only engine objects can be told apart;
// memory that is no engine object at all cannot be recognised.
template <typename T, typename Handle>
T* HandleObjectOf(Handle* handle) {
    return handle ? dynamic_cast<T*>(reinterpret_cast<CObject*>(handle)) : nullptr;
}
