// The root: adapter enumeration over a configured description, mode lists, verdicts, the
// explanation text in every language, and the display settings in the registry.
#include "Q3D/Q3DRoot.h"

#include "korvanel/Q3DLayer.h"

#include "foundation/core/Languages.h"
#include "foundation/core/MemMgr.h"
#include "foundation/registry/RegistryAccess.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/FakeWindows.h"
#include "support/RegistryFolder.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds graphics roots from made-up adapter descriptions and checks what callers see: adapter
// order, mode lists, verdicts, the explanation, stored settings and the choice of head for a
// window. A description has to be installed before Q3DCreate runs, because the adapters are
// enumerated during creation; the fixture's Create keeps that order and leaves the explanation in
// a member. The description, injected faults and current language outlive a single root, so the
// fixture resets them after each test. A root belongs to the test that created it and goes back
// through ObjectDestroy.
constexpr uint32_t kCurrentUser = 0x80000001;

// D3DDISPLAYMODE stores the refresh rate before the format, so the last two arguments change
// places here; that lets callers leave out the rate.
D3DDISPLAYMODE Mode(uint32_t w, uint32_t h, D3DFORMAT f, uint32_t hz = 60) { return {w, h, hz, f}; }

// The desktop mode takes its size from the monitor rectangle, so {1280, 0, 2304, 768} gives 1024 x
// 768. Its format is X8R8G8B8 until a test overwrites it.
d3d9::HeadDesc Head(const char* name, RECT monitor, std::vector<D3DDISPLAYMODE> modes) {
    d3d9::HeadDesc head;
    head.deviceName = name;
    head.monitorRect = monitor;
    head.desktopMode = Mode(uint32_t(monitor.right - monitor.left), uint32_t(monitor.bottom - monitor.top),
                            D3DFMT_X8R8G8B8);
    head.modes = std::move(modes);
    return head;
}

// "Alpha" has two heads (ordinals 0 and 1), "Beta" one (ordinal 2). Alpha's first head offers modes
// twice (two refresh rates), one below 800 x 600, and one of a format it has no full-screen format for.
d3d9::SystemDesc TwoAdaptersThreeHeads() {
    // Both adapters start from the software adapter's capabilities, which pass every check at
    // shader model 6. A test can therefore spoil one field and know that it alone caused the
    // verdict.
    d3d9::AdapterDesc alpha = d3d9::SoftwareAdapterDesc();
    alpha.description = "Alpha";
    alpha.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    // The monitors lie side by side without overlapping: Beta from -1600 to 0, Alpha's heads from
    // 0 to 1280 and from 1280 to 2304. The window tests calculate their areas from these edges.
    alpha.heads = {Head("\\\\.\\DISPLAY1", {0, 0, 1280, 1024},
                        {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(1280, 1024, D3DFMT_X8R8G8B8),
                         Mode(1024, 768, D3DFMT_X8R8G8B8, 75), Mode(640, 480, D3DFMT_X8R8G8B8),
                         Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_R5G6B5),
                         Mode(800, 600, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X1R5G5B5),
                         Mode(1024, 768, D3DFMT_A2R10G10B10)}),
                   Head("\\\\.\\DISPLAY2", {1280, 0, 2304, 768},
                        {Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8)})};
    d3d9::AdapterDesc beta = d3d9::SoftwareAdapterDesc();
    beta.description = "Beta";
    beta.heads = {Head("\\\\.\\DISPLAY3", {-1600, 0, 0, 900},
                       {Mode(1600, 900, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8)})};
    // The order here sets the ordinals, and the root lists the groups the other way round:
    // adapters[1], Beta, becomes GetAdapter(0). Tests that change a description and then look at
    // the root have to swap the index.
    return {{alpha, beta}};
}

