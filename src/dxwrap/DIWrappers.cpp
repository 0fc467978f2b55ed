/*
 * Opens DirectInput 8 and makes devices through it, holding each COM pointer in an object that
 * releases it on destruction; di->input is used unchecked, so the open must have succeeded before
 * a device is asked for.
 */
#include "dxwrap/DIWrappers.h"

#include "foundation/core/Exception.h"

CDI::CDI(void* instance, bool* failed) {
    void* made = nullptr;
    HRESULT hr = dinput::DirectInput8Create(instance, dinput::DIRECTINPUT_VERSION, dinput::IID_IDirectInput8W,
                                            &made, nullptr);
    input = hr == dinput::DI_OK ? static_cast<dinput::IDirectInput8W*>(made) : nullptr;
    *failed = hr != dinput::DI_OK;
}

CDI::~CDI() {
    if (input) {
        input->Release();
        input = nullptr;
    }
}

CDIDevice::CDIDevice(dinput::IDirectInput8W* input, const GUID& instance) {
    HRESULT hr = input->CreateDevice(instance, &device, nullptr);
    if (hr != dinput::DI_OK)
        throw CException(StrW(dinput::ErrorDescription(hr)) + StrW(u": IDirectInput8::CreateDevice()"));
}

CDIDevice::CDIDevice(dinput::IDirectInput8W* input, const GUID& instance, HRESULT* result) {
    *result = input->CreateDevice(instance, &device, nullptr);
}

CDIDevice::~CDIDevice() {
    if (device) {
        device->Release();
        device = nullptr;
    }
}

CDIDevice* CDIDevice::Create(CDI* di, const GUID& instance) {
    return ObjectCreate<CDIDevice>(di->input, instance);
}

CDIDevice* CDIDevice::TryCreate(CDI* di, const GUID& instance) {
    HRESULT result = dinput::DI_OK;
    CDIDevice* device = ObjectCreate<CDIDevice>(di->input, instance, &result);
    // This constructor reports failure without throwing, so a failed call still leaves an
    // allocated object; it is deleted here, and the destructor skips a null device.
    if (device && result != dinput::DI_OK) {
        delete device;
        return nullptr;
    }
    return device;
}
