// Names of formats, device types, pools and multisample types, and the record texts of the messages.
#include "dxwrap/DXEnumText.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the library's Direct3D name and message functions with expected texts written out by
// hand. The format table kNamed drives a round trip: value to name, name to lower case, and back
// to the value. The remaining tests feed short case lists or filled records through one function
// at a time and look at both ordinary values and those just outside the known range. Results that
// come back as StrW go through a helper that copies by length, so a wrong length or an embedded
// zero shows up in the comparison.
std::u16string Text(const StrW& s) { return std::u16string(s.chars, size_t(s.length)); }

class DXEnumText : public StartedLibrary {};

// Written out independently of the engine's table: every named constant and its value.
struct NamedFormat {
    const char16_t* name;
    int32_t value;
};
// Puts the first character in the lowest byte, so "DXT1" gives 0x31545844. The uint8_t casts keep
// a negative char from spreading its sign into the higher bytes, and the array size 5 admits only
// four characters plus the terminator.
constexpr int32_t FourCC(const char (&c)[5]) {
    return int32_t(uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
                   uint32_t(uint8_t(c[3])) << 24);
}
// The name need not match the character code: R8G8_B8G8 is RGBG and MULTI2_ARGB8 is MET1. Values
// 84 and 85 keep their D3DFMT_ prefix in the text. Value 0 is left to FormatNameEdges.
const NamedFormat kNamed[] = {
    {u"R8G8B8", 20},        {u"A8R8G8B8", 21},     {u"X8R8G8B8", 22},       {u"R5G6B5", 23},
    {u"X1R5G5B5", 24},      {u"A1R5G5B5", 25},     {u"A4R4G4B4", 26},       {u"R3G3B2", 27},
    {u"A8", 28},            {u"A8R3G3B2", 29},     {u"X4R4G4B4", 30},       {u"A2B10G10R10", 31},
    {u"A8B8G8R8", 32},      {u"X8B8G8R8", 33},     {u"G16R16", 34},         {u"A2R10G10B10", 35},
    {u"A16B16G16R16", 36},  {u"A8P8", 40},         {u"P8", 41},             {u"L8", 50},
    {u"A8L8", 51},          {u"A4L4", 52},         {u"V8U8", 60},           {u"L6V5U5", 61},
    {u"X8L8V8U8", 62},      {u"Q8W8V8U8", 63},     {u"V16U16", 64},         {u"A2W10V10U10", 67},
    {u"UYVY", FourCC("UYVY")}, {u"R8G8_B8G8", FourCC("RGBG")}, {u"YUY2", FourCC("YUY2")},
    {u"G8R8_G8B8", FourCC("GRGB")}, {u"DXT1", FourCC("DXT1")}, {u"DXT2", FourCC("DXT2")},
    {u"DXT3", FourCC("DXT3")}, {u"DXT4", FourCC("DXT4")}, {u"DXT5", FourCC("DXT5")},
    {u"D16_LOCKABLE", 70},  {u"D32", 71},          {u"D15S1", 73},          {u"D24S8", 75},
    {u"D24X8", 77},         {u"D24X4S4", 79},      {u"D16", 80},            {u"L16", 81},
    {u"D32F_LOCKABLE", 82}, {u"D24FS8", 83},       {u"D3DFMT_D32_LOCKABLE", 84}, {u"D3DFMT_S8_LOCKABLE", 85},
    {u"VERTEXDATA", 100},   {u"INDEX16", 101},     {u"INDEX32", 102},       {u"Q16W16V16U16", 110},
    {u"MULTI2_ARGB8", FourCC("MET1")}, {u"R16F", 111}, {u"G16R16F", 112}, {u"A16B16G16R16F", 113},
    {u"R32F", 114},         {u"G32R32F", 115},     {u"A32B32G32R32F", 116}, {u"CxV8U8", 117},
    {u"A1", 118},           {u"BINARYBUFFER", 199},
};

TEST_F(DXEnumText, EveryNamedFormatRoundTrips) {
    for (const NamedFormat& f : kNamed) {
        EXPECT_EQ(std::u16string(D3DFormatToStr(f.value)), f.name) << f.value;
        // A lower-case copy shows that the lookup ignores case. Adding 32 turns 'A' (65) into 'a'
        // (97); digits and underscores stay as they are.
        StrW lower(f.name);
        for (int32_t i = 0; i < lower.length; ++i)
            if (lower.chars[i] >= u'A' && lower.chars[i] <= u'Z')
                lower.chars[i] = char16_t(lower.chars[i] + 32);
        // The default of 0 is not a value in the table, so a name that is not found cannot pass
        // for a match.
        EXPECT_EQ(StrToD3DFormat(lower, D3DFMT_UNKNOWN), f.value) << f.value;
    }
    // Nothing else is named: every value between 1 and 255 outside the list is empty.
    for (int32_t value = 1; value < 256; ++value) {
        bool named = false;
        for (const NamedFormat& f : kNamed)
            named = named || f.value == value;
        if (!named) {
            EXPECT_EQ(std::u16string(D3DFormatToStr(value)), u"") << value;
        }
    }
}

