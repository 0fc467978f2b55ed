#include "dxwrap/DIWrappers.h"

#include "foundation/core/Exception.h"

using namespace dinput;

CDI::CDI(void* instance, bool* failed) {
    void* made = nullptr;
    HRESULT hr = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W, &made, nullptr);
    input = hr == DI_OK ? static_cast<IDirectInput8W*>(made) : nullptr;
    *failed = hr != DI_OK;
}

CDI::~CDI() {
    if (input) {
        input->Release();
        input = nullptr;
    }
}

CDIDevice::CDIDevice(IDirectInput8W* input, const GUID& instance) {
    HRESULT hr = input->CreateDevice(instance, &device, nullptr);
    if (hr != DI_OK)
        throw CException(StrW(ErrorDescription(hr)) + StrW(u": IDirectInput8::CreateDevice()"));
}

CDIDevice::CDIDevice(IDirectInput8W* input, const GUID& instance, HRESULT* result) {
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
    HRESULT result = DI_OK;
    CDIDevice* device = ObjectCreate<CDIDevice>(di->input, instance, &result);
    if (device && result != DI_OK) {
        delete device;
        return nullptr;
    }
    return device;
}
