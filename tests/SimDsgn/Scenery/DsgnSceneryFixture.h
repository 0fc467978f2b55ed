// The scenery design as the terrain and trees see it, stubbed: a started library with a software
// device, a work folder, fixed matrices, a settable ground and a recording terrain effect.
#pragma once

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Scenery/SceneryFakes.h"

#include <stb/stb_image_write.h>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dsgnscenerytest {

inline StrW Wide(const std::string& text) { return StrW(text.c_str(), int32_t(text.size()), 65001); }

inline SDouble4x4 IdentityMatrix() {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

class StubScenery : public IDsgnSceneryLinks {
public:
    CSimManager* GetManager() override { return manager; }
    StrW GetWorkFolder() override { return workFolder; }
    const SDouble4x4* GetMatrixHorToGlb() override { return &horToGlb; }
    const SDouble4x4* GetMatrixGlbToHor() override { return &glbToHor; }
    bool GetGroundAt(const SDouble3&, double* height, SDouble3* normal) override {
        ++groundQueries;
        if (!hasGround)
            return false;
        *height = groundHeight;
        *normal = groundNormal;
        return true;
    }
    ISceneryTerrainEffect* GetTerrainEffect() override { return effect; }
    void* GetPickObject() override { return this; }

    CSimManager* manager = nullptr;
    StrW workFolder;
    SDouble4x4 horToGlb = IdentityMatrix();
    SDouble4x4 glbToHor = IdentityMatrix();
    bool hasGround = false;
    double groundHeight = 0;
    SDouble3 groundNormal{0, 0, 1};
    int groundQueries = 0;
    ISceneryTerrainEffect* effect = nullptr; // not owned
};

// RGBA bytes written as a PNG.
inline bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

// A PNG of one colour.
inline bool WriteFlatPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a = 255) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t k = 0; k < rgba.size(); k += 4)
        rgba[k] = r, rgba[k + 1] = g, rgba[k + 2] = b, rgba[k + 3] = a;
    return WriteRgbaPng(path, width, height, rgba);
}

class DsgnSceneryTest : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice(0, 0, missingTextures);
        Link();
    }
    void TearDown() override {
        stub.workFolder = StrW(); // library heap: the leak check runs before the members go
        MeshDeviceTest::TearDown();
    }
    void Link() {
        work = folder.Path("work");
        ::mkdir(work.c_str(), 0700);
        stub.manager = &manager;
        stub.workFolder = Wide(work);
    }
    std::string Source(const std::string& name) const { return folder.Path(name); }
    std::string Generated(const std::string& name) const { return work + "/" + name; }

    StubScenery stub;
    std::string work;
    std::vector<D3DFORMAT> missingTextures; // texture formats the device lacks, set before SetUp
};

// With a terrain mesh over the stub.
class DsgnSceneryMeshTest : public DsgnSceneryTest {
protected:
    void SetUp() override {
        DsgnSceneryTest::SetUp();
        mesh = std::make_unique<CDsgnSceneryMesh>(&stub);
    }
    void TearDown() override {
        mesh.reset();
        DsgnSceneryTest::TearDown();
    }
    std::unique_ptr<CDsgnSceneryMesh> mesh;
};

} // namespace dsgnscenerytest
