// Format, display-mode and shader-model exports as a host calls them.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plain exports are checked in two groups: conversions that need no object, and calls on a root
// made by Q3DCreate, walked from adapter to head to mode. Texts land in the fixture's shared out
// record, so each Out() check has to follow its call before the next one overwrites it. Adapters
// and heads are reached through the root, and only the root and the face array are deleted.
class Q3DExports : public HostOutputTest {};

TEST_F(Q3DExports, TextsAndDescriptions) {
    // The code is four ASCII characters, low byte first: 0x44 D, 0x58 X, 0x54 T, 0x35 5.
    EXPECT_EQ(std::u16string(D3DFormatToStr(0x35545844)), u"DXT5");
    _D3DMultisampleTypeToStr(out, 8, 2);
    EXPECT_EQ(Out(), u"8 metingen");

    SFormatDesc d;
    // Format 75 has 24 depth bits and 8 stencil bits, which add up to the 32 in totalBits.
    Q3DGetFormatDesc(&d, 75);
    EXPECT_EQ(d.d, 24);
    EXPECT_EQ(d.s, 8);
    EXPECT_EQ(d.totalBits, 32);
    EXPECT_EQ(d.classFlags, 4u);
    static_assert(sizeof(SFormatDesc) == 20);

    // Format 22 takes 32 bits a pixel, but the text counts the colour bits alone, 8 + 8 + 8 = 24.
    SDisplayMode mode = {1024, 768, 22};
    _Q3DDispModeToStr(out, &mode);
    EXPECT_EQ(Out(), u"1024x768, 24 bits");

    uint32_t vs = 0, ps = 0;
    // In both results the high word tells vertex (0xFFFE) from pixel (0xFFFF) shaders and the low
    // word is the version, 0x0200 for 2.0.
    Q3DShaderModelToVersions(&vs, &ps, 5);
    EXPECT_EQ(vs, 0xFFFE0200u);
    EXPECT_EQ(ps, 0xFFFF0200u);
    // Pixel version 1.4 beside vertex version 2.0 still gives 5, so more than one pair of versions
    // maps to that model.
    EXPECT_EQ(Q3DShaderModelFromVersions(vs, 0xFFFF0104u), 5);
    Q3DShaderModelToStr(6, out);
    EXPECT_EQ(Out(), u"Shader Model 3.0");
}

} // namespace

TEST_F(Q3DExports, RootAdaptersAndPickedFaces) {
    StrW* key = StrWCreate(u"", 0);
    KvQ3D* root = Q3DCreate(0, key, 640, 480, 6, true, out);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Out(), u"");
    const int32_t count = Q3DGetAdapterCount(root);
    ASSERT_GE(count, 1);
    // The count is one past the last valid index, and an index out of range gives null.
    EXPECT_EQ(Q3DGetAdapter(root, count), nullptr);
    // The software adapter comes last (ordinal 0) and has no video memory of its own.
    KvQ3DAdapter* software = Q3DGetAdapter(root, count - 1);
    Q3DAdapterGetName(software, out);
    EXPECT_EQ(Out(), u"Software rasterizer");
    EXPECT_EQ(Q3DAdapterGetReasonUnsupported(software), Q3D_ADAPTER_SUPPORTED);
    EXPECT_EQ(Q3DAdapterGetShaderModel(software), 6);
    KvQ3DAdapterHead* head = Q3DAdapterGetHead(software, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Q3DAdapterHeadGetVideoMemory(head), Q3D_MEMORY_UNKNOWN);
    SDisplayMode mode = {};
    ASSERT_TRUE(Q3DAdapterHeadGetMode(head, 0, &mode));
    EXPECT_EQ(mode.width, 640u);
    EXPECT_FALSE(Q3DAdapterHeadGetMode(head, Q3DAdapterHeadGetModeCount(head), &mode));

    SDisplaySettings defaults = {640, 480, 22, 0, false, true}, settings = {};
    KvQ3DAdapterHead* chosen = nullptr;
    Q3DReadSettings(root, &chosen, &settings, &defaults);
    EXPECT_EQ(chosen, head);
    EXPECT_EQ(settings.fullscreenWidth, 640);
    ObjectDelete(reinterpret_cast<KvObject*>(root));
    StrWDelete(key);

    KvQ3DPickedFaceArray* faces = Q3DPickedFaceArrayCreate();
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(Q3DPickedFaceArrayGetCount(faces), 0);
    // A count of 3 makes indices 0 to 2 valid; the new faces start with face 0.
    Q3DPickedFaceArraySetCount(faces, 3);
    ASSERT_NE(Q3DPickedFaceArrayGetFace(faces, 2), nullptr);
    EXPECT_EQ(Q3DPickedFaceArrayGetFace(faces, 2)->face, 0);
    EXPECT_EQ(Q3DPickedFaceArrayGetFace(faces, 3), nullptr);
    Q3DPickedFaceArrayClear(faces);
    EXPECT_EQ(Q3DPickedFaceArrayGetCount(faces), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(faces));
}
