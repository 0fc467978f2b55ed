// The game controllers attached when the object was made, the selection and each controller's
// reversed X axis in the host's registry key.
#pragma once

#include "dxwrap/DIWrappers.h"
#include "foundation/containers/PtrList.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/text/StrW.h"
#include "korvanel/Input.hpp"

class CQInput;

class CQInputAdapter : public IQInputAdapter {
public:
    CQInputAdapter(CQInput* owner, const StrW& name, const GUID& guid);
    ~CQInputAdapter() override = default;

    const StrW* GetName() override { return &name; }
    const KvGUID* GetGUID() override { return &guid; }
    int32_t GetTag() override { return tag; }
    uint32_t GetID() override { return guid.data1; }
    bool IsReverseXAxis() override { return reverseXAxis; }
    void ShowControlPanel(void* ownerWindow) override;
    void SetReverseXAxis(bool reverse) override;

    int32_t kind = 0;
    StrW name;
    GUID guid;
    int32_t tag = 0;
    StrW keyPath;
    bool reverseXAxis = false;
    CQInput* owner;
};

class CQInput : public IQInput {
public:
    // `errorText` gets "" or the text of a failed DirectInput.
    CQInput(void* instance, uint32_t registryRoot, const StrW& keyPath, bool keep, void* callback,
            void* context, StrW* errorText);
    ~CQInput() override;

    bool FindAdapter(const KvGUID* guid, int32_t* index) override;
    IQInputAdapter* GetSelectedAdapter() override;
    IQInputAdapter* GetAdapter(int32_t index) override { return adapters[index]; }
    int32_t GetAdapterCount() override { return adapters.count; }
    void SetSelectedAdapter(IQInputAdapter* adapter, int32_t* error) override;

    HKEY Root() const { return reinterpret_cast<HKEY>(uintptr_t(registryRoot)); }

    CDI* di = nullptr;
    bool keep;
    CPtrList<CQInputAdapter> adapters;
    void* callback;
    void* context;
    StrW keyPath;
    uint32_t registryRoot;

private:
    static int32_t Enumerated(const dinput::DIDEVICEINSTANCEW* instance, void* reference);
};

// The text of a failed DirectInput in every language (tests).
extern const LangText kQInputNoDirectInput;
