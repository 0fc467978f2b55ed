// Arbitrary bytes as a scenery design file, read into a new design made without a device: the
// settings, start positions, terrain and detail materials, object folders or groups and vegetation
// must refuse bad input without a crash. A design that loads is saved
// beside the input and read again, and every design deletes cleanly with whatever the load left on it.
#include "korvanel/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnScenery.h"

#include "Sim/Frame/SimLinks.h"

#include "foundation/core/LibInit.h"
#include "support/ScratchFile.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// No device, no meshes, no sounds: the design draws and loads nothing, the files are all it reads.
class CFuzzSceneryManager : public CSimManager {
public:
    CSimSound* CreateSound(CSimFrame*) override { return nullptr; }
    CQ3DDevice* GetDevice() override { return nullptr; }
    uint32_t GetRenderFlags() override { return flags; }
    void SetRenderFlags(uint32_t value) override { flags = value; }
    CSimMeshManager* GetMeshManager() override { return nullptr; }
    CControllerManager* GetControllerManager() override { return nullptr; }
    uint32_t flags = 7;
};

CFuzzSceneryManager* fuzzSceneryManager = nullptr;

KvDsgnScenery* FuzzSceneryHandle(CDsgnScenery* scenery) {
    return reinterpret_cast<KvDsgnScenery*>(static_cast<CObject*>(scenery));
}
std::string fuzzIconSheet;

// A 640 x 32 24-bit BMP: the chart icon sheet every design reads when it is made.
bool WriteFuzzIconSheet(const std::string& path) {
    const int32_t width = 640, height = 32, rowBytes = width * 3;
    const uint32_t pixelBytes = uint32_t(rowBytes * height), fileBytes = 54 + pixelBytes;
    std::vector<uint8_t> bmp(fileBytes, 0x80);
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bmp[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, fileBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    bmp[26] = 1, bmp[28] = 24;
    put32(34, pixelBytes);
    return FuzzWriteScratch(path, bmp.data(), bmp.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    fuzzSceneryManager = new CFuzzSceneryManager();
    fuzzIconSheet = FuzzScratchPath("kvfuzz-scenery-icons-", ".bmp");
    if (!WriteFuzzIconSheet(fuzzIconSheet))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("kvfuzz-scenery-design-", ".scnd"),
                             copyPath = FuzzScratchPath("kvfuzz-scenery-design-", "-copy.scnd");
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    // The work folder holds no generated textures: materials with sources fail their builds cleanly.
    const StrW work = FuzzWide("/nonexistent-kvfuzz/"), icons = FuzzWide(fuzzIconSheet), marker;
    auto* scenery = new CDsgnScenery(fuzzSceneryManager, work, icons, marker);
    const StrW input = FuzzWide(path), copy = FuzzWide(copyPath);
    int32_t error = 0;
    DsgnSceneryLoad(&input, false, FuzzSceneryHandle(scenery), &error);
    if (error == 0) {
        DsgnScenerySave1_0_0_0(&copy, FuzzSceneryHandle(scenery), false, &error);
        if (error == 0) {
            auto* again = new CDsgnScenery(fuzzSceneryManager, work, icons, marker);
            DsgnSceneryLoad(&copy, true, FuzzSceneryHandle(again), &error);
            delete again;
        }
    }
    delete scenery;
    return 0;
}