class Q3DRoot : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        SetAvailableLanguages(0xFF);
    }
    // Global state is put back before the base class shuts the library down. NoAdapterAndFailures
    // sets a fault and leaves clearing it to this method.
    void TearDown() override {
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        SetCurrentLanguage(kLanguageEnglish);
        StartedLibrary::TearDown();
    }

    // Builds the root over `system`; the explanation goes to `error`.
    CQ3D* Create(const d3d9::SystemDesc& system, int32_t shaderModel = 6, bool separateAlpha = true,
                 uint32_t registryRoot = 0, const StrW& key = StrW()) {
        d3d9::SetSystemDesc(system);
        StrW text;
        // When Q3DCreate throws, the assignment below is not reached and the member keeps the text
        // of the previous call.
        KvQ3D* root = Q3DCreate(registryRoot, &key, 800, 600, shaderModel, separateAlpha, &text);
        error = std::u16string(text.chars, size_t(text.length));
        // The handle is treated as the address of the CObject part. Neither cast adjusts the
        // pointer, so this holds only while CObject sits at the very start of CQ3D.
        return reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(root));
    }

    // Stays empty as soon as one adapter is supported; otherwise it explains why none was
    // suitable.
    std::u16string error;
};

std::u16string Name(const CQ3DAdapter* adapter) {
    return std::u16string(adapter->GetName()->chars, size_t(adapter->GetName()->length));
}

// Writes each mode as width x height:format, with the format as its D3DFORMAT number: 22 is
// X8R8G8B8, 23 is R5G6B5 and 35 is A2R10G10B10. The refresh rate is left out, so two modes
// differing only in rate would show up as equal strings.
std::vector<std::string> Modes(const CQ3DAdapterHead* head) {
    std::vector<std::string> list;
    for (int32_t i = 0; i < head->GetModeCount(); ++i) {
        const SDisplayMode* m = head->GetMode(i);
        list.push_back(std::to_string(m->width) + "x" + std::to_string(m->height) + ":" + std::to_string(m->format));
    }
    return list;
}

