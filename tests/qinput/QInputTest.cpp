// The controller list on a made-up /sys and /dev, the registry settings, and the failure text.
#include "qinput/QInput.h"

#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/RegistryFolder.h"
#include "support/ScopedEnv.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

using namespace dinput;

namespace {

// A capability bitmap as the kernel writes it: words most significant first.
std::string Bitmap(std::initializer_list<uint32_t> bits) {
    std::vector<uint64_t> words(1, 0);
    for (uint32_t b : bits) {
        if (words.size() <= b / 64)
            words.resize(b / 64 + 1, 0);
        words[b / 64] |= uint64_t(1) << (b % 64);
    }
    std::string text;
    char buffer[24];
    for (size_t i = words.size(); i-- > 0;) {
        std::snprintf(buffer, sizeof buffer, i + 1 == words.size() ? "%llx" : " %llx",
                      (unsigned long long)words[i]);
        text += buffer;
    }
    return text + "\n";
}

struct Device {
    std::string name;
    std::string abs, key;
    std::string uniq, phys;
    uint32_t vendor = 0x045e, product = 0x028e;
    bool node = true;
};

Device Gamepad() {
    return {"Pad \xC3\x9F One", Bitmap({0, 1, 2, 3, 4, 5, 0x10, 0x11}),
            Bitmap({0x130, 0x131, 0x133, 0x134, 0x136, 0x137, 0x13a, 0x13b}), "",
            "usb-0000:00:14.0-1/input0"};
}
Device Stick() {
    Device d{"Flight Stick", Bitmap({0, 1, 6}), Bitmap({0x120, 0x121, 0x122, 0x2c0}), "SN123",
             "usb-0000:00:14.0-2/input0"};
    d.vendor = 0x044f;
    d.product = 0xb10a;
    return d;
}
Device Keyboard() {
    return {"Keys", Bitmap({}), Bitmap({1, 2, 3, 30, 31}), "", "isa0060/serio0/input0"};
}
Device Mouse() {
    return {"Mouse", Bitmap({}), Bitmap({0x110, 0x111}), "", "usb-mouse"};
}
Device Touchpad() {
    return {"Touchpad", Bitmap({0, 1, 0x18, 0x35, 0x36}), Bitmap({0x110, 0x145, 0x14a}), "", "i8042"};
}
Device Unplugged() {
    Device d = Stick();
    d.name = "Gone";
    d.uniq = "other";
    d.node = false;
    return d;
}

class InputTree {
public:
    explicit InputTree(const TempFolder& temp) : temp(temp), root(temp.Path("input")) {}
    void Clear() { std::filesystem::remove_all(root); }
    void Add(int event, const Device& d) {
        std::string dir = "input/sys/class/input/event" + std::to_string(event) + "/device/";
        temp.MakeFolder(dir + "capabilities");
        temp.MakeFolder(dir + "id");
        temp.MakeFolder("input/dev/input");
        temp.Write(dir + "name", d.name + "\n");
        temp.Write(dir + "capabilities/abs", d.abs);
        temp.Write(dir + "capabilities/key", d.key);
        temp.Write(dir + "capabilities/ff", "0\n");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04x\n", 3u);
        temp.Write(dir + "id/bustype", hex);
        std::snprintf(hex, sizeof hex, "%04x\n", d.vendor);
        temp.Write(dir + "id/vendor", hex);
        std::snprintf(hex, sizeof hex, "%04x\n", d.product);
        temp.Write(dir + "id/product", hex);
        temp.Write(dir + "id/version", "0110\n");
        temp.Write(dir + "uniq", d.uniq + "\n");
        temp.Write(dir + "phys", d.phys + "\n");
        if (d.node)
            temp.Write("input/dev/input/event" + std::to_string(event), "");
    }
    const std::string& Root() const { return root; }

private:
    const TempFolder& temp;
    std::string root;
};

class QInputTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        SetAvailableLanguages(0xFF);
    }
    void TearDown() override {
        d3d9::FaultClear();
        SetCurrentLanguage(kLanguageEnglish);
        SetAvailableLanguages(1);
        FileTest::TearDown();
    }
    void Standard() {
        tree.Add(3, Keyboard());
        tree.Add(5, Mouse());
        tree.Add(7, Gamepad());
        tree.Add(8, Touchpad());
        tree.Add(12, Unplugged());
        tree.Add(20, Stick());
    }
    CQInput* Make(uint32_t root = 0x80000001u, StrW* text = nullptr) {
        StrW ignored;
        return new CQInput(nullptr, root, StrW(u"Software\\Test\\Input"), false, nullptr, nullptr,
                           text ? text : &ignored);
    }
    std::vector<KvGUID> Guids(CQInput* input) {
        std::vector<KvGUID> guids;
        for (int32_t i = 0; i < input->GetAdapterCount(); ++i)
            guids.push_back(*input->GetAdapter(i)->GetGUID());
        return guids;
    }

    RegistryFolder registry;
    InputTree tree{temp};
    ScopedEnv inputRoot{"KORVANEL_INPUT_ROOT", tree.Root()};
};

