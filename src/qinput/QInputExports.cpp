// The input layer's export.
#include "korvanel/Input.h"

#include "qinput/QInput.h"

#include <new>

namespace {
// The handle is the address of the CObject base, so the cast goes through that type before the
// pointer is reinterpreted.
KvQInput* Handle(CQInput* o) {
    return reinterpret_cast<KvQInput*>(static_cast<CObject*>(o));
}
} // namespace

KvQInput* QInputCreate(void* instance, uint32_t registryRoot, const StrW* keyPath, bool keep, void* callback,
                       void* context, StrW* errorText) {
    StrW ignored;
    // The constructor writes to its error text unconditionally; a local string takes the text when
    // the caller's is not usable.
    StrW* text = StrWIsLibraryRecord(errorText) ? errorText : &ignored;
    try {
        // A DirectInput failure still yields a handle, with the message in the text.
        CQInput* input = ObjectCreate<CQInput>(instance, registryRoot, keyPath ? *keyPath : StrW(), keep,
                                               callback, context, text);
        return input ? Handle(input) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
