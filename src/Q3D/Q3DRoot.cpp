// The root of the 3D layer: adapter enumeration, display-mode lists, the verdict explanation, the
// display settings in the registry and the head under a window.
#include "Q3D/Q3DRoot.h"

#include "Q3D/FormatDesc.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTexts.h"

#include "dxwrap/DXEnumText.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/text/TextHelpers.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Adapters.h"

#include <cstring>

namespace {

bool Ok(HRESULT result) { return !D3DFailed(result); }

// Alpha is left out of the sum: R5G6B5 gives 5 + 6 + 5 = 16, X1R5G5B5 gives 15.
uint32_t ColourBits(int32_t format) {
    SFormatDesc description;
    Q3DGetFormatDesc(&description, format);
    return uint32_t(description.r) + description.g + description.b;
}

// Width, then height, then the colour bits of the format.
int32_t CompareModes(const SDisplayMode& a, const SDisplayMode& b) {
    if (a.width != b.width)
        return a.width < b.width ? -1 : 1;
    if (a.height != b.height)
        return a.height < b.height ? -1 : 1;
    const uint32_t ba = ColourBits(a.format), bb = ColourBits(b.format);
    // Zero does not mean the same mode: two formats with equal colour bits also end here.
    return ba < bb ? -1 : ba > bb ? 1 : 0;
}

// Quicksort around the middle element, as the engine's lists sort: modes that compare equal (two
// formats of 24 colour bits) keep the order this scheme gives them.
void SortModes(SDisplayMode* modes, int32_t left, int32_t right) {
    // The loop takes the right part itself and recurses only into the left one. Widths 1024, 800,
    // 640: the pivot is 800, the outer two are swapped, the middle one is swapped with itself, i
    // ends at 2 and j at 0, and nothing is left to sort.
    while (left < right) {
        int32_t i = left, j = right;
        // A copy, not a reference, because the swaps below may move the middle element.
        const SDisplayMode pivot = modes[(left + right) / 2];
        do {
            // Both scans stop at a mode equal to the pivot, which keeps them inside the range
            // without a bounds check.
            while (CompareModes(modes[i], pivot) < 0)
                ++i;
            while (CompareModes(modes[j], pivot) > 0)
                --j;
            if (i <= j) {
                const SDisplayMode swap = modes[i];
                modes[i] = modes[j];
                modes[j] = swap;
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            SortModes(modes, left, j);
        left = i;
    }
}

HKEY RootKey(uint32_t root) { return reinterpret_cast<HKEY>(uintptr_t(root)); }

// Computed in 64 bits, since the product of two 32-bit extents can exceed 32 bits. The squares 0
// to 100 and 50 to 150 on both axes share 50 * 50 = 2500.
int64_t IntersectionArea(const RECT& a, const RECT& b) {
    const int64_t left = a.left > b.left ? a.left : b.left;
    const int64_t right = a.right < b.right ? a.right : b.right;
    const int64_t top = a.top > b.top ? a.top : b.top;
    const int64_t bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    // Without this test two rectangles apart on both axes would multiply two negative extents into
    // a positive area.
    if (right <= left || bottom <= top)
        return 0;
    return (right - left) * (bottom - top);
}

StrW ReasonText(int32_t reason, int32_t shaderModel, Language language) {
    switch (reason) {
    case kAdapterShaderVersions: {
        StrW text(LangTextChars(kQ3DTextNoSupportFor, language));
        const LangText* requirement = Q3DRequirementText(shaderModel);
        // The text has one place for the required shader model. If a translation lacks the
        // placeholder, it is returned unchanged.
        const int32_t at = text.Find(StrW(u"%s"));
        // The part before the placeholder, the requirement, then the rest from at + 2, which skips
        // both characters of the placeholder. A null requirement inserts nothing.
        if (at >= 0)
            text = text.Left(at) + StrW(requirement ? LangTextChars(*requirement, language) : u"") +
                   text.Mid(at + 2, text.length - at - 2);
        return text;
    }
    case kAdapterNoWindowedMode: return StrW(LangTextChars(kQ3DTextNoWindowed, language));
    case kAdapterNoFullscreenMode: return StrW(LangTextChars(kQ3DTextNoFullscreen, language));
    case kAdapterNoSeparateAlphaBlend: return StrW(LangTextChars(kQ3DTextNoSeparateAlpha, language));
    default: return StrW();
    }
}

} // namespace

CQ3D::CQ3D(uint32_t registryRoot, const StrW& keyPath, int32_t minWidth, int32_t minHeight, int32_t shaderModel,
           bool separateAlphaBlend)
    : minHeight(minHeight), keyPath(PathRemoveBackslash(keyPath)), registryRoot(registryRoot),
      separateAlphaBlend(separateAlphaBlend), shaderModel(shaderModel), minWidth(minWidth) {
    // This list frees the adapters; supportedAdapters holds some of the same pointers and must not
    // free them too.
    adapters.ownsItems = true;
}

CQ3D::~CQ3D() {
    // The borrowed pointers go first, then the adapters, and Direct3D last because the adapters
    // were built with it.
    supportedAdapters.Clear();
    adapters.Clear();
    // direct3D is null if Enumerate never ran, and its d3d is null if Direct3DCreate9 failed.
    if (direct3D && direct3D->d3d)
        direct3D->d3d->Release();
    delete direct3D;
}

// Call it once per object: it sets direct3D without releasing an earlier one and appends to both
// lists.
StrW CQ3D::Enumerate() {
    direct3D = new SDirect3D;
    direct3D->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // Returns its own text, because GetErrorMsg would see an empty adapter list and report a
    // missing adapter instead.
    if (!direct3D->d3d)
        return LangTextToStrCurrent(kQ3DTextNoDirectX);
    // Counts down in a signed 64-bit value, so that zero adapters start the loop at -1 and it ends
    // cleanly after ordinal 0.
    for (int64_t ordinal = int64_t(direct3D->d3d->GetAdapterCount()) - 1; ordinal >= 0; --ordinal)
        EnumerateOrdinal(uint32_t(ordinal));
    // The verdicts are read only after the last ordinal, when each adapter has received all its
    // heads.
    for (int32_t i = 0; i < adapters.count; ++i)
        if (adapters.items[i]->reasonUnsupported == kAdapterSupported)
            supportedAdapters.Append(adapters.items[i]);
    return GetErrorMsg();
}

void CQ3D::BuildModeList(uint32_t ordinal, CItemArray<SDisplayMode>& modes) const {
    IDirect3D9* d3d = direct3D->d3d;
    for (D3DFORMAT format : kQ3DDisplayFormats) {
        const uint32_t count = d3d->GetAdapterModeCount(ordinal, format);
        for (uint32_t m = 0; m < count; ++m) {
            D3DDISPLAYMODE mode{};
            if (!Ok(d3d->EnumAdapterModes(ordinal, format, m, &mode)))
                continue;
            // A minimum of zero or less switches the check off; the second condition also cancels
            // the huge unsigned value a negative minimum would become.
            if (mode.Width < uint32_t(minWidth) && minWidth > 0)
                continue;
            if (mode.Height < uint32_t(minHeight) && minHeight > 0)
                continue;
            // Direct3D lists a mode once per refresh rate. The rate is not kept, so the same size
            // and format would otherwise appear several times.
            bool known = false;
            for (int32_t k = 0; k < modes.count && !known; ++k)
                known = modes.data[k].width == mode.Width && modes.data[k].height == mode.Height &&
                        modes.data[k].format == int32_t(mode.Format);
            if (!known)
                modes.Add({mode.Width, mode.Height, int32_t(mode.Format)});
        }
    }
    // Sorted once at the end, since the modes arrive format by format and not by size.
    if (modes.count > 1)
        SortModes(modes.data, 0, modes.count - 1);
}

void CQ3D::EnumerateOrdinal(uint32_t ordinal) {
    IDirect3D9* d3d = direct3D->d3d;
    CItemArray<SDisplayMode> modes;
    BuildModeList(ordinal, modes);
    D3DADAPTER_IDENTIFIER9 identifier;
    std::memset(&identifier, 0, sizeof identifier);
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof caps);
    d3d->GetAdapterIdentifier(ordinal, 0, &identifier);
    // An ordinal without hardware device capabilities yields neither an adapter nor a head.
    if (!Ok(d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &caps)))
        return;
    // Forces a terminator into both fixed buffers before strlen runs over them. If
    // GetAdapterIdentifier failed, the zeroed structure gives empty names.
    identifier.Description[sizeof identifier.Description - 1] = 0;
    identifier.DeviceName[sizeof identifier.DeviceName - 1] = 0;

