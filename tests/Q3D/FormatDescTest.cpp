// Format descriptions, display-mode texts and shader-model conversions.
#include "Q3D/FormatDesc.h"

#include "dxwrap/DXEnumText.h"
#include "foundation/core/Languages.h"
#include "platform/d3d9/D3D9Types.h"
#include "support/StartedLibrary.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins down the table behind Q3DGetFormatDesc and what depends on it: the bit depth in
// display-mode texts, and beside it the mapping between shader-model ids and pairs of shader
// versions. Chosen formats are compared whole, then a scan holds the table against the names from
// D3DFormatToStr. Failing input must throw with the offending number in the message and leave the
// outputs untouched. Language is shared state that some tests change, so the FormatDesc fixture
// sets it up and puts it back around each test.
std::u16string Text(const StrW& s) { return std::u16string(s.chars, size_t(s.length)); }
std::u16string Dec(int32_t v) {
    std::string digits = std::to_string(v);
    return std::u16string(digits.begin(), digits.end());
}

class FormatDesc : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        SetAvailableLanguages(0xFF);
    }
    // DisplayModeTexts ends in Danish and the shader-model texts end in Italian, so English is
    // restored here, before the available set shrinks back to 1 and the base class shuts down.
    void TearDown() override {
        SetCurrentLanguage(kLanguageEnglish);
        SetAvailableLanguages(1);
        StartedLibrary::TearDown();
    }
};

// Adds the fourteen component widths but not the total, the element count or the flags. The cast
// of the first operand makes the sum unsigned, to match the unsigned values it is compared with.
uint32_t ComponentSum(const SFormatDesc& d) {
    return uint32_t(d.x) + d.a + d.r + d.g + d.b + d.p + d.l + d.u + d.v + d.w + d.q + d.y + d.d + d.s;
}

