// The engine object behind a handle that a host passed, when it is of the kind the call expects.
#pragma once

#include "foundation/core/Object.h"

#include <type_traits>

// Handles are CObject addresses, so a host can pass one kind where another belongs (a file header
// where a manager or a boat is asked for). Such a handle gives null, as a null handle does, and the
// call refuses it instead of running on the wrong object. Only engine objects can be told apart;
// memory that is no engine object at all cannot be recognised. The same holds for the interfaces a
// host passes to the C++ operations: each derives from CObject alone and shares its address, so the
// pointer is read as a CObject before its kind is asked (a const one gives a const object).
template <typename T, typename Handle>
T* HandleObjectOf(Handle* handle) {
    using Object = std::conditional_t<std::is_const_v<Handle>, const CObject, CObject>;
    return handle ? dynamic_cast<T*>(reinterpret_cast<Object*>(handle)) : nullptr;
}

// True when the host passed a handle or an interface that is not of the kind: null is not another kind.
template <typename T, typename Handle>
bool IsOtherKind(Handle* handle) {
    return handle && !HandleObjectOf<std::add_const_t<T>>(static_cast<const Handle*>(handle));
}
