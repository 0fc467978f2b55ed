// Scratch files of the file-reading fuzz targets: a fresh name per process under the temporary
// folder, and the input written to it.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

inline std::string FuzzScratchPath(const std::string& prefix, const char* suffix) {
    return (std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device()()) + suffix))
        .string();
}

inline StrW FuzzWide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

// False when the file cannot be written.
inline bool FuzzWriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}