    // Ordinals with the same master belong to one card, so they become heads of one adapter. The
    // first ordinal seen of a group creates the adapter, and the later ones only add a head.
    CQ3DAdapter* adapter = nullptr;
    for (int32_t i = adapters.count - 1; i >= 0 && !adapter; --i) {
        CQ3DAdapter* a = adapters.items[i];
        if (a->caps.MasterAdapterOrdinal == caps.MasterAdapterOrdinal && a->deviceType == D3DDEVTYPE_HAL)
            adapter = a;
    }
    if (adapter) {
        // Direct3D reports the group size on the master and 0 on the other ordinals. Counting
        // down, a card with two heads may report 0 first and 2 afterwards, so the larger value is
        // kept.
        if (caps.NumberOfAdaptersInGroup > adapter->caps.NumberOfAdaptersInGroup)
            adapter->caps.NumberOfAdaptersInGroup = caps.NumberOfAdaptersInGroup;
    } else {
        const char* description = identifier.Description;
        adapter = new CQ3DAdapter(direct3D, D3DDEVTYPE_HAL, this,
                                  StrW(description, int32_t(std::strlen(description)), 1252), caps);
        // Until Append succeeds nothing else owns the adapter, so a failure has to delete it here.
        try {
            adapters.Append(adapter);
        } catch (...) {
            delete adapter;
            throw;
        }
    }
    const char* deviceName = identifier.DeviceName;
    CQ3DAdapterHead* head = new CQ3DAdapterHead(adapter, ordinal, StrW(deviceName, int32_t(std::strlen(deviceName)), 1252),
                                                caps.AdapterOrdinalInGroup, modes);
    // As with the adapter above, the head belongs to this function until AddHead has taken it.
    try {
        adapter->AddHead(head);
    } catch (...) {
        delete head;
        throw;
    }
}