TEST_F(FormatDesc, ChosenFormats) {
    struct Case {
        D3DFORMAT format;
        // Widths are averages per pixel where pixels share data: DXT1 has 1 + 2 + 1 = 4 bits, and
        // YUY2 has 8 for y plus 4 each for u and v, giving 16. For the MULTI2 format the total
        // covers one element, 32 bits, and the element count is 2.
        SFormatDesc expected;
    };
    //                       x  a   r   g   b  p  l  u  v  w  q  y   d  s  tot el flags
    const Case cases[] = {
        {D3DFMT_A8R8G8B8,      {0, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 1, 3}},
        {D3DFMT_D24S8,         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 8, 32, 1, 4}},
        {D3DFMT_D24X4S4,       {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 4, 32, 1, 4}},
        {D3DFMT_A2B10G10R10,   {0, 2, 10, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 1, 2}},
        {D3DFMT_L6V5U5,        {0, 0, 0, 0, 0, 0, 6, 5, 5, 0, 0, 0, 0, 0, 16, 1, 2}},
        {D3DFMT_Q8W8V8U8,      {0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 32, 1, 2}},
        {D3DFMT_D32F_LOCKABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 1, 20}},
        {D3DFMT_A32B32G32R32F, {0, 32, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 18}},
        {D3DFMT_INDEX16,       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 1, 8}},
        {D3DFMT_VERTEXDATA,    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {D3DFMT_DXT1,          {0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2}},
        {D3DFMT_DXT4,          {0, 4, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 2}},
        {D3DFMT_YUY2,          {0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 8, 0, 0, 16, 1, 2}},
        {D3DFMT_G8R8_G8B8,     {0, 0, 4, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 1, 2}},
        {D3DFMT_MULTI2_ARGB8,  {0, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 2, 2}},
        {D3DFMT_A1,            {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SFormatDesc d;
        // The filler makes a field that Q3DGetFormatDesc leaves unwritten show up in the byte
        // comparison, which covers the whole struct.
        std::memset(&d, 0xCC, sizeof d);
        Q3DGetFormatDesc(&d, c.format);
        EXPECT_EQ(std::memcmp(&d, &c.expected, sizeof d), 0) << std::u16string(D3DFormatToStr(c.format)).size()
                                                             << " format " << c.format;
    }
}

// Holds for the whole table: the components fill the pixel exactly (index formats carry none), and
// the depth-stencil flag goes with depth or stencil bits.
TEST_F(FormatDesc, EveryNamedFormatIsDescribedConsistently) {
    int32_t described = 0;
    // Goes one by one up to 256, then in steps of 0x100000, so later samples are 0x100100,
    // 0x200100 and so on. Their low byte is 0, which no FourCC made of letters and digits has.
    for (int32_t value = -1; value < 0x60000000; value = value < 256 ? value + 1 : value + 0x100000) {
        // A format counts as named when its text is not empty; the name table and the description
        // table must therefore cover the same scanned values.
        const bool named = *D3DFormatToStr(value) != 0;
        SFormatDesc d{};
        bool ok = true;
        try {
            Q3DGetFormatDesc(&d, value);
        } catch (const CException&) {
            ok = false;
        }
        // UNKNOWN has to throw whatever its name says, so it skips the comparison with the name
        // table and is not counted.
        if (value == D3DFMT_UNKNOWN) {
            EXPECT_FALSE(ok);
            continue;
        }
        EXPECT_EQ(ok, named) << value;
        if (!ok)
            continue;
        ++described;
        // Index formats need their own branch: INDEX16 has 16 total bits but no components.
        // VERTEXDATA passes the other branch, with 0 on both sides.
        if (d.classFlags & Q3D_FORMAT_INDEX)
            EXPECT_EQ(ComponentSum(d), 0u) << value;
        else
            EXPECT_EQ(ComponentSum(d), d.totalBits) << value;
        // Checked in both directions: a flag without depth or stencil bits fails, and so do such
        // bits without the flag.
        EXPECT_EQ((d.classFlags & Q3D_FORMAT_DEPTHSTENCIL) != 0, d.d + d.s > 0) << value;
    }
    // The FourCC formats lie outside the scanned range; check them by name.
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_UYVY, D3DFMT_R8G8_B8G8,
                        D3DFMT_MULTI2_ARGB8}) {
        SFormatDesc d{};
        Q3DGetFormatDesc(&d, f);
        EXPECT_EQ(ComponentSum(d), d.totalBits) << f;
    }
    EXPECT_EQ(described, 53); // every named value below 256 but UNKNOWN (the ten FourCC formats lie above)
}

TEST_F(FormatDesc, UnknownFormatsThrowBeforeWriting) {
    for (int32_t value : {0, 119, 200, -5}) {
        SFormatDesc d;
        std::memset(&d, 0x5A, sizeof d);
        EXPECT_EQ(ThrownMessage([&] { Q3DGetFormatDesc(&d, value); }),
                  u"Q3DGetFormatDesc: unknown case " + Dec(value));
        // The total is a single byte, so an untouched one reads back as 0x5A.
        EXPECT_EQ(d.totalBits, 0x5A);
    }
}

// Only colour bits are counted, without padding or alpha: X8R8G8B8 gives 8 + 8 + 8 = 24,
// A2R10G10B10 gives 30 and X1R5G5B5 gives 15.
TEST_F(FormatDesc, DisplayModeTexts) {
    EXPECT_EQ(Text(DisplayModeToStr({1024, 768, D3DFMT_X8R8G8B8})), u"1024x768, 24 bits");
    EXPECT_EQ(Text(DisplayModeToStr({800, 600, D3DFMT_R5G6B5})), u"800x600, 16 bits");
    EXPECT_EQ(Text(DisplayModeToStr({1920, 1080, D3DFMT_A2R10G10B10})), u"1920x1080, 30 bits");
    SetCurrentLanguage(kLanguageGerman);
    EXPECT_EQ(Text(DisplayModeToStr({640, 480, D3DFMT_X1R5G5B5})), u"640x480, 15 Bits");
    SetCurrentLanguage(kLanguageDanish);
    EXPECT_EQ(Text(DisplayModeToStr({640, 480, D3DFMT_X1R5G5B5})), u"640x480, 15 bits");
    // The exception of the format lookup passes through DisplayModeToStr unchanged.
    EXPECT_EQ(ThrownMessage([] { DisplayModeToStr({640, 480, D3DFMT_UNKNOWN}); }),
              u"Q3DGetFormatDesc: unknown case 0");
}

