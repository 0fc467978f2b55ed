// Shared pieces of the sea tests: a regular exposure grid in the reference point's horizontal frame,
// frames on the sphere, wave settings, and a started library with a software device whose texture
// formats a test may thin out.
#pragma once

#include "Sim/Sea/SimWaveEngine.h"

#include "foundation/core/Exception.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace seatest {

inline constexpr double kPi = 3.14159265358979323846;

// Cells of `cell` metres from the reference point's horizontal origin: rows along x (north), columns
// along y (east). Each train's exposure bytes are (i x 37 + direction-dependent offset) mod 205.
class GridOfCells : public CSimWaveGrid {
public:
    GridOfCells(int32_t rowCount, int32_t columnCount, double cellSize)
        : rows(rowCount), columns(columnCount), cell(cellSize) {}
    void LocatePoint(const SFloat3* p, const SDouble4x4* m, SSceneryGridCell* out) override {
        const double x = p->x * m->m[0][0] + p->y * m->m[1][0] + p->z * m->m[2][0] + m->m[3][0];
        const double y = p->x * m->m[0][1] + p->y * m->m[1][1] + p->z * m->m[2][1] + m->m[3][1];
        const double r = x / cell, c = y / cell;
        if (!(r >= 0 && r <= rows - 1 && c >= 0 && c <= columns - 1)) {
            *out = {0, 0, -1, 0};
            return;
        }
        const int32_t ri = int32_t(r), ci = int32_t(c);
        *out = {float(r - ri), float(c - ci), ri * columns + ci, columns};
    }
    void SweepFactors(CHeapBuffer<uint8_t>& bytes, float direction, float, float, float, float) override {
        if (failSweeps)
            throw CException(u"sweep failed");
        bytes.SetSize(rows * columns);
        const int32_t offset = int32_t(std::fabs(direction) * 100.0f);
        for (int32_t i = 0; i < rows * columns; ++i)
            bytes[i] = uint8_t((i * 37 + offset) % 205);
        ++sweeps;
    }
    int32_t rows, columns;
    double cell;
    int sweeps = 0;
    bool failSweeps = false;
};

// The horizontal frame (x north, y east, z up) at a geographic point.
inline SDouble4x4 HorizontalFrame(double latitude, double longitude, double height = 0) {
    const SDouble3 geo = {latitude, longitude, height};
    SDouble3 p;
    SimGeoToGlobal3(&p, &geo);
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &p);
    return m;
}

inline SWaveSettings Manual(std::vector<SWaveTrainSetting> trains, bool nonlinear = true) {
    SWaveSettings s = {};
    s.mode = 2;
    s.nonlinear = nonlinear;
    for (size_t i = 0; i < trains.size() && i < 4; ++i)
        s.manual[i] = trains[i];
    return s;
}

inline SSimStep StepAt(double time, float dt) {
    SSimStep s = {};
    s.time = time;
    s.dt = dt;
    s.dtInverse = dt > 0 ? 1.0f / dt : 0.0f;
    s.timeScale = 1;
    return s;
}

// A started library with a software device of 64 x 64 pixels behind a fake simulation manager.
class SeaDeviceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        windows = std::make_unique<FakeWindows>();
    }
    void TearDown() override {
        if (root) {
            root->DeleteDevice(device);
            ObjectDestroy(root);
        }
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }
    // The software adapter without the texture formats listed.
    void MakeDevice(std::vector<D3DFORMAT> without = {}) {
        d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
        std::erase_if(adapter.textureFormats, [&](D3DFORMAT f) {
            return std::find(without.begin(), without.end(), f) != without.end();
        });
        std::erase_if(adapter.renderTargetFormats, [&](D3DFORMAT f) {
            return std::find(without.begin(), without.end(), f) != without.end();
        });
        d3d9::SetSystemDesc({{adapter}});
        StrW text, key, cacheFolder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows->Add(64, 64);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1, &cacheFolder);
        manager.device = device;
    }
    // The top level's bytes of a one-row texture, read without discarding them.
    static std::vector<uint8_t> TopLevel(CQ3DTexture* texture, size_t bytes) {
        int32_t pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(texture->Texture()->LockRect(nullptr, D3DLOCK_READONLY, pitch));
        std::vector<uint8_t> out(bits, bits + bytes);
        texture->UnlockRect();
        return out;
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    FakeManager manager;
};

} // namespace seatest