// Empty when an adapter is usable, one sentence when there is none at all, otherwise a list with
// the reason for each adapter.
StrW Q3DErrorMsg(const CQ3D& root, Language language) {
    if (root.supportedAdapters.count > 0)
        return StrW();
    if (root.adapters.count == 0)
        return StrW(LangTextChars(kQ3DTextNoAdapter, language));
    StrW text(LangTextChars(kQ3DTextNoneSuitable, language));
    text += u"\r\n";
    text += LangTextChars(kQ3DTextListHeader, language);
    text += u"\r\n";
    // No adapter is supported at this point, so every one of them is listed. The line break before
    // each name also leaves a blank line under the header.
    for (int32_t i = 0; i < root.adapters.count; ++i) {
        const CQ3DAdapter* adapter = root.adapters.items[i];
        text += u"\r\n";
        text += adapter->name;
        text += u"  -  ";
        text += ReasonText(adapter->reasonUnsupported, root.shaderModel, language);
    }
    return text;
}

StrW CQ3D::GetErrorMsg() const { return Q3DErrorMsg(*this, GetCurrentLanguage()); }

StrW* CQ3D::GetErrorMsg(StrW* text) const {
    *text = GetErrorMsg();
    return text;
}

CQ3DDevice* CQ3D::CreateDevice(IQ3DAdapterHead* head, HWND focusWindow, const SDisplaySettings* settings,
                               const SWindowDesc* windows, int32_t windowCount, const StrW* effectCacheFolder) {
    // The cast is unchecked, so the head must be a CQ3DAdapterHead, such as one from this root's
    // adapters. A null cache folder becomes an empty string.
    return ObjectCreate<CQ3DDevice>(direct3D, this, static_cast<CQ3DAdapterHead*>(head), focusWindow, settings,
                                    windows, windowCount, effectCacheFolder ? *effectCacheFolder : StrW());
}

