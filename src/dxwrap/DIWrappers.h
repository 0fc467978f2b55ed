// Owners of the input layer's DirectInput object and of one device made from it.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/Guid.h"
#include "platform/dinput/DInput.h"

class CDI : public CObject {
public:
    // Never raises: `failed` tells whether the object could be had.
    CDI(void* instance, bool* failed);
    ~CDI() override;

    dinput::IDirectInput8W* input = nullptr;
};

class CDIDevice : public CObject {
public:
    // Raises CException with the failure's description and ": IDirectInput8::CreateDevice()".
    CDIDevice(dinput::IDirectInput8W* input, const GUID& instance);
    // Hands the result back instead.
    CDIDevice(dinput::IDirectInput8W* input, const GUID& instance, HRESULT* result);
    ~CDIDevice() override;

    // Null only when the heap has no room.
    static CDIDevice* Create(CDI* di, const GUID& instance);
    // Null also when the device cannot be created.
    static CDIDevice* TryCreate(CDI* di, const GUID& instance);

    dinput::IDirectInputDevice8W* device = nullptr;
};
