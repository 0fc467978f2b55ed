// Arbitrary bytes as a DTED cell, a Vista DEM or an elevation file (the first byte picks which):
// opened through the grid file opener, then read whole into a grid and by a few rectangles chosen
// from the input's next bytes.
#include "grid/Grid.h"
#include "grid/GridFile.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

// One scratch name per process and extension, so that parallel fuzzing jobs do not share them.
std::string ScratchPath(const char* extension) {
    static const std::string stem =
        (std::filesystem::temp_directory_path() / ("kvfuzz-gridbin-" + std::to_string(std::random_device()()))).string();
    return stem + extension;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* const kExtensions[3] = {".dt1", ".dem", ".kdq"};
    const std::string path = ScratchPath(kExtensions[data[0] % 3]);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    int32_t error = 0;
    const StrW name(path.c_str(), int32_t(path.size()), 65001);
    std::unique_ptr<CGridFile> gridFile(new CGridFile(name, 0, &error));
    if (error == 0) {
        std::unique_ptr<CFloatGrid> grid(new CFloatGrid);
        grid->LoadFromGridFile(gridFile.get(), nullptr, &error);
        for (size_t k = 1; k + 4 <= std::min<size_t>(size, 17); k += 4) {
            const int32_t cols = gridFile->GetCols(), rows = gridFile->GetRows();
            const SGridRect rect{data[k] % (cols + 2) - 1, data[k + 1] % (rows + 2) - 1, data[k + 2] % (cols + 2),
                                 data[k + 3] % (rows + 2)};
            grid->LoadFromGridFile(gridFile.get(), &rect, &error);
        }
    }
    std::remove(path.c_str());
    return 0;
}
