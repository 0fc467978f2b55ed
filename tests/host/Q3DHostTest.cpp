// Format, display-mode and shader-model exports as a host calls them.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Q3DExports : public testing::Test {
protected:
    void SetUp() override {
        MvLibInitialize(nullptr, "Korvanel.dll");
        out = StrWCreate(nullptr, 0);
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override {
        StrWDelete(out);
        MvLibFinalize();
    }
    std::u16string Out() const { return std::u16string(out->chars, size_t(out->length)); }
    StrW* out = nullptr;
};

TEST_F(Q3DExports, TextsAndDescriptions) {
    EXPECT_EQ(std::u16string(D3DFormatToStr(0x35545844)), u"DXT5");
    _D3DMultisampleTypeToStr(out, 8, 2);
    EXPECT_EQ(Out(), u"8 metingen");

    SFormatDesc d;
    Q3DGetFormatDesc(&d, 75);
    EXPECT_EQ(d.d, 24);
    EXPECT_EQ(d.s, 8);
    EXPECT_EQ(d.totalBits, 32);
    EXPECT_EQ(d.classFlags, 4u);
    static_assert(sizeof(SFormatDesc) == 20);

    SDisplayMode mode = {1024, 768, 22};
    _Q3DDispModeToStr(out, &mode);
    EXPECT_EQ(Out(), u"1024x768, 24 bits");

    uint32_t vs = 0, ps = 0;
    Q3DShaderModelToVersions(&vs, &ps, 5);
    EXPECT_EQ(vs, 0xFFFE0200u);
    EXPECT_EQ(ps, 0xFFFF0200u);
    EXPECT_EQ(Q3DShaderModelFromVersions(vs, 0xFFFF0104u), 5);
    Q3DShaderModelToStr(6, out);
    EXPECT_EQ(Out(), u"Shader Model 3.0");
}

} // namespace
