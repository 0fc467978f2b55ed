// The design materials: generated names, axis sharing, the packing cache, bad names, devices without
// compressed textures, copies and dependencies.
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "Sim/Scenery/SimSceneryMaterial.h"

#include "foundation/containers/StrWList.h"
#include "foundation/io/Files.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

using namespace dsgnscenerytest;

// Each test starts with four small source images in the source folder and an empty-handed mesh
// from the base fixture. Tests set texture paths on a material, call BuildTextures, and judge the
// result by which files lie in the work folder and what the run-time material points to.
class DsgnMaterials : public DsgnSceneryMeshTest {
protected:
    void SetUp() override {
        DsgnSceneryMeshTest::SetUp();
        // The varying argument wraps to a byte and differs for each name: d.png gives 100 + 40 * 5
        // = 300, which becomes 44, while d2.png gives 84, b.png 42 and s.png 59. The packing test
        // depends on d.png and d2.png producing different files.
        for (const char* name : {"d.png", "d2.png", "b.png", "s.png"})
            ASSERT_TRUE(WriteFlatPng(Source(name), 8, 8, 100, uint8_t(name[0] + 40 * std::strlen(name)), 30));
    }
    StrW Src(const char* name) const { return Wide(Source(name)); }
    // Collecting into a set makes the comparison independent of the order readdir returns. Names
    // that begin with a dot are skipped, which also drops the "." and ".." entries. A folder that
    // cannot be opened reads as an empty set.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        if (DIR* d = opendir(work.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Reads in binary mode so that no byte is translated and two packed files can be compared
    // exactly. A file that cannot be opened yields an empty string.
    std::string Bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A generated name as the engine spells it: the work folder, a backslash, the name.
    std::string Named(const std::string& name) const { return work + "\\" + name; }
    // The name "rock" becomes the stem of every file this material generates, followed by the axis
    // letter and the kind, as in rockX_dm.dds. The material belongs to the mesh, so tests that add
    // several take each one out again by index.
    CDsgnSceneryDetailMaterial* Detail(int32_t type) {
        CDsgnSceneryDetailMaterial* m = mesh->AddDetailMaterial();
        m->SetName(StrW(u"rock"));
        m->SetDetailType(type);
        return m;
    }
};

// The normal file is built from the specular texture even when there is no bump texture. With no
// diffuse source there is no _dm file either, and the run-time material keeps an empty diffuse
// path.
TEST_F(DsgnMaterials, ABaseMaterialWithOnlyASpecularTexturePacksOnlyItsNormalFile) {
    CDsgnSceneryBaseMaterial* base = mesh->GetBaseMaterial();
    base->SetTextureSpecPath(Src("s.png"));
    base->SetGlossiness(0.5f);
    // Starting from -1 means a 0 afterwards can only have been written by the build.
    int32_t error = -1;
    base->BuildTextures(false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"Base_nm.dds"});
    ASSERT_NE(base->simMaterial, nullptr);
    EXPECT_EQ(ToUtf8(base->simMaterial->normalPath), Named("Base_nm.dds"));
    EXPECT_EQ(base->simMaterial->diffusePath.length, 0);
    EXPECT_EQ(base->simMaterial->Glossiness, 0.5f);
    EXPECT_NE(base->simMaterial->normalTexture, nullptr); // loaded through the owner's manager
}

