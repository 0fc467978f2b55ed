// Arbitrary text for the grid header parsers: the first byte picks the ESRI band-interleaved or
// float-grid header, the world file, the projection file or the ER Mapper header; the rest is the
// text (code page 1252). A header is also opened whole as a file, beside no data file.
#include "grid/ErsFile.h"
#include "grid/EsriGridFile.h"
#include "grid/GridFile.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

// One scratch folder per process, so that parallel fuzzing jobs do not share it.
const std::string& ScratchFolder() {
    static const std::string path = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("kvfuzz-gridtext-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        return folder.string();
    }();
    return path;
}

StrW Engine(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 7;
    const StrW text(reinterpret_cast<const char*>(data + 1), int32_t(size - 1), 1252);
    int32_t error = 0;
    SEsriHeader header;
    switch (kind) {
    case 0:
        ParseBilHeaderText(text, &header, &error);
        return 0;
    case 1:
        ParseGridFloatHeaderText(text, &header, &error);
        return 0;
    case 2:
        ParseWorldFileText(text, &header, &error);
        return 0;
    case 3:
        CheckPrjText(text, &error);
        return 0;
    case 4: {
        std::unique_ptr<CGridFile> file(new CGridFile(Engine(ScratchFolder() + "/none.ers"), 0, &error));
        ParseErsHeaderText(text, file.get(), &header, &error);
        return 0;
    }
    default: {
        // The whole opener, in each cell-size mode.
        const std::string path = ScratchFolder() + (kind == 5 ? "/h.hdr" : "/h.ers");
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return 0;
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
        std::unique_ptr<CGridFile> file(new CGridFile(Engine(path), data[0] / 7 % 3, &error));
        std::remove(path.c_str());
        return 0;
    }
    }
}