void CQ3D::DeleteDevice(IQ3DDevice* device) { delete device; }

CQ3DAdapterHead* CQ3D::FindHeadForRect(bool preferReference, const RECT& rect) const {
    CQ3DAdapterHead* hardware = nullptr;
    CQ3DAdapterHead* reference = nullptr;
    // Starting at -1 lets a head with no overlap at all still be chosen, so a window outside every
    // monitor gets a head too.
    int64_t hardwareArea = -1, referenceArea = -1;
    // Both loops run backwards and accept equal areas, so ties go to the earliest adapter and
    // head. With heads 0 and 1 both at area 0, head 1 is taken first and head 0 then replaces it.
    for (int32_t a = supportedAdapters.count - 1; a >= 0; --a) {
        const CQ3DAdapter* adapter = supportedAdapters.items[a];
        for (int32_t h = adapter->heads.count - 1; h >= 0; --h) {
            CQ3DAdapterHead* head = adapter->heads.items[h];
            const int64_t area = IntersectionArea(head->GetMonitorRect(), rect);
            if (adapter->deviceType == D3DDEVTYPE_REF) {
                if (area >= referenceArea) {
                    reference = head;
                    referenceArea = area;
                }
            } else if (area >= hardwareArea) {
                hardware = head;
                hardwareArea = area;
            }
        }
    }
    if (preferReference && reference)
        return reference;
    // A reference head still serves when there is no hardware head, even if the caller did not
    // prefer it.
    return hardware ? hardware : reference;
}

CQ3DAdapterHead* CQ3D::FindHeadForWindow(bool preferReference, HWND window) const {
    RECT rect;
    platform::WindowGetScreenRect(window, &rect);
    return FindHeadForRect(preferReference, rect);
}

