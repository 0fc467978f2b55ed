// What the benchmarks of meshed designs and boats stand on: a software device with its mesh cache
// behind a manager, a scratch folder and a small mesh file writer. A world keeps this first among its
// members, so that the designs it holds go before the device.
#pragma once

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Scene/SimManager.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class CBenchMeshManager : public CSimManager {
public:
    CSimSound* CreateSound(CSimFrame*) override { return nullptr; }
    CQ3DDevice* GetDevice() override { return device; }
    uint32_t GetRenderFlags() override { return 7; }
    void SetRenderFlags(uint32_t) override {}
    CSimMeshManager* GetMeshManager() override { return meshes.get(); }
    CControllerManager* GetControllerManager() override { return nullptr; }

    CQ3DDevice* device = nullptr;
    std::unique_ptr<CSimMeshManager> meshes;
};

struct SBenchMeshDevice {
    // tag names the scratch folder, under TMPDIR, made for this process.
    explicit SBenchMeshDevice(const char* tag) {
        LibStart();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-" + tag + "-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        d3d9::ResetSystemDesc();
        StrW text, key, cache;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(64, 64);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        manager.device =
            root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1, &cache);
        manager.meshes.reset(new CSimMeshManager(manager.device));
    }
    ~SBenchMeshDevice() {
        manager.meshes.reset();
        root->DeleteDevice(manager.device);
        ObjectDestroy(root);
        std::filesystem::remove_all(folder);
    }
    SBenchMeshDevice(const SBenchMeshDevice&) = delete;
    SBenchMeshDevice& operator=(const SBenchMeshDevice&) = delete;

    StrW Path(const char* name) const {
        const std::string path = folder + "/" + name;
        return StrW(path.c_str(), int32_t(path.size()), 65001);
    }

    // One level and one plain material; false when the file could not be written.
    bool WriteMesh(const char* name, const std::vector<SMeshVertex>& vertices, const std::vector<uint32_t>& indices) {
        const SMeshSubset subset = {0, 0, int32_t(indices.size())};
        CPtrList<CSimMeshLOD> levels;
        CPtrList<CSimMeshMaterial> materials;
        levels.ownsItems = materials.ownsItems = true;
        levels.Append(new CSimMeshLOD(vertices.data(), int32_t(vertices.size()), indices.data(),
                                      int32_t(indices.size()), &subset, 1, 256));
        materials.Append(new CSimMeshMaterial(StrW(u"m"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 1, {0, 0, 0}, 0, 0,
                                              StrW(), StrW(), StrW()));
        int32_t error = 0;
        MeshFileWriteMVMESH(Path(name), StrW(u"part"), levels, materials, 0, &error);
        return error == 0;
    }
    // A single triangle.
    bool WriteTriangleMesh(const char* name) {
        std::vector<SMeshVertex> vertices(3, SMeshVertex{});
        vertices[1].position = {1, 0, 0};
        vertices[2].position = {0, 1, 0};
        return WriteMesh(name, vertices, {0, 1, 2});
    }

    FakeWindows windows;
    CQ3D* root = nullptr;
    CBenchMeshManager manager;
    std::string folder;
};
