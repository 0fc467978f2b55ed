// Arbitrary bytes as a frame-tree file, read into a frame with editable visuals and all root values
// applied, then deleted with everything that was attached.
#include "modelio/FrameTreeFile.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

std::string ScratchPath() {
    return (std::filesystem::temp_directory_path() / ("kvfuzz-tree-" + std::to_string(std::random_device()()) + ".mvobj"))
        .string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const StrW wide(path.c_str(), int32_t(path.size()), 65001);
    auto* frame = new CSimFrame(GUID{}, nullptr, 0);
    int32_t error = 0;
    try {
        SimFrameLoadMVOBJ(frame, wide, false, true, kFrameTreeApplyAll, &error);
    } catch (const CException&) {
        // Out of memory reaches here: the harness only looks for crashes and leaks.
    }
    delete frame;
    return 0;
}
