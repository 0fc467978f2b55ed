// Names and texts of the Direct3D 9 enumeration values.
#include "dxwrap/DXEnumText.h"

#include "foundation/text/NumberText.h"

#include <iterator>

namespace {

struct FormatName {
    D3DFORMAT format;
    const char16_t* name;
};

// Both directions of the format conversion scan this one table, so a new row serves both. The
// names are literals, and the pointers handed out stay valid for the whole run.
constexpr FormatName kFormatNames[] = {
    {D3DFMT_UNKNOWN, u"UNKNOWN"},
    {D3DFMT_R8G8B8, u"R8G8B8"},
    {D3DFMT_A8R8G8B8, u"A8R8G8B8"},
    {D3DFMT_X8R8G8B8, u"X8R8G8B8"},
    {D3DFMT_R5G6B5, u"R5G6B5"},
    {D3DFMT_X1R5G5B5, u"X1R5G5B5"},
    {D3DFMT_A1R5G5B5, u"A1R5G5B5"},
    {D3DFMT_A4R4G4B4, u"A4R4G4B4"},
    {D3DFMT_R3G3B2, u"R3G3B2"},
    {D3DFMT_A8, u"A8"},
    {D3DFMT_A8R3G3B2, u"A8R3G3B2"},
    {D3DFMT_X4R4G4B4, u"X4R4G4B4"},
    {D3DFMT_A2B10G10R10, u"A2B10G10R10"},
    {D3DFMT_A8B8G8R8, u"A8B8G8R8"},
    {D3DFMT_X8B8G8R8, u"X8B8G8R8"},
    {D3DFMT_G16R16, u"G16R16"},
    {D3DFMT_A2R10G10B10, u"A2R10G10B10"},
    {D3DFMT_A16B16G16R16, u"A16B16G16R16"},
    {D3DFMT_A8P8, u"A8P8"},
    {D3DFMT_P8, u"P8"},
    {D3DFMT_L8, u"L8"},
    {D3DFMT_A8L8, u"A8L8"},
    {D3DFMT_A4L4, u"A4L4"},
    {D3DFMT_V8U8, u"V8U8"},
    {D3DFMT_L6V5U5, u"L6V5U5"},
    {D3DFMT_X8L8V8U8, u"X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, u"Q8W8V8U8"},
    {D3DFMT_V16U16, u"V16U16"},
    {D3DFMT_A2W10V10U10, u"A2W10V10U10"},
    {D3DFMT_UYVY, u"UYVY"},
    {D3DFMT_R8G8_B8G8, u"R8G8_B8G8"},
    {D3DFMT_YUY2, u"YUY2"},
    {D3DFMT_G8R8_G8B8, u"G8R8_G8B8"},
    {D3DFMT_DXT1, u"DXT1"},
    {D3DFMT_DXT2, u"DXT2"},
    {D3DFMT_DXT3, u"DXT3"},
    {D3DFMT_DXT4, u"DXT4"},
    {D3DFMT_DXT5, u"DXT5"},
    {D3DFMT_D16_LOCKABLE, u"D16_LOCKABLE"},
    {D3DFMT_D32, u"D32"},
    {D3DFMT_D15S1, u"D15S1"},
    {D3DFMT_D24S8, u"D24S8"},
    {D3DFMT_D24X8, u"D24X8"},
    {D3DFMT_D24X4S4, u"D24X4S4"},
    {D3DFMT_D16, u"D16"},
    {D3DFMT_L16, u"L16"},
    {D3DFMT_D32F_LOCKABLE, u"D32F_LOCKABLE"},
    {D3DFMT_D24FS8, u"D24FS8"},
    {D3DFMT_D32_LOCKABLE, u"D3DFMT_D32_LOCKABLE"},
    {D3DFMT_S8_LOCKABLE, u"D3DFMT_S8_LOCKABLE"},
    {D3DFMT_VERTEXDATA, u"VERTEXDATA"},
    {D3DFMT_INDEX16, u"INDEX16"},
    {D3DFMT_INDEX32, u"INDEX32"},
    {D3DFMT_Q16W16V16U16, u"Q16W16V16U16"},
    {D3DFMT_MULTI2_ARGB8, u"MULTI2_ARGB8"},
    {D3DFMT_R16F, u"R16F"},
    {D3DFMT_G16R16F, u"G16R16F"},
    {D3DFMT_A16B16G16R16F, u"A16B16G16R16F"},
    {D3DFMT_R32F, u"R32F"},
    {D3DFMT_G32R32F, u"G32R32F"},
    {D3DFMT_A32B32G32R32F, u"A32B32G32R32F"},
    {D3DFMT_CxV8U8, u"CxV8U8"},
    {D3DFMT_A1, u"A1"},
    {D3DFMT_BINARYBUFFER, u"BINARYBUFFER"},
};

// Folds only ASCII letters, whatever the locale: 'A' (65) becomes 'a' (97), and other characters
// pass unchanged.
char16_t FoldAZ(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool EqualsIgnoringCase(const StrW& a, const char16_t* b) {
    int32_t i = 0;
    for (; i < a.length && b[i]; ++i)
        if (FoldAZ(a.chars[i]) != FoldAZ(b[i]))
            return false;
    // Both texts must end together; "D24" against "D24S8" leaves the loop at index 3 with 'S'
    // still to come, and so does not match.
    return i == a.length && !b[i];
}

// Language order: English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
constexpr LangText kMultisampleNone = {{u"None", u"Geen", u"Kein", u"Aucun", u"", u"Nessuno", u"", u""}};
constexpr LangText kMultisampleNonMaskable = {
    {u"Non-maskable", u"Non-maskable", u"Non-maskable", u"Non masquable", u"", u"Non mascherabile", u"", u""}};
constexpr LangText kMultisampleSamples = {
    {u"samples", u"metingen", u"Vermessungen", u"exemples", u"", u"campioni", u"", u""}};

constexpr const char16_t* kSampleCounts[] = {u"2 ", u"3 ", u"4 ", u"5 ", u"6 ", u"7 ", u"8 ", u"9 ",
                                             u"10 ", u"11 ", u"12 ", u"13 ", u"14 ", u"15 ", u"16 "};
// MultisampleTypeToStr indexes with type - 2 for types 2 to 16, which needs exactly 15 entries.
static_assert(std::size(kSampleCounts) == 15);

// Windows BOOL values count as true for anything but 0, not just for 1.
const char16_t* TrueFalse(int32_t value) { return value ? u"true" : u"false"; }

} // namespace

// The parameter is a plain integer, so values outside the table can be passed; they give an empty
// text, while D3DFMT_UNKNOWN has a name of its own.
const char16_t* D3DFormatToStr(int32_t format) {
    for (const FormatName& entry : kFormatNames)
        if (entry.format == format)
            return entry.name;
    return u"";
}

D3DFORMAT StrToD3DFormat(const StrW& name, D3DFORMAT fallback) {
    // The text "UNKNOWN" is passed over and yields the fallback, as does a name not in the table;
    // "a8r8g8b8" finds D3DFMT_A8R8G8B8.
    for (const FormatName& entry : kFormatNames)
        if (entry.format != D3DFMT_UNKNOWN && EqualsIgnoringCase(name, entry.name))
            return entry.format;
    return fallback;
}

D3DDEVTYPE StrToD3DDevType(const StrW& name) {
    if (EqualsIgnoringCase(name, u"REF"))
        return D3DDEVTYPE_REF;
    if (EqualsIgnoringCase(name, u"SW"))
        return D3DDEVTYPE_SW;
    // An empty or unrecognised name also ends here, so a caller cannot tell it from an explicit
    // "HAL".
    return D3DDEVTYPE_HAL;
}

const char16_t* D3DDevTypeToStr(int32_t type) {
    switch (type) {
    case D3DDEVTYPE_HAL: return u"HAL";
    case D3DDEVTYPE_REF: return u"REF";
    case D3DDEVTYPE_SW: return u"SW";
    default: return u"";
    }
}

const char16_t* D3DPoolToStr(int32_t pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT: return u"DEFAULT";
    case D3DPOOL_MANAGED: return u"MANAGED";
    case D3DPOOL_SYSTEMMEM: return u"SYSTEMMEM";
    case D3DPOOL_SCRATCH: return u"SCRATCH";
    default: return u"";
    }
}

StrW MultisampleTypeToStr(int32_t type, Language language) {
    if (type == 0)
        return StrW(LangTextChars(kMultisampleNone, language));
    if (type == 1)
        return StrW(LangTextChars(kMultisampleNonMaskable, language));
    // The number comes with its trailing space, so type 4 takes entry 2 and gives "4 samples" in
    // English. Larger or negative types give an empty text.
    if (type >= 2 && type <= 16)
        return StrW(kSampleCounts[type - 2]) + LangTextChars(kMultisampleSamples, language);
    return StrW();
}

StrW SwapEffectToStr(int32_t swapEffect) {
    switch (swapEffect) {
    case D3DSWAPEFFECT_DISCARD: return StrW(u"DISCARD");
    case D3DSWAPEFFECT_FLIP: return StrW(u"FLIP");
    case D3DSWAPEFFECT_COPY: return StrW(u"COPY");
    default: return StrW();
    }
}

StrW DollarHex(uint64_t value) {
    // A 64-bit value needs at most 16 hex digits, and the last place holds the terminator. The
    // digits are written from right to left, lowest first: 0x2f stores 'f', then '2', and the
    // result is "$2f".
    char16_t digits[17];
    int32_t at = 16;
    digits[at] = 0;
    // The test comes after the first digit, so that 0 gives "$0" and not a bare "$".
    do {
        uint32_t digit = uint32_t(value & 15);
        digits[--at] = char16_t(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        value >>= 4;
    } while (value);
    return u'$' + StrW(digits + at);
}

// Writes the fields unlabelled in a fixed order, so a reader relies on position. A format or swap
// effect without a name leaves an empty place between two commas, and the later fields keep their
// positions.
StrW PresentParamsToStr(const D3DPRESENT_PARAMETERS& p) {
    StrW text(u"(");
    text += UIntToStr(p.BackBufferWidth);
    text += u", ";
    text += UIntToStr(p.BackBufferHeight);
    text += u", ";
    text += D3DFormatToStr(p.BackBufferFormat);
    text += u", ";
    text += UIntToStr(p.BackBufferCount);
    text += u", ";
    text += MultisampleTypeToStr(p.MultiSampleType, kLanguageEnglish);
    text += u", ";
    text += UIntToStr(p.MultiSampleQuality);
    text += u", ";
    text += SwapEffectToStr(p.SwapEffect);
    text += u", ";
    // Going through uintptr_t keeps the whole handle in both 32-bit and 64-bit builds.
    text += DollarHex(reinterpret_cast<uintptr_t>(p.hDeviceWindow));
    text += u", ";
    text += TrueFalse(p.Windowed);
    text += u", ";
    text += TrueFalse(p.EnableAutoDepthStencil);
    text += u", ";
    text += D3DFormatToStr(p.AutoDepthStencilFormat);
    text += u", ";
    text += DollarHex(p.Flags);
    text += u", ";
    text += UIntToStr(p.FullScreen_RefreshRateInHz);
    text += u", ";
    // Hex suits this value, as D3DPRESENT_INTERVAL_IMMEDIATE is the high bit alone and shows as
    // "$80000000".
    text += DollarHex(p.PresentationInterval);
    text += u")";
    return text;
}

StrW PresentParamsArrayToStr(const D3DPRESENT_PARAMETERS* parameters, int32_t count) {
    // A single entry goes without the outer brackets; two give "((...), (...))". A count of 0
    // gives "()" and never reads the pointer.
    if (count == 1)
        return PresentParamsToStr(parameters[0]);
    StrW text(u"(");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u", ";
        text += PresentParamsToStr(parameters[i]);
    }
    text += u")";
    return text;
}

// A 1024 by 768 surface without multisampling reads "1024x768 A8R8G8B8, None (quality = 0)".
StrW D3DSurfaceDescToStr(const D3DSURFACE_DESC& d) {
    StrW text = UIntToStr(d.Width);
    text += u'x';
    text += UIntToStr(d.Height);
    text += u' ';
    text += D3DFormatToStr(d.Format);
    text += u", ";
    text += MultisampleTypeToStr(d.MultiSampleType, kLanguageEnglish);
    text += u" (quality = ";
    text += UIntToStr(d.MultiSampleQuality);
    text += u")";
    return text;
}

StrW RectToStr(const RECT* rect) {
    // A null rectangle is an ordinary argument here, as Direct3D calls commonly take null for the
    // whole surface.
    if (!rect)
        return StrW(u"NULL");
    StrW text(u"(");
    // Signed conversion, since edges can be negative; the last two values are the right and bottom
    // edges, not a size.
    text += IntToStr(rect->left);
    text += u", ";
    text += IntToStr(rect->top);
    text += u", ";
    text += IntToStr(rect->right);
    text += u", ";
    text += IntToStr(rect->bottom);
    text += u")";
    return text;
}