// With one axis only the Z paths count. With three axes, an axis whose sources equal those of an
// earlier axis uses the earlier axis's file: diffuse d, d2, d packs X and Y, and Z refers to
// rockX_dm.dds. When X is empty, Y is the first to be named and Z shares with it.
TEST_F(DsgnMaterials, TheTypeDecidesWhichAxesArePackedAndEqualSourcesShareAFile) {
    struct Case {
        const char* what;
        int32_t type;
        const char* diffuse[3];
        const char* bump[3];
        // The complete content of the work folder after the build, so an extra file fails the case
        // as surely as an absent one.
        std::set<std::string> files;
    } cases[] = {
        {"one axis with nine paths: Z only", kDetailTypeOneAxis, {"d.png", "d2.png", "d.png"}, {"b.png", "b.png", "s.png"},
         {"rockZ_dm.dds", "rockZ_nm.dds"}},
        {"three axes, one diffuse", kDetailTypeThreeAxes, {"d.png", "d.png", "d.png"}, {"", "", ""}, {"rockX_dm.dds"}},
        {"three axes, Y and Z alike without X", kDetailTypeThreeAxes, {"", "d2.png", "d2.png"}, {"", "b.png", "b.png"},
         {"rockY_dm.dds", "rockY_nm.dds"}},
        {"three axes, Z like X, Y apart", kDetailTypeThreeAxes, {"d.png", "d2.png", "d.png"}, {"b.png", "s.png", "b.png"},
         {"rockX_dm.dds", "rockY_dm.dds", "rockX_nm.dds", "rockY_nm.dds"}},
    };
    for (const Case& c : cases) {
        // The folder is compared as a whole, and an unforced build would keep a file left by the
        // previous case, so each case begins with an empty one. WorkFiles returns a copy, so
        // deleting during the loop does not disturb it.
        for (const std::string& f : WorkFiles())
            std::remove(Generated(f).c_str());
        CDsgnSceneryDetailMaterial* m = Detail(c.type);
        using Setter = void (CDsgnSceneryDetailMaterial::*)(const StrW&);
        // Tables of member pointers let the axis number pick the setter: 0 is X, 1 is Y and 2 is
        // Z, the same order as the columns of the cases.
        const Setter diffuse[3] = {&CDsgnSceneryDetailMaterial::SetTextureDiffPathX,
                                   &CDsgnSceneryDetailMaterial::SetTextureDiffPathY,
                                   &CDsgnSceneryDetailMaterial::SetTextureDiffPathZ};
        const Setter bump[3] = {&CDsgnSceneryDetailMaterial::SetTextureBumpPathX,
                                &CDsgnSceneryDetailMaterial::SetTextureBumpPathY,
                                &CDsgnSceneryDetailMaterial::SetTextureBumpPathZ};
        const Setter spec[3] = {&CDsgnSceneryDetailMaterial::SetTextureSpecPathX,
                                &CDsgnSceneryDetailMaterial::SetTextureSpecPathY,
                                &CDsgnSceneryDetailMaterial::SetTextureSpecPathZ};
        for (int a = 0; a < 3; ++a) {
            (m->*diffuse[a])(*c.diffuse[a] ? Src(c.diffuse[a]) : StrW());
            (m->*bump[a])(*c.bump[a] ? Src(c.bump[a]) : StrW());
            // The one-axis case gets specular paths as well, which makes nine paths in all. Those
            // of X and Y have to be ignored for the expected two Z files to come out.
            if (c.type == kDetailTypeOneAxis)
                (m->*spec[a])(Src("s.png"));
        }
        int32_t error = -1;
        m->BuildTextures(false, &error);
        ASSERT_EQ(error, 0) << c.what;
        EXPECT_EQ(WorkFiles(), c.files) << c.what;
        // The material just added is the last one, so this index removes it and the next case
        // starts from the same count.
        mesh->RemoveDetailMaterial(mesh->GetDetailMaterialCount() - 1);
    }
}

