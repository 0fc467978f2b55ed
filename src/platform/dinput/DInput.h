// The engine's DirectInput-shaped game controller listing over the kernel's event devices: every
// /sys/class/input/event* whose device reports an X axis and a joystick, gamepad or extra button
// is a game controller, opened read-only at /dev/input/eventN. KORVANEL_INPUT_ROOT, read at each
// listing, is put in front of both paths. Calls pass the Direct3D layer's fault hook and call log
// ("IDirectInput8::CreateDevice").
#pragma once

#include "korvanel/foundation/Guid.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dinput {

struct DIDEVICEINSTANCEW {
    uint32_t dwSize;
    KvGUID guidInstance;
    KvGUID guidProduct;
    uint32_t dwDevType;
    char16_t tszInstanceName[260];
    char16_t tszProductName[260];
    KvGUID guidFFDriver;
    uint16_t wUsagePage;
    uint16_t wUsage;
};

struct DIDEVCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwDevType;
    uint32_t dwAxes;
    uint32_t dwButtons;
    uint32_t dwPOVs;
    uint32_t dwFFSamplePeriod;
    uint32_t dwFFMinTimeResolution;
    uint32_t dwFirmwareRevision;
    uint32_t dwHardwareRevision;
    uint32_t dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

inline constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;
inline constexpr uint32_t DI8DEVCLASS_ALL = 0;
inline constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
inline constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
inline constexpr int32_t DIENUM_STOP = 0;
inline constexpr int32_t DIENUM_CONTINUE = 1;
inline constexpr uint32_t DI8DEVTYPE_JOYSTICK = 0x14;
inline constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;
inline constexpr uint32_t DIDEVTYPE_HID = 0x10000;
inline constexpr uint32_t DIDC_ATTACHED = 0x1;
inline constexpr uint32_t DIDC_FORCEFEEDBACK = 0x100;

inline constexpr HRESULT DI_OK = 0;
inline constexpr HRESULT DI_NOTATTACHED = 1; // S_FALSE: the call did nothing
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = int32_t(0x8007047Eu);
inline constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = int32_t(0x80070481u);
inline constexpr HRESULT DIERR_INVALIDPARAM = int32_t(0x80070057u);
inline constexpr HRESULT DIERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr HRESULT DIERR_DEVICENOTREG = int32_t(0x80040154u);
inline constexpr HRESULT DIERR_NOINTERFACE = int32_t(0x80004002u);
inline constexpr HRESULT DIERR_NOAGGREGATION = int32_t(0x80040110u);
inline constexpr HRESULT DIERR_GENERIC = int32_t(0x80004005u);
inline constexpr HRESULT DIERR_ACCESSDENIED = int32_t(0x80070005u);
inline constexpr HRESULT DIERR_NOTFOUND = int32_t(0x80070002u);

extern const KvGUID IID_IDirectInput8W;

// A short English description of a result; "" for codes the layer never answers.
const char16_t* ErrorDescription(HRESULT result);

// One controller as the listing found it.
struct Controller {
    KvGUID guid;
    std::u16string name;
    std::string node; // the device file
    uint32_t bus = 0, vendor = 0, product = 0, version = 0;
    std::vector<uint64_t> abs, key, ff;
};
// The controllers under the current root, in event number order.
std::vector<Controller> ListControllers();
// Test hook: how often the controllers were listed.
uint64_t ControllerListings();

class IDirectInputDevice8W;
using EnumDevicesCallback = int32_t (*)(const DIDEVICEINSTANCEW* instance, void* reference);

class IDirectInput8W {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT EnumDevices(uint32_t deviceClass, EnumDevicesCallback callback, void* reference, uint32_t flags);
    HRESULT CreateDevice(const KvGUID& instance, IDirectInputDevice8W** out, void* outer);

private:
    friend HRESULT DirectInput8Create(void*, uint32_t, const KvGUID&, void**, void*);
    IDirectInput8W() = default;
    uint32_t refs = 1;
    const std::vector<Controller>* enumerating = nullptr; // the listing while EnumDevices calls back
};

class IDirectInputDevice8W {
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT GetCapabilities(DIDEVCAPS* caps);
    // There is no control panel here: S_FALSE.
    HRESULT RunControlPanel(D3DWindowTag* owner, uint32_t flags);

private:
    friend class IDirectInput8W;
    IDirectInputDevice8W() = default;
    ~IDirectInputDevice8W();
    uint32_t refs = 1;
    int fd = -1;
    Controller controller;
};

HRESULT DirectInput8Create(void* instance, uint32_t version, const KvGUID& iid, void** out, void* outer);

} // namespace dinput
