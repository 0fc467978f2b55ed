// Arbitrary bytes as a .mvgrid file: opened through the grid file opener, then read whole into a
// grid and by a few rectangles chosen from the input's first bytes.
#include "grid/Grid.h"
#include "grid/GridFile.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

// One scratch file per process, so that parallel fuzzing jobs do not share it.
const std::string& ScratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kvfuzz-grid-" + std::to_string(std::random_device()()) + ".mvgrid"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    int32_t error = 0;
    const StrW name(path.c_str(), int32_t(path.size()), 65001);
    std::unique_ptr<CGridFile> gridFile(new CGridFile(name, 0, &error));
    if (error == 0) {
        std::unique_ptr<CFloatGrid> grid(new CFloatGrid);
        grid->LoadFromGridFile(gridFile.get(), nullptr, &error);
        // Rectangles from the input's first bytes, inside and outside the raster alike.
        for (size_t k = 0; k + 4 <= std::min<size_t>(size, 16); k += 4) {
            const int32_t cols = gridFile->GetCols(), rows = gridFile->GetRows();
            const SGridRect rect{data[k] % (cols + 2) - 1, data[k + 1] % (rows + 2) - 1, data[k + 2] % (cols + 2),
                                 data[k + 3] % (rows + 2)};
            grid->LoadFromGridFile(gridFile.get(), &rect, &error);
        }
    }
    std::remove(path.c_str());
    return 0;
}