// The outputs are filled with the defaults and a null head first, so each early exit leaves them
// defined.
void CQ3D::ReadSettings(IQ3DAdapterHead** head, SDisplaySettings* settings,
                        const SDisplaySettings* defaults) const {
    *settings = *defaults;
    *head = nullptr;
    if (registryRoot != 0) {
        const HKEY root = RootKey(registryRoot);
        const StrW name = RegValueReadStrDef(root, keyPath, StrW(u"Adapter"), StrW());
        const D3DDEVTYPE type = StrToD3DDevType(RegValueReadStrDef(root, keyPath, StrW(u"DeviceType"), StrW()));
        for (int32_t i = supportedAdapters.count - 1; i >= 0; --i) {
            const CQ3DAdapter* adapter = supportedAdapters.items[i];
            // Name and device type must both match. Of several adapters with the same name, the
            // last in the list wins, as the search runs backwards.
            if (adapter->deviceType != type || !adapter->name.Equals(name))
                continue;
            // Read as unsigned, so one comparison catches negative values too: a stored -1 becomes
            // 4294967295 and falls back to head 0.
            uint32_t index = uint32_t(RegValueReadIntDef(root, keyPath, StrW(u"HeadIndex"), 0));
            if (index >= uint32_t(adapter->heads.count))
                index = 0;
            *head = adapter->heads.items[index];
            break;
        }
        settings->fullscreenWidth =
            RegValueReadIntDef(root, keyPath, StrW(u"FullscreenWidth"), defaults->fullscreenWidth);
        settings->fullscreenHeight =
            RegValueReadIntDef(root, keyPath, StrW(u"FullscreenHeight"), defaults->fullscreenHeight);
        StrW format;
        int32_t error = 0;
        // The format is stored as text. If the value cannot be read, the default copied at the
        // start stays.
        if (RegValueReadStr(root, keyPath, StrW(u"FullscreenFormat"), format, &error))
            settings->fullscreenFormat =
                StrToD3DFormat(format, D3DFORMAT(defaults->fullscreenFormat));
        settings->textureReduction =
            RegValueReadIntDef(root, keyPath, StrW(u"TextureReduction"), defaults->textureReduction);
        settings->vsync = RegValueReadBoolDef(root, keyPath, StrW(u"VSync"), defaults->vsync);
        settings->windowed = RegValueReadBoolDef(root, keyPath, StrW(u"Windowed"), defaults->windowed);
    }
    // Reached without a registry root or when the stored adapter is no longer supported. The first
    // hardware adapter is preferred, then the first of whatever type.
    if (!*head) {
        const CQ3DAdapter* chosen = nullptr;
        for (int32_t i = 0; i < supportedAdapters.count && !chosen; ++i)
            if (supportedAdapters.items[i]->deviceType == D3DDEVTYPE_HAL)
                chosen = supportedAdapters.items[i];
        if (!chosen && supportedAdapters.count > 0)
            chosen = supportedAdapters.items[0];
        // Without a head there is no mode list to match against, so the settings stay as they are.
        if (!chosen || chosen->heads.count == 0)
            return;
        *head = chosen->heads.items[0];
    }
    // The stored mode may come from another monitor or be edited by hand, so it is replaced by the
    // closest one this head offers.
    SDisplayMode mode = {uint32_t(settings->fullscreenWidth), uint32_t(settings->fullscreenHeight),
                         settings->fullscreenFormat};
    (*head)->FindClosestMode(&mode);
    settings->fullscreenWidth = int32_t(mode.width);
    settings->fullscreenHeight = int32_t(mode.height);
    settings->fullscreenFormat = mode.format;
}

void CQ3D::WriteSettings(const IQ3DAdapterHead* chosen, const SDisplaySettings* settings,
                         uint32_t* error) const {
    // Takes the code when the caller passes no error pointer, so the lines below can write through
    // it unconditionally.
    uint32_t errorOwn = 0;
    if (!error)
        error = &errorOwn;
    const auto* head = static_cast<const CQ3DAdapterHead*>(chosen);
    *error = 0;
    const HKEY root = RootKey(registryRoot);
    int32_t code = 0;
    // The key is opened anew for each value. A failed open and a failed write both return false,
    // with the reason left in code.
    auto writeStr = [&](const char16_t* name, const StrW& value) {
        HKEY key = RegKeyOpenForWrite(root, keyPath, &code);
        return key && RegValueWriteStrOpen(key, StrW(name), value, &code);
    };
    auto writeDWord = [&](const char16_t* name, uint32_t value) {
        HKEY key = RegKeyOpenForWrite(root, keyPath, &code);
        return key && RegValueWriteDWordOpen(key, StrW(name), value, &code);
    };
    // The && chain fixes the order and stops at the first failure; values written before it stay
    // in the registry. A null head is stored as an empty name, the hardware type and index 0.
    const bool written =
        writeStr(u"Adapter", head ? head->adapter->name : StrW()) &&
        writeStr(u"DeviceType", StrW(D3DDevTypeToStr(head ? head->adapter->deviceType : D3DDEVTYPE_HAL))) &&
        writeDWord(u"HeadIndex", head ? head->indexInGroup : 0) &&
        writeDWord(u"FullscreenWidth", uint32_t(settings->fullscreenWidth)) &&
        writeDWord(u"FullscreenHeight", uint32_t(settings->fullscreenHeight)) &&
        writeStr(u"FullscreenFormat", StrW(D3DFormatToStr(settings->fullscreenFormat))) &&
        writeDWord(u"TextureReduction", uint32_t(settings->textureReduction)) &&
        writeDWord(u"VSync", settings->vsync ? 1 : 0) && writeDWord(u"Windowed", settings->windowed ? 1 : 0);
    if (!written)
        *error = uint32_t(code);
}