TEST_F(FormatDesc, ShaderModelFromVersions) {
    struct Case {
        uint32_t vs, ps;
        int32_t id;
    };
    // A version token has 0xFFFE for vertex or 0xFFFF for pixel shaders in its high word, then a
    // byte each for major and minor version.
    const uint32_t vs11 = 0xFFFE0101, vs20 = 0xFFFE0200, vs30 = 0xFFFE0300;
    // With vertex shader 1.1 the pixel version picks ids 1 to 4, and a missing or 2.0 pixel shader
    // gives 0. With 2.0 or 3.0 the vertex version alone decides in these cases, so 2.0 with pixel
    // 1.4 is still 5. Vertex version 4.0 is not rounded down to 3.0, and a pixel token in the
    // vertex slot gives 0.
    const Case cases[] = {
        {vs11, 0xFFFF0101, 1}, {vs11, 0xFFFF0102, 2}, {vs11, 0xFFFF0103, 3}, {vs11, 0xFFFF0104, 4},
        {vs11, 0xFFFF0200, 0}, {vs11, 0, 0},          {vs20, 0xFFFF0104, 5}, {vs20, 0, 5},
        {vs30, 0, 6},          {vs30, 0xFFFF0300, 6}, {0xFFFE0100, 0xFFFF0101, 0}, {0xFFFE0400, 0xFFFF0300, 0},
        {0, 0xFFFF0300, 0},    {0xFFFF0200, 0xFFFF0200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Q3DShaderModelFromVersions(c.vs, c.ps), c.id) << std::hex << c.vs << " " << c.ps;
}

TEST_F(FormatDesc, ShaderModelVersionsRoundTripAndTexts) {
    const char16_t* texts[] = {u"Shader Model 1.1", u"Shader Model 1.2", u"Shader Model 1.3",
                               u"Shader Model 1.4", u"Shader Model 2.0", u"Shader Model 3.0"};
    for (int32_t id = 1; id <= 6; ++id) {
        uint32_t vs = 0, ps = 0;
        Q3DShaderModelToVersions(&vs, &ps, id);
        EXPECT_EQ(Q3DShaderModelFromVersions(vs, ps), id);
        EXPECT_EQ(Text(ShaderModelToStr(id)), texts[id - 1]);
    }
    for (int32_t id : {0, 7, -1}) {
        // Arbitrary start values, which must survive because the throw comes before either output
        // is written.
        uint32_t vs = 11, ps = 12;
        EXPECT_EQ(ThrownMessage([&] { Q3DShaderModelToVersions(&vs, &ps, id); }),
                  u"Q3DShaderModelToVersions: unknown case " + Dec(id));
        EXPECT_EQ(vs, 11u);
        EXPECT_EQ(ps, 12u);
    }
    struct Case {
        Language language;
        const char16_t* text;
    };
    // Unlike the version lookup, the text function accepts ids outside 1 to 6 and answers with the
    // localised "none" text. Spanish expects the same words as English.
    for (const Case& c : {Case{kLanguageEnglish, u"No Shader Model"}, Case{kLanguageDutch, u"Geen Shader Model"},
                          Case{kLanguageGerman, u"Kein Shader Model"}, Case{kLanguageFrench, u"Pas de Shader Model"},
                          Case{kLanguageSpanish, u"No Shader Model"},
                          Case{kLanguageItalian, u"Nessun modello Shader"}}) {
        SetCurrentLanguage(c.language);
        EXPECT_EQ(Text(ShaderModelToStr(0)), c.text) << c.language;
        EXPECT_EQ(Text(ShaderModelToStr(9)), c.text) << c.language;
    }
}

} // namespace
