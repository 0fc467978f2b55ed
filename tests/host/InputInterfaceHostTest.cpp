// The input object through its C++ interfaces, on a made-up device tree and registry folder.
#include "HostSupport.h"

#include "korvanel/Input.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// One gamepad on event4: X and Y axes, the first gamepad button.
void Controller(const std::string& root) {
    std::string dir = root + "/sys/class/input/event4/device/";
    Write(dir + "name", "Host Pad\n");
    Write(dir + "capabilities/abs", "3\n");
    Write(dir + "capabilities/key", "1000000000000 0 0 0 0\n");
    Write(dir + "id/bustype", "0003\n");
    Write(dir + "id/vendor", "1234\n");
    Write(dir + "id/product", "5678\n");
    Write(dir + "id/version", "0100\n");
    Write(dir + "uniq", "\n");
    Write(dir + "phys", "usb-1\n");
    Write(root + "/dev/input/event4", "");
}

class InputHost : public HostOutputTest {
protected:
    void SetUp() override {
        setenv("KORVANEL_REGISTRY_DIR", (temp.root + "/registry").c_str(), 1);
        setenv("KORVANEL_INPUT_ROOT", (temp.root + "/input").c_str(), 1);
        HostOutputTest::SetUp();
        Controller(temp.root + "/input");
    }
    void TearDown() override {
        HostOutputTest::TearDown();
        unsetenv("KORVANEL_INPUT_ROOT");
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    HostTempFolder temp;
};

TEST_F(InputHost, ControllersSelectionAndAxisThroughTheInterfaces) {
    StrW* key = HostStr("Software\\HostTest\\Input");
    IQInput* input =
        KvInterfaceOf<IQInput>(QInputCreate(nullptr, 0x80000001u, key, false, nullptr, nullptr, out));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(Out(), u"");
    ASSERT_EQ(input->GetAdapterCount(), 1);
    IQInputAdapter* pad = input->GetAdapter(0);
    EXPECT_EQ(std::u16string(pad->GetName()->chars, size_t(pad->GetName()->length)), u"Host Pad");
    EXPECT_EQ(pad->GetID(), pad->GetGUID()->data1);
    EXPECT_EQ(pad->GetTag(), 0);
    int32_t index = -1;
    EXPECT_TRUE(input->FindAdapter(pad->GetGUID(), &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(input->GetSelectedAdapter(), nullptr);
    int32_t error = -1;
    input->SetSelectedAdapter(pad, &error);
    EXPECT_EQ(error, 0);
    pad->SetReverseXAxis(true);
    pad->ShowControlPanel(nullptr);
    delete input;

    input = KvInterfaceOf<IQInput>(QInputCreate(nullptr, 0x80000001u, key, false, nullptr, nullptr, out));
    ASSERT_NE(input, nullptr);
    IQInputAdapter* selected = input->GetSelectedAdapter();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->IsReverseXAxis());
    ObjectDelete(reinterpret_cast<KvObject*>(input));
    StrWDelete(key);
}

} // namespace
