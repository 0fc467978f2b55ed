// Exports: the root with its adapters and heads, and the picked-face array.
#include "korvanel/Q3DLayer.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "platform/WindowServices.h"

#include <new>

namespace {

// Handles are the objects' CObject addresses, so a host may hand them to ObjectDelete. Null for null
// or a handle of another kind.
CQ3D* Root(KvQ3D* h) { return HandleObjectOf<CQ3D>(h); }
// Goes through CObject first, because the handle must be the address of that base, which is what
// HandleObjectOf takes; a direct reinterpret_cast could keep a different address. Null stays null.
KvQ3D* Handle(CQ3D* o) { return reinterpret_cast<KvQ3D*>(static_cast<CObject*>(o)); }
CQ3DAdapter* Adapter(KvQ3DAdapter* h) { return HandleObjectOf<CQ3DAdapter>(h); }
KvQ3DAdapter* Handle(CQ3DAdapter* o) { return reinterpret_cast<KvQ3DAdapter*>(static_cast<CObject*>(o)); }
// The const is dropped only for the lookup, so that const and plain head handles share one check.
CQ3DAdapterHead* Head(const KvQ3DAdapterHead* h) {
    return HandleObjectOf<CQ3DAdapterHead>(const_cast<KvQ3DAdapterHead*>(h));
}
KvQ3DAdapterHead* Handle(CQ3DAdapterHead* o) { return reinterpret_cast<KvQ3DAdapterHead*>(static_cast<CObject*>(o)); }
CQ3DPickedFaceArray* Picked(KvQ3DPickedFaceArray* h) { return HandleObjectOf<CQ3DPickedFaceArray>(h); }

} // namespace

// Makes the root and enumerates its adapters at once, so a host never sees a root that was not
// enumerated. The enumeration's text goes to errorText and does not decide the result: the root is
// returned whatever the text says.
KvQ3D* Q3DCreate(uint32_t registryRoot, const StrW* keyPath, int32_t minWidth, int32_t minHeight,
                 int32_t shaderModel, bool separateAlphaBlend, StrW* errorText) {
    // Out of memory answers null unless the heap's reaction raises its own exception first.
    CQ3D* root = nullptr;
    try {
        // A missing key path is passed on as an empty one.
        root = ObjectCreate<CQ3D>(registryRoot, keyPath ? *keyPath : StrW(), minWidth, minHeight, shaderModel,
                                  separateAlphaBlend);
        if (!root)
            return nullptr;
        StrW text = root->Enumerate();
        StrWPut(errorText, text);
    } catch (const std::bad_alloc&) {
        // Reached with a null root if the creation itself ran out of memory, where the delete does
        // nothing; if the enumeration did, the half-ready root is freed.
        delete root;
        return nullptr;
    } catch (...) {
        // Other exceptions pass on to the caller, but the root must go first, as no handle to it
        // was given out.
        delete root;
        throw;
    }
    return Handle(root);
}

int32_t Q3DGetAdapterCount(KvQ3D* root) {
    // Tests the converted object and not the raw handle, so a handle of another kind is turned
    // away like a null one. The exports below that take an object handle follow the same pattern.
    if (AnyNull(Root(root)))
        return 0;
    return Root(root)->GetAdapterCount();
}

KvQ3DAdapter* Q3DGetAdapter(KvQ3D* root, int32_t index) {
    if (AnyNull(Root(root)))
        return nullptr;
    CQ3D* r = Root(root);
    // The range is checked here, before GetAdapter is called: with 2 adapters, indices 0 and 1
    // answer a handle, while -1 and 2 answer null.
    return index >= 0 && index < r->GetAdapterCount() ? Handle(r->GetAdapter(index)) : nullptr;
}

int32_t Q3DGetSupportedAdapterCount(KvQ3D* root) {
    if (AnyNull(Root(root)))
        return 0;
    return Root(root)->GetSupportedAdapterCount();
}