// All three axes share one diffuse source, but only Z has a specular texture. The diffuse name is
// therefore X's for every axis, while the normal file carries Z's own letter because no earlier
// axis has one to share.
TEST_F(DsgnMaterials, SharedNamesReachTheRunTimeMaterialAndTheDependenciesOncePerAxis) {
    CDsgnSceneryDetailMaterial* m = Detail(kDetailTypeThreeAxes);
    for (auto set : {&CDsgnSceneryDetailMaterial::SetTextureDiffPathX, &CDsgnSceneryDetailMaterial::SetTextureDiffPathY,
                     &CDsgnSceneryDetailMaterial::SetTextureDiffPathZ})
        (m->*set)(Src("d.png"));
    m->SetTextureSpecPathZ(Src("s.png"));
    int32_t error = -1;
    m->BuildTextures(false, &error);
    ASSERT_EQ(error, 0);
    // The three-axis type has its own run-time class with a path per axis. The cast gives null for
    // any other class, which the assertion catches before the arrays are read.
    auto* three = dynamic_cast<CSimSceneryDetailMaterial3D*>(m->simMaterial);
    ASSERT_NE(three, nullptr);
    for (const StrW& path : three->diffusePaths)
        EXPECT_EQ(ToUtf8(path), Named("rockX_dm.dds"));
    EXPECT_EQ(three->normalPaths[0].length, 0);
    EXPECT_EQ(ToUtf8(three->normalPaths[2]), Named("rockZ_nm.dds"));
    CStrWList<void> list;
    m->GetDependencies(&list);
    std::vector<std::string> names;
    for (int32_t k = 0; k < list.count; ++k)
        names.push_back(ToUtf8(list.Name(k)));
    const std::string d = Source("d.png");
    // Sources come first, then generated files, each group with diffuse before the normal side and
    // X, Y, Z in order. Nothing is merged: d.png and rockX_dm.dds each appear three times, once
    // for each axis that uses them.
    EXPECT_EQ(names, (std::vector<std::string>{d, d, d, Source("s.png"), Named("rockX_dm.dds"), Named("rockX_dm.dds"),
                                               Named("rockX_dm.dds"), Named("rockZ_nm.dds")}));
}

// An unforced build accepts an existing file under the generated name without asking which source
// it came from. Only the forced build packs over it.
TEST_F(DsgnMaterials, AGeneratedFileIsPackedOnceUntilTheBuildIsForced) {
    CDsgnSceneryBaseMaterial* base = mesh->GetBaseMaterial();
    base->SetTextureDiffPath(Src("d.png"));
    int32_t error = -1;
    base->BuildTextures(false, &error);
    ASSERT_EQ(error, 0);
    const std::string packed = Bytes(Generated("Base_dm.dds"));
    // Another valid DDS in its place tells whether the next build packs again.
    base->SetTextureDiffPath(Src("d2.png"));
    // Forcing is needed here because Base_dm.dds already exists. The file name comes from the
    // material and not from the source, so d2.png lands in the same place.
    base->BuildTextures(true, &error);
    const std::string other = Bytes(Generated("Base_dm.dds"));
    ASSERT_NE(other, packed);
    // The source is d.png again while the file still holds the packed d2.png, so unchanged bytes
    // show that the unforced build left the file alone.
    base->SetTextureDiffPath(Src("d.png"));
    base->BuildTextures(false, &error);
    EXPECT_EQ(Bytes(Generated("Base_dm.dds")), other);
    base->BuildTextures(false, &error);
    EXPECT_EQ(Bytes(Generated("Base_dm.dds")), other);
    base->BuildTextures(true, &error);
    EXPECT_EQ(error, 0);
    // Equality with the first result also requires packing to give the same bytes for the same
    // source each time.
    EXPECT_EQ(Bytes(Generated("Base_dm.dds")), packed);
}

TEST_F(DsgnMaterials, ANameThatCannotBePartOfAFileNameFailsWith20AndWritesNothing) {
    // Path separators, a colon, and names made of dots alone are refused. The build is forced, so
    // the error cannot be avoided by accepting a file that is already there.
    for (const char16_t* name : {u"a/b", u"a\\b", u"c:x", u".", u"..", u"..."}) {
        CDsgnSceneryDetailMaterial* m = Detail(kDetailTypeOneAxis);
        m->SetName(StrW(name));
        m->SetTextureDiffPathZ(Src("d.png"));
        int32_t error = 0;
        m->BuildTextures(true, &error);
        EXPECT_EQ(error, 20) << ToUtf8(StrW(name));
        EXPECT_EQ(m->simMaterial, nullptr);
        EXPECT_TRUE(WorkFiles().empty());
        // Each refused material is the only one in the mesh, so it sits at index 0.
        mesh->RemoveDetailMaterial(0);
    }
    // A dot inside an otherwise ordinary name is accepted and kept as it is: "a.b" gives
    // a.bZ_dm.dds.
    CDsgnSceneryDetailMaterial* m = Detail(kDetailTypeOneAxis);
    m->SetName(StrW(u"a.b"));
    m->SetTextureDiffPathZ(Src("d.png"));
    int32_t error = -1;
    m->BuildTextures(false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"a.bZ_dm.dds"});
}