bool Same(const KvGUID& a, const KvGUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(QInputTest, ListsOnlyControllersWithADeviceNodeByName) {
    Standard();
    StrW text(u"stale");
    CQInput* input = Make(0x80000001u, &text);
    EXPECT_EQ(text.length, 0);
    ASSERT_EQ(input->GetAdapterCount(), 2);
    EXPECT_EQ(ToUtf8(input->GetAdapter(0)->GetName()->chars, size_t(input->GetAdapter(0)->GetName()->length)),
              "Pad \xC3\x9F One");
    EXPECT_EQ(ToUtf8(input->GetAdapter(1)->GetName()->chars, size_t(input->GetAdapter(1)->GetName()->length)),
              "Flight Stick");
    EXPECT_EQ(input->GetAdapter(0)->GetID(), input->GetAdapter(0)->GetGUID()->data1);
    EXPECT_FALSE(Same(*input->GetAdapter(0)->GetGUID(), *input->GetAdapter(1)->GetGUID()));
    int32_t index = 5;
    EXPECT_TRUE(input->FindAdapter(input->GetAdapter(1)->GetGUID(), &index));
    EXPECT_EQ(index, 1);
    KvGUID none{};
    EXPECT_FALSE(input->FindAdapter(&none, &index));
    EXPECT_EQ(index, -1);
    delete input;
}

TEST_F(QInputTest, CapabilitiesComeFromTheBitmaps) {
    Standard();
    std::vector<Controller> found = ListControllers();
    ASSERT_EQ(found.size(), 2u);
    IDirectInput8W* di = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                 reinterpret_cast<void**>(&di), nullptr),
              DI_OK);
    struct Expected {
        uint32_t type, axes, buttons, povs;
    } expected[] = {{DI8DEVTYPE_GAMEPAD | 0x200 | DIDEVTYPE_HID, 6, 8, 1},
                    {DI8DEVTYPE_JOYSTICK | 0x200 | DIDEVTYPE_HID, 3, 4, 0}};
    for (size_t i = 0; i < 2; ++i) {
        IDirectInputDevice8W* device = nullptr;
        ASSERT_EQ(di->CreateDevice(found[i].guid, &device, nullptr), DI_OK);
        DIDEVCAPS caps{};
        EXPECT_EQ(device->GetCapabilities(&caps), DIERR_INVALIDPARAM);
        caps.dwSize = sizeof caps;
        ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
        EXPECT_EQ(caps.dwFlags, DIDC_ATTACHED);
        EXPECT_EQ(caps.dwDevType, expected[i].type) << i;
        EXPECT_EQ(caps.dwAxes, expected[i].axes) << i;
        EXPECT_EQ(caps.dwButtons, expected[i].buttons) << i;
        EXPECT_EQ(caps.dwPOVs, expected[i].povs) << i;
        EXPECT_EQ(device->RunControlPanel(nullptr, 0), 1);
        device->Release();
    }
    di->Release();
}

TEST_F(QInputTest, GuidsFollowTheControllerNotItsEventNumber) {
    Standard();
    CQInput* first = Make();
    std::vector<KvGUID> before = Guids(first);
    delete first;
    tree.Clear();
    tree.Add(1, Stick());
    tree.Add(2, Gamepad());
    CQInput* renumbered = Make();
    std::vector<KvGUID> after = Guids(renumbered);
    delete renumbered;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(Same(after[0], before[1]));
    EXPECT_TRUE(Same(after[1], before[0]));
    // Without a serial number the connector tells two equal controllers apart; with one it does not.
    tree.Clear();
    Device pad = Gamepad();
    pad.phys = "usb-0000:00:14.0-4/input0";
    Device stick = Stick();
    stick.phys = "elsewhere";
    tree.Add(2, pad);
    tree.Add(3, stick);
    CQInput* moved = Make();
    std::vector<KvGUID> movedGuids = Guids(moved);
    delete moved;
    EXPECT_FALSE(Same(movedGuids[0], before[0]));
    EXPECT_TRUE(Same(movedGuids[1], before[1]));
}

TEST_F(QInputTest, SelectionAndReversedAxisSurviveANewObject) {
    Standard();
    CQInput* input = Make();
    EXPECT_EQ(input->GetSelectedAdapter(), nullptr);
    int32_t error = -1;
    input->SetSelectedAdapter(input->GetAdapter(1), &error);
    EXPECT_EQ(error, 0);
    input->GetAdapter(1)->SetReverseXAxis(true);
    KvGUID chosen = *input->GetAdapter(1)->GetGUID();
    delete input;

    HKEY key = RegKeyOpenRead(HKeyCurrentUser(), StrW(u"Software\\Test\\Input"), &error);
    ASSERT_NE(key, nullptr);
    uint32_t type = 0, size = 64;
    uint8_t bytes[64];
    ASSERT_TRUE(RegValueQuery(key, StrW(u"SelectedJoystick"), &type, bytes, &size, &error));
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(size, 16u);

    CQInput* again = Make();
    IQInputAdapter* selected = again->GetSelectedAdapter();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(Same(*selected->GetGUID(), chosen));
    EXPECT_TRUE(selected->IsReverseXAxis());
    EXPECT_FALSE(again->GetAdapter(0)->IsReverseXAxis());
    again->SetSelectedAdapter(nullptr, &error);
    EXPECT_EQ(again->GetSelectedAdapter(), nullptr);
    delete again;
}