TEST_F(Q3DRoot, TwoAdaptersThreeHeadsInOrdinalGroupsWithSortedModeLists) {
    CQ3D* root = Create(TwoAdaptersThreeHeads());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(error, u"");
    ASSERT_EQ(root->GetAdapterCount(), 2);
    ASSERT_EQ(root->GetSupportedAdapterCount(), 2);
    // The highest ordinal group comes first.
    const CQ3DAdapter* beta = root->GetAdapter(0);
    const CQ3DAdapter* alpha = root->GetAdapter(1);
    EXPECT_EQ(Name(beta), u"Beta");
    EXPECT_EQ(Name(alpha), u"Alpha");
    EXPECT_EQ(alpha->GetShaderModel(), 6);
    ASSERT_EQ(alpha->GetHeadCount(), 2);
    EXPECT_EQ(alpha->GetHead(0)->ordinal, 0u);
    EXPECT_EQ(alpha->GetHead(1)->indexInGroup, 1u);
    // The description never sets this count; it has to follow from the two heads.
    EXPECT_EQ(alpha->caps.NumberOfAdaptersInGroup, 2u);

    // 640 x 480 is below the minimum, the second 1024 x 768 differs only in refresh rate, X1R5G5B5
    // has no full-screen format; equal sizes go by colour bits (16, 24, 30).
    const std::vector<std::string> expected = {"800x600:23",   "800x600:22",  "1024x768:23",
                                               "1024x768:22",  "1024x768:35", "1280x1024:22"};
    // Nine modes go in and three are dropped, which leaves six, ordered by size first. At 1024 x
    // 768 the formats come as 23, 22, 35, so sorting by the format number would fail here.
    EXPECT_EQ(Modes(alpha->GetHead(0)), expected);
    EXPECT_EQ(Modes(alpha->GetHead(1)), (std::vector<std::string>{"800x600:22", "1024x768:22"}));
    EXPECT_EQ(Modes(beta->GetHead(0)), (std::vector<std::string>{"800x600:22", "1600x900:22"}));

    const CQ3DAdapterHead* head = alpha->GetHead(0);
    ASSERT_NE(head->GetWindowedFormat(), nullptr);
    EXPECT_EQ(head->GetWindowedFormat()->GetBackBufferFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(head->FindFormat(D3DFMT_R5G6B5)->GetBackBufferFormat(), D3DFMT_R5G6B5);
    // A format without a full-screen counterpart gives null, so callers have to test the result
    // before using it.
    EXPECT_EQ(head->FindFormat(D3DFMT_X1R5G5B5), nullptr);

    StrW name;
    // The suffix counts from 1, so head index 1 reads as 2. Swedish gets the English wording, and
    // an adapter with a single head, such as Beta below, gets no suffix.
    alpha->GetHead(1)->GetName(&name, kLanguageEnglish);
    EXPECT_TRUE(name == u"Alpha, head 2");
    alpha->GetHead(1)->GetName(&name, kLanguageFrench);
    EXPECT_TRUE(name == u"Alpha, t\u00eate 2");
    alpha->GetHead(1)->GetName(&name, kLanguageSwedish);
    EXPECT_TRUE(name == u"Alpha, head 2");
    beta->GetHead(0)->GetName(&name, kLanguageGerman);
    EXPECT_TRUE(name == u"Beta");
    ObjectDestroy(root);
}

// Each case spoils Beta and leaves Alpha intact. The last two cases break two requirements at once
// to pin the order of the checks: shader before desktop format, and separate alpha before
// full-screen formats, so reason 4 wins over reason 3.
TEST_F(Q3DRoot, VerdictsAndTheFirstReasonFound) {
    struct Case {
        const char* what;
        std::function<void(d3d9::AdapterDesc&)> change;
        bool separateAlpha;
        int32_t reason;
    };
    const Case cases[] = {
        {"shader 2.0 against model 3", [](d3d9::AdapterDesc& a) {
             // The low word holds the version as major and minor bytes, and the high word tells
             // vertex (0xFFFE) from pixel (0xFFFF) shaders, so 0xFFFE0200 is vertex shader 2.0.
             // Model 6, which the loop asks for, needs 3.0 of both.
             a.caps.VertexShaderVersion = 0xFFFE0200;
             a.caps.PixelShaderVersion = 0xFFFF0200;
         }, true, 1},
        {"vertex 3.0 with pixel 2.0", [](d3d9::AdapterDesc& a) { a.caps.PixelShaderVersion = 0xFFFF0200; }, true, 1},
        {"10-bit desktop", [](d3d9::AdapterDesc& a) { a.heads[0].desktopMode.Format = D3DFMT_A2R10G10B10; }, true, 2},
        {"no full-screen format", [](d3d9::AdapterDesc& a) { a.displayFormats.clear(); }, true, 3},
        {"no separate alpha", [](d3d9::AdapterDesc& a) { a.caps.PrimitiveMiscCaps = 0; }, true, 4},
        {"no separate alpha, not required", [](d3d9::AdapterDesc& a) { a.caps.PrimitiveMiscCaps = 0; }, false, 0},
        {"shader first, then the 10-bit desktop", [](d3d9::AdapterDesc& a) {
             a.caps.PixelShaderVersion = 0xFFFF0104;
             a.heads[0].desktopMode.Format = D3DFMT_A2R10G10B10;
         }, true, 1},
        {"separate alpha first, then no full-screen format", [](d3d9::AdapterDesc& a) {
             a.caps.PrimitiveMiscCaps = 0;
             a.displayFormats.clear();
         }, true, 4},
    };
    for (const Case& c : cases) {
        // A fresh description for every case keeps one case's damage out of the next.
        d3d9::SystemDesc system = TwoAdaptersThreeHeads();
        c.change(system.adapters[1]);
        CQ3D* root = Create(system, 6, c.separateAlpha);
        EXPECT_EQ(root->GetAdapter(0)->GetReasonUnsupported(), c.reason) << c.what;
        // Beta stays in the full adapter list even when it is rejected; only the supported list
        // shrinks, and Alpha then moves up to its index 0.
        EXPECT_EQ(root->GetSupportedAdapterCount(), c.reason == 0 ? 2 : 1) << c.what;
        EXPECT_EQ(Name(root->GetSupportedAdapter(0)), c.reason == 0 ? u"Beta" : u"Alpha") << c.what;
        // Alpha is still usable in every case, so a rejected Beta alone produces no explanation.
        EXPECT_EQ(error, u"") << c.what;
        ObjectDestroy(root);
    }
}

// The explanation needs every adapter to be rejected, so both are spoiled, each for a different
// reason. It lists them in the root's order, Beta first, with no line break after the last one.
// Spanish is expected to give the English text.
TEST_F(Q3DRoot, ExplanationInEveryLanguage) {
    d3d9::SystemDesc system = TwoAdaptersThreeHeads();
    system.adapters[1].caps.VertexShaderVersion = 0xFFFE0200; // Beta: reason 1
    system.adapters[0].heads[0].desktopMode.Format = D3DFMT_A2R10G10B10; // Alpha: reason 2
    struct Case {
        Language language;
        std::u16string text;
    };
    const Case cases[] = {
        {kLanguageEnglish,
         u"No suitable DirectX 9 graphics adapter was found.\r\nThe following DirectX 9 graphics adapters were "
         u"found:\r\n\r\nBeta  -  no support for shader model 3\r\nAlpha  -  The graphics adapter supports no "
         u"windowed mode."},
        {kLanguageDutch,
         u"Er is geen geschikte DirectX 9 grafische kaart gevonden.\r\nDe volgende DirectX 9 grafische kaarten zijn "
         u"gevonden:\r\n\r\nBeta  -  geen ondersteuning voor shader model 3\r\nAlpha  -  De grafische kaart "
         u"ondersteunt geen windowed mode."},
        {kLanguageGerman,
         u"Es ist keine geeignete DirectX 9 Grafikkarte verf\u00fcgbar.\r\nDie volgende DirectX 9 Grafikkarten sind "
         u"verf\u00fcgbar:\r\n\r\nBeta  -  Keine Unterst\u00fctzung f\u00fcr Shader Model 3\r\nAlpha  -  Die "
         u"Grafikkarte unterst\u00fctzt keinen Fenstermodus."},
        {kLanguageFrench,
         u"Aucune carte graphique DirectX 9 adapt\u00e9 n'a \u00e9t\u00e9 trouv\u00e9.\r\nLes cartes graphiques "
         u"DirectX 9 suivante ont \u00e9t\u00e9 trouv\u00e9s:\r\n\r\nBeta  -  pas de support pour shader model "
         u"3\r\nAlpha  -  La carte graphique ne supporte aucun mode fen\u00eatr\u00e9."},
        {kLanguageItalian,
         u"Non \u00e8 stata trovata una carta grafica adatta.\r\nLe seguenti carte grafiche sono state "
         u"trovate:\r\n\r\nBeta  -  Modello Shader 3 non \u00e8 supportato\r\nAlpha  -  La corrente carta grafica "
         u"non supporta la modalit\u00e0 a finestre."},
        {kLanguageSpanish,
         u"No suitable DirectX 9 graphics adapter was found.\r\nThe following DirectX 9 graphics adapters were "
         u"found:\r\n\r\nBeta  -  no support for shader model 3\r\nAlpha  -  The graphics adapter supports no "
         u"windowed mode."},
    };
    for (const Case& c : cases) {
        // The text is composed inside Q3DCreate, so the language has to be chosen before the root
        // is built.
        SetCurrentLanguage(c.language);
        CQ3D* root = Create(system);
        EXPECT_EQ(root->GetSupportedAdapterCount(), 0);
        EXPECT_EQ(error, c.text) << "language " << c.language;
        ObjectDestroy(root);
    }
}

TEST_F(Q3DRoot, ReasonTextsThreeAndFourAndTheOtherRequirements) {
    d3d9::SystemDesc system = TwoAdaptersThreeHeads();
    system.adapters[1].caps.PrimitiveMiscCaps = 0; // Beta: reason 4
    system.adapters[0].displayFormats.clear();     // Alpha: reason 3
    // Only the end of the explanation is compared, as the heading has its own test. The German
    // entry expects an English sentence for reason 4 next to a German one for reason 3.
    const std::u16string tail[] = {
        u"Beta  -  The graphics adapter supports no separate alpha blending.\r\nAlpha  -  The graphics adapter "
        u"supports no fullscreen mode.",
        u"Beta  -  De grafische kaart ondersteunt geen 'separate alpha blending'.\r\nAlpha  -  De grafische kaart "
        u"ondersteunt geen fullscreen mode.",
        u"Beta  -  The graphics adapter supports no separate alpha blending.\r\nAlpha  -  Die Grafikkarte "
        u"unterst\u00fctzt keinen Vollbildmodus.",
    };
    const Language languages[] = {kLanguageEnglish, kLanguageDutch, kLanguageGerman};
    for (int i = 0; i < 3; ++i) {
        SetCurrentLanguage(languages[i]);
        CQ3D* root = Create(system);
        // The subtraction below is unsigned: a text shorter than the tail would wrap to a huge
        // offset and make substr throw.
        ASSERT_GE(error.size(), tail[i].size());
        EXPECT_EQ(error.substr(error.size() - tail[i].size()), tail[i]) << "language " << languages[i];
        ObjectDestroy(root);
    }

    // Requirement texts of the lower models, one adapter at shader 1.1.
    SetCurrentLanguage(kLanguageEnglish);
    system = TwoAdaptersThreeHeads();
    // With Beta gone the explanation has a single adapter line, so everything after the separator
    // is the reason.
    system.adapters.pop_back();
    system.adapters[0].caps.VertexShaderVersion = 0xFFFE0101;
    // Pixel shader 1.1 falls short of all four requirements, the lowest being 1.2, while vertex
    // shader 1.1 would be enough for models 2 to 4.
    system.adapters[0].caps.PixelShaderVersion = 0xFFFF0101;
    const std::u16string requirement[] = {
        u"vertex shader version 1.1, pixel shader version 1.2", u"vertex shader version 1.1, pixel shader version 1.3",
        u"vertex shader version 1.1 and pixel shader version 1.4",
        u"vertex shader version 2.0 and pixel shader version 2.0"};
    for (int32_t model = 2; model <= 5; ++model) {
        CQ3D* root = Create(system, model);
        // The separator is five characters long, so adding 5 lands on the first letter of the
        // reason. Model 2 uses entry 0 of the table and model 5 entry 3.
        EXPECT_EQ(error.substr(error.find(u"  -  ") + 5), u"no support for " + requirement[model - 2]);
        ObjectDestroy(root);
    }
}

TEST_F(Q3DRoot, NoAdapterAndFailures) {
    // An empty description still yields a root: having no adapter is reported through the
    // explanation, not through a null result or an exception.
    CQ3D* root = Create(d3d9::SystemDesc{});
    EXPECT_EQ(root->GetAdapterCount(), 0);
    EXPECT_EQ(error, u"No graphics adapter was found that supports DirectX 9.");
    // A non-null start value shows that ReadSettings itself stores null when there is no head to
    // return. The settings are then filled from the defaults.
    CQ3DAdapterHead* head = reinterpret_cast<CQ3DAdapterHead*>(1);
    SDisplaySettings defaults = {1024, 768, D3DFMT_X8R8G8B8, 0, true, true}, settings{};
    root->ReadSettings(&head, &settings, &defaults);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(settings.fullscreenWidth, 1024);
    EXPECT_EQ(root->FindHeadForWindow(false, nullptr), nullptr);
    ObjectDestroy(root);

    // An ordinal whose capabilities cannot be read is skipped.
    d3d9::FaultSet("IDirect3D9::GetDeviceCaps", D3DERR_NOTAVAILABLE);
    root = Create(TwoAdaptersThreeHeads());
    ASSERT_EQ(root->GetAdapterCount(), 1);
    EXPECT_EQ(Name(root->GetAdapter(0)), u"Alpha");
    ObjectDestroy(root);

    // A palettized desktop or a shader model outside 1 to 6 leave Q3DCreate as exceptions.
    d3d9::SystemDesc system = TwoAdaptersThreeHeads();
    // One bad head is enough to abandon the whole creation, even though it is Alpha's second and
    // Beta is intact. The 41 in the message is the D3DFORMAT number of P8.
    system.adapters[0].heads[1].desktopMode.Format = D3DFMT_P8;
    EXPECT_EQ(ThrownMessage([&] { Create(system); }), u"CQ3DAdapterHead::FindBackBufferFormat: unknown case 41");
    EXPECT_EQ(ThrownMessage([&] { Create(TwoAdaptersThreeHeads(), 7); }), u"Q3DShaderModelToVersions: unknown case 7");
}

// The started library's heap reaction raises its exception; nothing is left behind (the fixture
// checks the heap).
TEST_F(Q3DRoot, AnExhaustedHeapRaisesTheHeapsException) {
    // Q3DCreate is called directly here because the test needs its own output string, filled
    // beforehand, to see that a failed creation leaves it alone.
    d3d9::SetSystemDesc(TwoAdaptersThreeHeads());
    StrW text(u"unchanged");
    const StrW key;
    // Armed only after the description and both strings exist, so that the one failing allocation
    // falls inside the call under test.
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(ThrownMessage([&] { Q3DCreate(0, &key, 800, 600, 6, true, &text); }), u"Out of memory");
    MemMgrFailNextAllocations(0);
    EXPECT_TRUE(text == u"unchanged");
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(ThrownMessage([&] { Q3DPickedFaceArrayCreate(); }), u"Out of memory");
    MemMgrFailNextAllocations(0);
}

TEST_F(Q3DRoot, SettingsRoundTripThroughTheRegistry) {
    RegistryFolder registry;
    const StrW key(u"Software\\Test\\Display\\");
    CQ3D* root = Create(TwoAdaptersThreeHeads(), 6, true, kCurrentUser, key);
    CQ3DAdapterHead* second = root->GetAdapter(1)->GetHead(1);
    // Every field differs from the defaults used for reading below, so a value that was not stored
    // or not read back cannot pass unnoticed.
    const SDisplaySettings written = {1024, 768, D3DFMT_X8R8G8B8, 2, true, false};
    // Starts at a value other than 0, so the check proves that WriteSettings reports success by
    // storing 0.
    uint32_t code = 99;
    root->WriteSettings(second, &written, &code);
    EXPECT_EQ(code, 0u);

    const SDisplaySettings defaults = {800, 600, D3DFMT_R5G6B5, 0, false, true};
    CQ3DAdapterHead* head = nullptr;
    SDisplaySettings read{};
    root->ReadSettings(&head, &read, &defaults);
    EXPECT_EQ(head, second);
    EXPECT_EQ(read.fullscreenWidth, 1024);
    EXPECT_EQ(read.fullscreenHeight, 768);
    EXPECT_EQ(read.fullscreenFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(read.textureReduction, 2);
    EXPECT_TRUE(read.vsync);
    EXPECT_FALSE(read.windowed);
    // The key was stored without its trailing backslash.
    EXPECT_EQ(RegValueReadStrDef(HKeyCurrentUser(), StrW(u"Software\\Test\\Display"), StrW(u"DeviceType"), StrW()),
              StrW(u"HAL"));

    // Each case stores good settings for one of Alpha's heads, then overwrites a single registry
    // value. An adapter that cannot be matched falls back to Beta's first head; a bad head index
    // keeps Alpha and falls back to its head 0. Names are compared with case, so "alpha" does not
    // find "Alpha".
    struct Case {
        const char* what;
        const char16_t* name;
        // A null string means that the number below is written as a DWORD instead.
        const char16_t* value;
        int32_t number;
        // The palettized case uses head 0 because the default it falls back to, R5G6B5, is offered
        // at 1024 x 768 there; head 1 has only X8R8G8B8 modes and could not show it.
        int32_t writtenHead; // of Alpha
        int32_t expectAdapter, expectHead;
        D3DFORMAT expectFormat;
    };
    // Adapter 0 is Beta (the first hardware adapter), adapter 1 Alpha.
    const Case cases[] = {
        {"a card no longer present", u"Adapter", u"Gamma", -1, 1, 0, 0, D3DFMT_X8R8G8B8},
        {"the name in another case", u"Adapter", u"alpha", -1, 1, 0, 0, D3DFMT_X8R8G8B8},
        {"head index beyond the heads", u"HeadIndex", nullptr, 5, 1, 1, 0, D3DFMT_X8R8G8B8},
        {"an unknown device type reads as HAL", u"DeviceType", u"XYZ", -1, 1, 1, 1, D3DFMT_X8R8G8B8},
        {"a palettized format keeps the default", u"FullscreenFormat", u"P8", -1, 0, 1, 0, D3DFMT_R5G6B5},
        {"a reference device matches no adapter", u"DeviceType", u"ref", -1, 1, 0, 0, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases) {
        // Writing the complete settings again also repairs the value that the previous case
        // overwrote.
        root->WriteSettings(root->GetAdapter(1)->GetHead(c.writtenHead), &written, &code);
        // Hides the fixture's member of the same name, which holds the explanation text.
        int32_t error = 0;
        if (c.value)
            RegValueWriteStrOpen(RegKeyOpenForWrite(HKeyCurrentUser(), root->keyPath, &error), StrW(c.name),
                                 StrW(c.value), &error);
        else
            RegValueWriteDWord(HKeyCurrentUser(), root->keyPath, StrW(c.name), uint32_t(c.number), &error);
        root->ReadSettings(&head, &read, &defaults);
        EXPECT_EQ(head, root->GetAdapter(c.expectAdapter)->GetHead(c.expectHead)) << c.what;
        EXPECT_EQ(read.fullscreenFormat, c.expectFormat) << c.what;
    }
    ObjectDestroy(root);

    // A root key the store does not have: the first write fails and its code comes back.
    root = Create(TwoAdaptersThreeHeads(), 6, true, 0x80000077, key);
    // Starts at 0, the success code, so the check below proves that a failure code was stored. The
    // null head is accepted here.
    code = 0;
    root->WriteSettings(nullptr, &written, &code);
    EXPECT_NE(code, 0u);
    ObjectDestroy(root);

    // Without a registry: the defaults, moved to the first hardware adapter's nearest mode.
    root = Create(TwoAdaptersThreeHeads());
    // No head offers 1700 x 1000. Beta's first head has 1600 x 900 and 800 x 600, so the nearer
    // 1600 x 900 is taken, and the format becomes that mode's X8R8G8B8. The texture reduction does
    // not depend on the mode and passes through as 3.
    const SDisplaySettings wide = {1700, 1000, D3DFMT_A8R8G8B8, 3, true, false};
    root->ReadSettings(&head, &read, &wide);
    EXPECT_EQ(head, root->GetAdapter(0)->GetHead(0));
    EXPECT_EQ(read.fullscreenWidth, 1600);
    EXPECT_EQ(read.fullscreenHeight, 900);
    EXPECT_EQ(read.fullscreenFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(read.textureReduction, 3);
    ObjectDestroy(root);
}

// The last two cases rest on the same rule: a window off every monitor covers zero on each head,
// which is a tie like the 100 against 100 columns before it. Beta wins ties although it is adapter
// 0 in the root, so both the search direction and the comparison used matter to callers.
TEST_F(Q3DRoot, HeadForWindowCoversTheLargestArea) {
    CQ3D* root = Create(TwoAdaptersThreeHeads());
    const CQ3DAdapter* beta = root->GetAdapter(0);
    const CQ3DAdapter* alpha = root->GetAdapter(1);
    struct Case {
        RECT window;
        const CQ3DAdapterHead* expected;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, alpha->GetHead(0)},
        {{1200, 0, 1600, 300}, alpha->GetHead(1)},   // 80 columns on the first, 320 on the second
        {{-300, 10, 200, 300}, beta->GetHead(0)},     // 300 against 200
        {{-100, 10, 100, 300}, beta->GetHead(0)},     // equal areas: the head met last wins
        {{5000, 5000, 5100, 5100}, beta->GetHead(0)},  // nowhere: the head met last
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->FindHeadForRect(false, c.window), c.expected)
            << c.window.left << "," << c.window.top << "," << c.window.right << "," << c.window.bottom;
    // A window's rectangle comes from the host's window services.
    {
        FakeWindows host;
        // The arguments are width, height, left and top: the window spans 1500 to 1700 across and
        // 100 to 300 down, entirely on Alpha's second head.
        HWND window = host.Add(200, 200, 1500, 100);
        EXPECT_EQ(root->FindHeadForWindow(false, window), alpha->GetHead(1));
    }
    // Deleting a null device has to be accepted, as no device was created on this root.
    root->DeleteDevice(nullptr);
    ObjectDestroy(root);
}

// The default description: the software adapter, then the cards of the DRM folder, which the layer
// lists without drawing with them.
TEST_F(Q3DRoot, TheSystemsAdaptersWithHonestMemoryFigures) {
    d3d9::ResetSystemDesc();
    StrW text;
    const StrW key;
    KvQ3D* handle = Q3DCreate(0, &key, 640, 480, 6, true, &text);
    CQ3D* root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(handle));
    ASSERT_GE(root->GetAdapterCount(), 1);
    // The software adapter has the lowest ordinal and the root lists the highest group first, so
    // it is the last entry however many cards the machine has.
    const CQ3DAdapter* software = root->GetAdapter(root->GetAdapterCount() - 1);
    EXPECT_EQ(Name(software), u"Software rasterizer");
    EXPECT_EQ(software->GetReasonUnsupported(), 0);
    // All bits set stands in place of an amount, for video and texture memory alike.
    EXPECT_EQ(software->GetHead(0)->GetVideoMemory(), 0xFFFFFFFFu);
    EXPECT_EQ(software->GetHead(0)->GetTextureMemory(), 0xFFFFFFFFu);
    EXPECT_TRUE(text == u"");
    ObjectDestroy(root);

    TempFolder temp;
    const std::string card = temp.Path("drm/card0/device/");
    std::filesystem::create_directories(card);
    std::ofstream(card + "vendor") << "0x1002\n";
    std::ofstream(card + "device") << "0x67df\n";
    std::ofstream(card + "mem_info_vram_total") << "4194304\n";
    // The id list writes its numbers without the 0x prefix that the card's files carry, and the
    // tab places the device under its vendor. The adapter's name joins the two entries: "Red
    // Vendor" and "Polar Chip".
    std::ofstream(temp.Path("pci.ids")) << "1002  Red Vendor\n\t67df  Polar Chip\n";
    setenv("KORVANEL_DRM_DIR", temp.Path("drm").c_str(), 1);
    setenv("KORVANEL_PCI_IDS", temp.Path("pci.ids").c_str(), 1);
    // Comes after both variables are set and before Q3DCreate, so that the default description is
    // made from the test's folder and not from the machine's.
    d3d9::ResetSystemDesc();
    root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 640, 480, 6, true, &text)));
    // The variables belong to the whole process, so they are removed before the first assertion
    // that could leave the test early.
    unsetenv("KORVANEL_DRM_DIR");
    unsetenv("KORVANEL_PCI_IDS");
    ASSERT_EQ(root->GetAdapterCount(), 2);
    const CQ3DAdapter* listed = root->GetAdapter(0);
    EXPECT_EQ(Name(listed), u"Red Vendor Polar Chip");
    // A card from the folder is listed but cannot be drawn with: shader model 0 fails the first
    // check, which gives reason 1, and it has neither modes nor a windowed format. Code that picks
    // an adapter to draw with has to use the supported list, which holds only the software
    // adapter.
    EXPECT_EQ(listed->GetReasonUnsupported(), 1);
    EXPECT_EQ(listed->GetShaderModel(), 0);
    EXPECT_EQ(listed->GetHead(0)->GetVideoMemory(), 4194304u);
    // The folder supplies only the total video memory, which comes back unchanged above; the
    // non-local figure gets the same all-bits value as the software adapter.
    EXPECT_EQ(listed->GetHead(0)->GetNonLocalVideoMemory(), 0xFFFFFFFFu);
    EXPECT_EQ(listed->GetHead(0)->GetModeCount(), 0);
    EXPECT_EQ(listed->GetHead(0)->GetWindowedFormat(), nullptr);
    EXPECT_EQ(root->GetSupportedAdapterCount(), 1);
    EXPECT_EQ(root->GetSupportedAdapter(0), root->GetAdapter(1));
    ObjectDestroy(root);
}

} // namespace
