// The input object and its controllers as C++ hosts reach them:
//   IQInput* input = KvInterfaceOf<IQInput>(QInputCreate(...));
#pragma once

#include "korvanel/Input.h"
#include "korvanel/Object.hpp"

class IQInputAdapter : public CObject {
public:
    // The name the system gives the controller.
    virtual const StrW* GetName() = 0;
    // Stays the same while the controller stays on the same connector.
    virtual const KvGUID* GetGUID() = 0;
    virtual int32_t GetTag() = 0;
    // The first 32 bits of the GUID.
    virtual uint32_t GetID() = 0;
    virtual bool IsReverseXAxis() = 0;
    // Raises the engine's exception when the controller cannot be opened.
    virtual void ShowControlPanel(void* ownerWindow) = 0;
    // Written to the registry at once when the value changes; registry failures are ignored.
    virtual void SetReverseXAxis(bool reverse) = 0;
};

class IQInput : public CObject {
public:
    // Searches from the last controller; index -1 when none has the GUID.
    virtual bool FindAdapter(const KvGUID* guid, int32_t* index) = 0;
    // The controller whose GUID the registry holds; null when none or it is not attached.
    virtual IQInputAdapter* GetSelectedAdapter() = 0;
    // 0 .. GetAdapterCount() - 1, not checked.
    virtual IQInputAdapter* GetAdapter(int32_t index) = 0;
    virtual int32_t GetAdapterCount() = 0;
    // Null stores no selection; `error` gets the registry's error code or 0.
    virtual void SetSelectedAdapter(IQInputAdapter* adapter, int32_t* error) = 0;
};