// The index counts within the supported adapters only, so it is not interchangeable with the index
// of Q3DGetAdapter.
KvQ3DAdapter* Q3DGetSupportedAdapter(KvQ3D* root, int32_t index) {
    if (AnyNull(Root(root)))
        return nullptr;
    CQ3D* r = Root(root);
    return index >= 0 && index < r->GetSupportedAdapterCount() ? Handle(r->GetSupportedAdapter(index)) : nullptr;
}

void Q3DReadSettings(KvQ3D* root, KvQ3DAdapterHead** head, SDisplaySettings* settings,
                     const SDisplaySettings* defaults) {
    // The defaults are left out of the test and handed on as given, null included. On a rejected
    // call neither head nor settings is written.
    if (AnyNull(Root(root), head, settings))
        return;
    // ReadSettings deals in object pointers and the host in handles, so the choice is received
    // here and converted afterwards. If no head is chosen, the host gets null.
    CQ3DAdapterHead* chosen = nullptr;
    Root(root)->ReadSettings(&chosen, settings, defaults);
    *head = chosen ? Handle(chosen) : nullptr;
}

void Q3DWriteSettings(KvQ3D* root, const KvQ3DAdapterHead* head, const SDisplaySettings* settings, uint32_t* error) {
    // Stands in when the caller wants no error code, so the code below can write through the
    // pointer without testing it again.
    uint32_t errorOwn = 0;
    if (!error)
        error = &errorOwn;
    // A null head is refused like a null root or null settings, and reported as an invalid
    // parameter without reaching WriteSettings.
    if (AnyNull(Root(root), Head(head), settings)) {
        *error = kErrorInvalidParameter;
        return;
    }
    Root(root)->WriteSettings(head ? Head(head) : nullptr, settings, error);
}

// Unlike the other handles, this one is not a CObject address: it is reinterpreted directly,
// without a kind check, and must point to a real IQ3DWindowHost. Null is passed on as well.
void Q3DSetWindowHost(KvQ3DWindowHost* host) {
    platform::WindowHostSet(reinterpret_cast<IQ3DWindowHost*>(host));
}

// The text must be a record of the library's own string type before it is assigned to; otherwise
// the call does nothing and the host's variable keeps its content.
void Q3DAdapterGetName(KvQ3DAdapter* adapter, StrW* text) {
    if (AnyNull(Adapter(adapter)) || !StrWIsLibraryRecord(text))
        return;
    *text = *Adapter(adapter)->GetName();
}
int32_t Q3DAdapterGetReasonUnsupported(KvQ3DAdapter* adapter) {
    if (AnyNull(Adapter(adapter)))
        return 0;
    return Adapter(adapter)->GetReasonUnsupported();
}
int32_t Q3DAdapterGetShaderModel(KvQ3DAdapter* adapter) {
    if (AnyNull(Adapter(adapter)))
        return 0;
    return Adapter(adapter)->GetShaderModel();
}
int32_t Q3DAdapterGetDeviceType(KvQ3DAdapter* adapter) {
    if (AnyNull(Adapter(adapter)))
        return 0;
    return Adapter(adapter)->GetDeviceType();
}
// The 0 for a bad handle looks the same as an adapter without heads, so a host that must tell them
// apart has to check its handle itself.
int32_t Q3DAdapterGetHeadCount(KvQ3DAdapter* adapter) {
    if (AnyNull(Adapter(adapter)))
        return 0;
    return Adapter(adapter)->GetHeadCount();
}

KvQ3DAdapterHead* Q3DAdapterGetHead(KvQ3DAdapter* adapter, int32_t index) {
    if (AnyNull(Adapter(adapter)))
        return nullptr;
    CQ3DAdapter* a = Adapter(adapter);
    // An index outside the head list answers null instead of being passed on.
    return index >= 0 && index < a->GetHeadCount() ? Handle(a->GetHead(index)) : nullptr;
}

