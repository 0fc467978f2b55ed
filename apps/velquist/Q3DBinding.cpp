// The adapter list through the 3D layer's root.
#include "Q3DBinding.h"

#include "EngineText.h"

#include "korvanel/Q3DLayer.h"

#include <memory>
#include <new>

namespace velquist {

namespace {

// Creates a temporary 3D-layer root, copies what it reports about each adapter into plain records
// and releases the root on return. Adapter and head pointers are used only while the root is alive
// and are not deleted here. The returned list holds copied figures and names instead of those
// pointers.
constexpr uint32_t kCurrentUser = 0x80000001u;

// Lets unique_ptr release the root through the engine's own ObjectDelete; it is not called for a
// null root.
struct RootDeleter {
    void operator()(KvQ3D* root) const { ObjectDelete(reinterpret_cast<KvObject*>(root)); }
};

} // namespace

std::vector<SAdapterFacts> Q3DListAdapters() {
    const QString noKey;
    const StrW keyPath = Borrow(noKey);
    std::unique_ptr<KvQ3D, RootDeleter> root;
    {
        EngineString errorText; // released unread: the table says what is missing
        root.reset(Q3DCreate(kCurrentUser, &keyPath, 800, 600, 6, true, errorText.get()));
    }
    if (!root)
        throw std::bad_alloc();

    std::vector<SAdapterFacts> adapters;
    const int32_t count = Q3DGetAdapterCount(root.get());
    for (int32_t i = 0; i < count; ++i) {
        KvQ3DAdapter* adapter = Q3DGetAdapter(root.get(), i);
        // A null adapter is skipped, so the list can be shorter than count and its positions need
        // not match the engine's indices.
        if (adapter == nullptr)
            continue;
        SAdapterFacts facts;
        facts.reasonUnsupported = Q3DAdapterGetReasonUnsupported(adapter);
        facts.shaderModel = Q3DAdapterGetShaderModel(adapter);
        EngineString name;
        Q3DAdapterGetName(adapter, name.get());
        facts.name = name.text();
        const int32_t heads = Q3DAdapterGetHeadCount(adapter);
        for (int32_t h = 0; h < heads; ++h) {
            if (KvQ3DAdapterHead* head = Q3DAdapterGetHead(adapter, h))
                facts.headMemory.push_back(Q3DAdapterHeadGetLocalVideoMemory(head));
        }
        adapters.push_back(std::move(facts));
    }
    return adapters;
}

} // namespace velquist