TEST_F(DXEnumText, FormatNameEdges) {
    EXPECT_EQ(std::u16string(D3DFormatToStr(0)), u"UNKNOWN");
    EXPECT_EQ(std::u16string(D3DFormatToStr(-1)), u"");
    EXPECT_EQ(std::u16string(D3DFormatToStr(119)), u"");
    // The default comes back instead of 0, so "UNKNOWN" is handled like a name that was not found,
    // although 0 is written as "UNKNOWN".
    EXPECT_EQ(StrToD3DFormat(StrW(u"UNKNOWN"), D3DFMT_X8R8G8B8), D3DFMT_X8R8G8B8);
    EXPECT_EQ(StrToD3DFormat(StrW(u""), D3DFMT_R5G6B5), D3DFMT_R5G6B5);
    // Only a whole name counts: a trailing blank or a missing last digit gives the default.
    EXPECT_EQ(StrToD3DFormat(StrW(u"A8R8G8B8 "), D3DFMT_R5G6B5), D3DFMT_R5G6B5);
    EXPECT_EQ(StrToD3DFormat(StrW(u"A8R8G8B"), D3DFMT_R5G6B5), D3DFMT_R5G6B5);
}

TEST_F(DXEnumText, DeviceTypesPoolsAndSwapEffects) {
    struct Case {
        const char16_t* name;
        D3DDEVTYPE type;
    };
    // Case is ignored, and an empty or unlisted name falls back to HAL instead of reporting an
    // error.
    for (const Case& c : {Case{u"hal", D3DDEVTYPE_HAL}, Case{u"ref", D3DDEVTYPE_REF}, Case{u"Sw", D3DDEVTYPE_SW},
                          Case{u"", D3DDEVTYPE_HAL}, Case{u"NULLREF", D3DDEVTYPE_HAL}})
        EXPECT_EQ(StrToD3DDevType(StrW(c.name)), c.type) << Text(StrW(c.name)).size();
    EXPECT_EQ(std::u16string(D3DDevTypeToStr(2)), u"REF");
    EXPECT_EQ(std::u16string(D3DDevTypeToStr(4)), u"");
    EXPECT_EQ(std::u16string(D3DPoolToStr(3)), u"SCRATCH");
    EXPECT_EQ(std::u16string(D3DPoolToStr(7)), u"");
    EXPECT_EQ(Text(SwapEffectToStr(2)), u"FLIP");
    EXPECT_EQ(Text(SwapEffectToStr(0)), u"");
}

TEST_F(DXEnumText, MultisampleTextsByLanguage) {
    struct Case {
        int32_t type;
        Language language;
        const char16_t* text;
    };
    // The types 17 and -1 lie just outside the range 0 to 16 and give an empty text. Swedish and
    // the Spanish sample count are expected to read the same as English.
    const Case cases[] = {
        {0, kLanguageEnglish, u"None"},         {1, kLanguageEnglish, u"Non-maskable"},
        {4, kLanguageEnglish, u"4 samples"},    {16, kLanguageDutch, u"16 metingen"},
        {2, kLanguageGerman, u"2 Vermessungen"}, {0, kLanguageFrench, u"Aucun"},
        {1, kLanguageItalian, u"Non mascherabile"}, {3, kLanguageSpanish, u"3 samples"},
        {0, kLanguageSwedish, u"None"},         {17, kLanguageEnglish, u""},
        {-1, kLanguageEnglish, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(MultisampleTypeToStr(c.type, c.language)), c.text) << c.type << " " << c.language;
}

TEST_F(DXEnumText, RecordTexts) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    p.MultiSampleQuality = 2;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = reinterpret_cast<HWND>(uintptr_t(0x1A2B0));
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 0;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = 2;
    p.FullScreen_RefreshRateInHz = 60;
    // With the top bit set this must print as unsigned hex, $80000000, and not as a negative
    // number.
    p.PresentationInterval = 0x80000000;
    // The values follow the order of the assignments above. The window handle, the flags and the
    // interval are in dollar hex, lower case and without leading zeros; the two switches are words
    // and the other numbers are decimal.
    const std::u16string one =
        u"(800, 600, X8R8G8B8, 1, 4 samples, 2, DISCARD, $1a2b0, true, false, D24S8, $2, 60, $80000000)";
    EXPECT_EQ(Text(PresentParamsToStr(p)), one);
    // A single element prints without the outer parentheses, exactly like the plain record; two
    // elements are nested in a further pair, and none leaves "()".
    D3DPRESENT_PARAMETERS two[2] = {p, p};
    EXPECT_EQ(Text(PresentParamsArrayToStr(two, 1)), one);
    EXPECT_EQ(Text(PresentParamsArrayToStr(two, 2)), u"(" + one + u", " + one + u")");
    EXPECT_EQ(Text(PresentParamsArrayToStr(two, 0)), u"()");

    // The multisample fields stay zero from the initializer, which is where "None (quality = 0)"
    // comes from.
    D3DSURFACE_DESC d{};
    d.Width = 1024;
    d.Height = 768;
    d.Format = D3DFMT_X8R8G8B8;
    EXPECT_EQ(Text(D3DSurfaceDescToStr(d)), u"1024x768 X8R8G8B8, None (quality = 0)");

    RECT r{-1, 2, 300, 4};
    EXPECT_EQ(Text(RectToStr(&r)), u"(-1, 2, 300, 4)");
    EXPECT_EQ(Text(RectToStr(nullptr)), u"NULL");
    EXPECT_EQ(Text(DollarHex(0)), u"$0");
    // A value wider than 32 bits must keep its upper digits, as 64-bit addresses need.
    EXPECT_EQ(Text(DollarHex(0x7ffe12345678ull)), u"$7ffe12345678");
}

} // namespace