// The name is written by the head itself for the given language; a bad head or text leaves the
// text as it was.
void Q3DAdapterHeadGetName(KvQ3DAdapterHead* head, StrW* text, int32_t language) {
    if (AnyNull(Head(head)) || !StrWIsLibraryRecord(text))
        return;
    Head(head)->GetName(text, language);
}
uint32_t Q3DAdapterHeadGetVideoMemory(KvQ3DAdapterHead* head) {
    if (AnyNull(Head(head)))
        return 0;
    return Head(head)->GetVideoMemory();
}
uint32_t Q3DAdapterHeadGetLocalVideoMemory(KvQ3DAdapterHead* head) {
    if (AnyNull(Head(head)))
        return 0;
    return Head(head)->GetLocalVideoMemory();
}
uint32_t Q3DAdapterHeadGetNonLocalVideoMemory(KvQ3DAdapterHead* head) {
    if (AnyNull(Head(head)))
        return 0;
    return Head(head)->GetNonLocalVideoMemory();
}
uint32_t Q3DAdapterHeadGetTextureMemory(KvQ3DAdapterHead* head) {
    if (AnyNull(Head(head)))
        return 0;
    return Head(head)->GetTextureMemory();
}
int32_t Q3DAdapterHeadGetModeCount(KvQ3DAdapterHead* head) {
    if (AnyNull(Head(head)))
        return 0;
    return Head(head)->GetModeCount();
}

// Copies the mode out, so the host keeps no pointer into the head. On false, whether for a bad
// argument or an index out of range, the host's mode is untouched.
bool Q3DAdapterHeadGetMode(KvQ3DAdapterHead* head, int32_t index, SDisplayMode* mode) {
    if (AnyNull(Head(head), mode))
        return false;
    CQ3DAdapterHead* h = Head(head);
    if (index < 0 || index >= h->GetModeCount())
        return false;
    *mode = *h->GetMode(index);
    return true;
}

// The host's structure is handed to the head directly, with no copy in between; a bad handle
// leaves it unchanged.
void Q3DAdapterHeadFindClosestMode(KvQ3DAdapterHead* head, SDisplayMode* mode) {
    if (AnyNull(Head(head), mode))
        return;
    Head(head)->FindClosestMode(mode);
}

// Only running out of memory becomes a null handle; other exceptions reach the caller. The cast
// goes through CObject for the same reason as in the Handle helpers.
KvQ3DPickedFaceArray* Q3DPickedFaceArrayCreate() {
    try {
        CQ3DPickedFaceArray* array = ObjectCreate<CQ3DPickedFaceArray>();
        return reinterpret_cast<KvQ3DPickedFaceArray*>(static_cast<CObject*>(array));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Q3DPickedFaceArrayClear(KvQ3DPickedFaceArray* array) {
    if (AnyNull(Picked(array)))
        return;
    Picked(array)->Clear();
}
int32_t Q3DPickedFaceArrayGetCount(KvQ3DPickedFaceArray* array) {
    if (AnyNull(Picked(array)))
        return 0;
    return Picked(array)->GetCount();
}

// Answers the array's own pointer and not a copy, unlike Q3DAdapterHeadGetMode. An index outside 0
// to count - 1 gives null, so an empty array answers null for every index.
const SPickedFace* Q3DPickedFaceArrayGetFace(KvQ3DPickedFaceArray* array, int32_t index) {
    if (AnyNull(Picked(array)))
        return nullptr;
    CQ3DPickedFaceArray* a = Picked(array);
    return index >= 0 && index < a->GetCount() ? a->GetFace(index) : nullptr;
}

// The count is passed on as given; this layer checks only the handle.
void Q3DPickedFaceArraySetCount(KvQ3DPickedFaceArray* array, int32_t count) {
    if (AnyNull(Picked(array)))
        return;
    Picked(array)->SetCount(count);
}