TEST_F(QInputTest, WithoutARegistryRootNothingIsKept) {
    Standard();
    CQInput* input = Make(0);
    ASSERT_EQ(input->GetAdapterCount(), 2);
    auto* adapter = static_cast<CQInputAdapter*>(input->GetAdapter(0));
    EXPECT_EQ(adapter->keyPath.length, 0);
    adapter->SetReverseXAxis(true);
    EXPECT_TRUE(adapter->IsReverseXAxis());
    int32_t error = 0;
    input->SetSelectedAdapter(adapter, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(input->GetSelectedAdapter(), nullptr);
    delete input;
}

TEST_F(QInputTest, AFailingInputSystemGivesItsTextInTheCurrentLanguage) {
    Standard();
    struct Case {
        Language language;
        const char16_t* text;
    } cases[] = {
        {kLanguageEnglish, u"The installed version of DirectX does not match the required version."},
        {kLanguageDutch,
         u"De ge\u00EFnstalleerde versie van DirectX komt niet overeen met de benodigde versie."},
        {kLanguageGerman,
         u"Die installierte Version von DirectX entspricht nicht der ben\u00F6tigten Version."},
        {kLanguageFrench,
         u"La version de DirectX install\u00E9 de correspond pas \u00E0 la version requise."},
        {kLanguageItalian,
         u"La versione installata di DirectX non \u00E8 compatibile con la versione richiesta."},
        {kLanguageSwedish, u"The installed version of DirectX does not match the required version."},
    };
    for (const Case& c : cases) {
        SetCurrentLanguage(c.language);
        d3d9::FaultSet("DirectInput8Create", DIERR_OLDDIRECTINPUTVERSION, 1);
        StrW text;
        CQInput* input = Make(0x80000001u, &text);
        EXPECT_EQ(input->GetAdapterCount(), 0);
        EXPECT_TRUE(text == StrW(c.text)) << ToUtf8(text.chars, size_t(text.length));
        delete input;
    }
}

TEST_F(QInputTest, NoInputFolderListsNothingWithoutError) {
    StrW text(u"stale");
    CQInput* input = Make(0x80000001u, &text);
    EXPECT_EQ(input->GetAdapterCount(), 0);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(input->GetSelectedAdapter(), nullptr);
    delete input;
}

TEST_F(QInputTest, AControllerGoneSinceTheListingRaisesAtItsControlPanel) {
    Standard();
    CQInput* input = Make();
    ASSERT_EQ(input->GetAdapterCount(), 2);
    input->GetAdapter(0)->ShowControlPanel(nullptr);
    tree.Clear();
    try {
        input->GetAdapter(0)->ShowControlPanel(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (CException& e) {
        EXPECT_TRUE(StrW(e.GetMessage()) ==
                    StrW(u"The device or device instance is not registered: IDirectInput8::CreateDevice()"));
    }
    delete input;
}

// Creating the input object listed the event devices again for each controller (200 of them: 5.8 s).
TEST_F(QInputTest, CreatingTheInputObjectListsTheDevicesOnce) {
    for (int i = 0; i < 8; ++i) {
        Device d = Gamepad();
        d.phys = "usb-0000:00:14.0-" + std::to_string(i) + "/input0";
        tree.Add(i, d);
    }
    const uint64_t before = ControllerListings();
    CQInput* input = Make();
    EXPECT_EQ(input->GetAdapterCount(), 8);
    EXPECT_EQ(ControllerListings() - before, 1u);
    delete input;
}

// A name cut at 259 units ended on the first half of a character that takes two.
TEST_F(QInputTest, ALongNameIsCutOnAWholeCharacter) {
    const struct {
        int32_t before; // ASCII letters before the two-unit character
        int32_t units;  // the name's length as kept
    } cases[] = {{258, 258}, {257, 259}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        tree.Clear();
        Device d = Gamepad();
        d.name = std::string(size_t(c.before), 'a') + "\xF0\x9F\x98\x80" + "bc";
        tree.Add(7, d);
        CQInput* input = Make();
        ASSERT_EQ(input->GetAdapterCount(), 1);
        const StrW* name = input->GetAdapter(0)->GetName();
        EXPECT_EQ(name->length, c.units);
        const char16_t last = name->chars[name->length - 1];
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a lone first half";
        delete input;
    }
}

} // namespace
