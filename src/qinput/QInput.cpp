/*
 * Lists the attached game controllers through DirectInput and keeps the user's choices about them
 * in the registry. The CQInput constructor runs the enumeration, whose callback adds one adapter
 * for each device that opens and reports its capabilities. An adapter reads its reversed-axis flag
 * from a subkey named by its GUID when it is made, and writes it back on change. The selected
 * controller is held only in the registry, as a GUID that is looked up in the list at each
 * request. A registry root of 0 makes the adapters and the selection lookup skip the registry.
 */
#include "qinput/QInput.h"

#include "foundation/core/Languages.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/Guid.h"

#include <cstring>

const LangText kQInputNoDirectInput = {{
    u"The installed version of DirectX does not match the required version.",
    u"De ge\u00EFnstalleerde versie van DirectX komt niet overeen met de benodigde versie.",
    u"Die installierte Version von DirectX entspricht nicht der ben\u00F6tigten Version.",
    u"La version de DirectX install\u00E9 de correspond pas \u00E0 la version requise.",
    u"",
    u"La versione installata di DirectX non \u00E8 compatibile con la versione richiesta.",
    u"",
    u"",
}};

namespace {
const StrW kSelected(u"SelectedJoystick");
const StrW kReverse(u"ReverseXAxis");
} // namespace

CQInputAdapter::CQInputAdapter(CQInput* owner, const StrW& name, const GUID& guid)
    : name(name), guid(guid), owner(owner) {
    // Without a registry root keyPath stays empty and the axis is not reversed.
    if (owner->registryRoot != 0) {
        keyPath = owner->keyPath + StrW(u"\\") + GUIDToStr(guid);
        // Kept from an earlier session of the host.
        int32_t error = 0;
        uint32_t stored = RegValueReadDWord(owner->Root(), keyPath, kReverse, &error);
        // A read error counts as not reversed, and a stored value other than 0 counts as reversed.
        reverseXAxis = error == 0 && stored != 0;
    }
}

// The device is opened for this call alone and deleted afterwards. If it cannot be opened, no
// panel appears and the caller is not told.
void CQInputAdapter::ShowControlPanel(void* ownerWindow) {
    CDIDevice* device = CDIDevice::Create(owner->di, guid);
    if (!device)
        return;
    device->device->RunControlPanel(static_cast<D3DWindowTag*>(ownerWindow), 0);
    delete device;
}

void CQInputAdapter::SetReverseXAxis(bool reverse) {
    if (reverse == reverseXAxis)
        return;
    // The flag in memory changes first and the write error is dropped, so the new setting holds
    // for this object even if it could not be stored.
    reverseXAxis = reverse;
    if (owner->registryRoot != 0) {
        int32_t ignored = 0;
        RegValueWriteDWord(owner->Root(), keyPath, kReverse, reverse ? 1 : 0, &ignored);
    }
}

// errorText must not be null. A DirectInput failure does not throw: the object is still made, with
// an empty adapter list, and the text alone reports it.
CQInput::CQInput(void*, uint32_t registryRoot, const StrW& keyPath, bool keep, void* callback, void* context,
                 StrW* errorText)
    : keep(keep), callback(callback), context(context), keyPath(keyPath), registryRoot(registryRoot) {
    adapters.ownsItems = true;
    errorText->Clear();
    bool failed = false;
    di = new CDI(nullptr, &failed);
    if (failed) {
        *errorText = LangTextToStrCurrent(kQInputNoDirectInput);
        return;
    }
    errorText->Clear();
    // EnumDevices calls Enumerated before it returns, so the list is complete when the constructor
    // ends. The adapters made there read di, keyPath and registryRoot, which must be set by now. A
    // controller plugged in later is not added.
    di->input->EnumDevices(dinput::DI8DEVCLASS_GAMECTRL, &CQInput::Enumerated, this,
                           dinput::DIEDFL_ATTACHEDONLY);
}

CQInput::~CQInput() {
    delete di;
    adapters.Clear();
}

int32_t CQInput::Enumerated(const dinput::DIDEVICEINSTANCEW* instance, void* reference) {
    auto* self = static_cast<CQInput*>(reference);
    // The device is opened only to see that it works. Each path returns DIENUM_CONTINUE, so one
    // faulty device does not hide those after it.
    CDIDevice* device = CDIDevice::TryCreate(self->di, instance->guidInstance);
    if (!device)
        return dinput::DIENUM_CONTINUE;
    dinput::DIDEVCAPS caps{};
    // DirectInput requires the structure's size to be filled in before the call.
    caps.dwSize = sizeof caps;
    if (device->device->GetCapabilities(&caps) == dinput::DI_OK) {
        int32_t length = 0;
        // The name field holds 260 characters, and the bound stops the scan there if no terminator
        // is found.
        while (length < 260 && instance->tszInstanceName[length])
            ++length;
        CQInputAdapter* adapter = ObjectCreate<CQInputAdapter>(self, StrW(instance->tszInstanceName, length),
                                                               instance->guidInstance);
        if (adapter)
            self->adapters.Append(adapter);
    }
    delete device;
    return dinput::DIENUM_CONTINUE;
}

// The search runs from the end, so of two equal GUIDs the later index wins. A miss sets the index
// to -1.
bool CQInput::FindAdapter(const KvGUID* guid, int32_t* index) {
    for (int32_t i = adapters.count - 1; i >= 0; --i)
        if (std::memcmp(adapters[i]->GetGUID(), guid, sizeof(GUID)) == 0) {
            *index = i;
            return true;
        }
    *index = -1;
    return false;
}

// Returns null when the stored GUID matches no listed adapter, for example because the chosen
// controller is unplugged. The registry value is left alone, so the choice holds again once the
// controller is listed.
IQInputAdapter* CQInput::GetSelectedAdapter() {
    GUID selected{};
    if (registryRoot != 0)
        selected = RegValueReadGUID(Root(), keyPath, kSelected);
    int32_t index = -1;
    return FindAdapter(&selected, &index) ? adapters[index] : nullptr;
}

void CQInput::SetSelectedAdapter(IQInputAdapter* adapter, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    GUID guid{};
    // A null adapter leaves the GUID at zero, and that is what gets stored as the selection.
    if (adapter)
        guid = *adapter->GetGUID();
    HKEY key = RegKeyOpenForWrite(Root(), keyPath, error);
    if (!key)
        return;
    uint8_t bytes[16];
    GUIDToBytes(guid, bytes);
    RegValueSet(key, kSelected, 3 /* REG_BINARY */, bytes, 16, error);
}