// An unknown type is reported by an exception and not through the error argument. A material
// without an owner is not an error: even a forced build returns 0, writes nothing and leaves no
// run-time material.
TEST_F(DsgnMaterials, AnUnknownTypeThrowsAndAMaterialWithoutOwnerOnlyDropsItsRunTimeMaterial) {
    CDsgnSceneryDetailMaterial* m = Detail(2);
    int32_t error = 0;
    EXPECT_ANY_THROW(m->BuildTextures(false, &error));
    EXPECT_EQ(m->simMaterial, nullptr);
    CDsgnSceneryBaseMaterial loose;
    loose.SetTextureDiffPath(Src("d.png"));
    loose.BuildTextures(true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(loose.simMaterial, nullptr);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(DsgnMaterials, ACopyTakesTheDesignerValuesButNotVisibilityOwnerOrUse) {
    CDsgnSceneryDetailMaterial* m = Detail(kDetailTypeThreeAxes);
    m->SetDetailSize(3);
    m->SetFadePixelSize(9);
    m->SetGlossiness({1, 2, 3});
    m->SetSpecularLevel({4, 5, 6});
    m->SetTextureSpecPathY(Src("s.png"));
    // These two fields are written directly to give the source values that differ from a fresh
    // material's, so the checks on the copy can tell a reset from a copied value.
    m->Visible = false;
    m->useCount = 5;
    CDsgnSceneryDetailMaterial copy(*m);
    EXPECT_TRUE(copy.IsVisible());
    EXPECT_EQ(copy.owner, nullptr);
    EXPECT_EQ(copy.GetUseCount(), 0);
    EXPECT_EQ(copy.GetDetailType(), kDetailTypeThreeAxes);
    EXPECT_EQ(copy.GetDetailSize(), 3);
    EXPECT_EQ(copy.GetFadePixelSize(), 9);
    EXPECT_EQ(copy.GetGlossiness().y, 2);
    EXPECT_EQ(copy.GetSpecularLevel().z, 6);
    EXPECT_EQ(*copy.GetName(), StrW(u"rock"));
    EXPECT_EQ(*copy.GetTextureSpecPathY(), Src("s.png"));
    copy.SetVisible(false); // no terrain to rebuild
    EXPECT_FALSE(copy.IsVisible());
}

class DsgnMaterialsWithoutDxt1 : public DsgnSceneryTest {
protected:
    // gtest constructs the fixture before it calls SetUp, so the list of refused formats is
    // already filled when set-up runs.
    DsgnMaterialsWithoutDxt1() { missingTextures = {D3DFMT_DXT1}; }
};

TEST_F(DsgnMaterialsWithoutDxt1, TheBuildReportsTheDeviceAndSavesNothing) {
    // The source image is valid, so the error below comes from the device and not from reading the
    // file.
    ASSERT_TRUE(WriteFlatPng(Source("d.png"), 8, 8, 1, 2, 3));
    CDsgnSceneryMesh mesh(&stub);
    CDsgnSceneryBaseMaterial* base = mesh.GetBaseMaterial();
    base->SetTextureDiffPath(Wide(Source("d.png")));
    int32_t error = 0;
    base->BuildTextures(false, &error);
    EXPECT_EQ(error, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(base->simMaterial, nullptr);
    EXPECT_FALSE(files::FileExists(Wide(Generated("Base_dm.dds"))));
}

} // namespace
