// Reference counting shared by the objects of the layer (the software device's and D3DX's own).
#pragma once

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Raw.h"

#include <cstdint>

namespace d3d9 {

// Reference counting of every object. A sub-object (a texture level, a back buffer) has a container
// and shares its count, as callers expect; `borrowed` counts the references handed out through it so
// that a reset can refuse while callers still hold a device-owned surface.
template <class Interface>
class RefCounted : public Interface {
public:
    HRESULT QueryInterface(const D3DGUID& iid, void** object) override {
        if (!object)
            return D3DERR_INVALIDCALL;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknownD3D*>(this);
            AddRef();
            return D3D_OK;
        }
        if (iid == IID_ID3D9Raw) {
            if (auto* raw = dynamic_cast<ID3D9Raw*>(this)) {
                *object = raw;
                AddRef();
                return D3D_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE_RESULT;
    }
    uint32_t AddRef() override {
        if (container) {
            ++borrowed;
            return container->AddRef();
        }
        return ++refs;
    }
    uint32_t Release() override {
        if (container) {
            if (borrowed > 0)
                --borrowed;
            return container->Release();
        }
        uint32_t left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~RefCounted() = default;

    IUnknownD3D* container = nullptr;
    uint32_t refs = 1;
    uint32_t borrowed = 0;
};

} // namespace d3d9
