// The harness of both mesh file readers: the input as a file of the reader's extension, read into
// lists that the harness then deletes; a binary file that reads is written back and read again.
#pragma once

#include "Sim/Mesh/MeshFile.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace meshfuzz {

// One scratch file per process and extension, so that parallel fuzzing jobs do not share one.
inline std::string ScratchPath(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("kvfuzz-mesh-" + std::to_string(std::random_device()()) + extension))
        .string();
}

inline StrW Wide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

inline void Clear(CPtrList<CSimMeshLOD>& levels, CPtrList<CSimMeshMaterial>& materials) {
    for (int32_t i = 0; i < levels.count; ++i)
        delete levels[i];
    for (int32_t i = 0; i < materials.count; ++i)
        delete materials[i];
    levels.Clear();
    materials.Clear();
}

inline int32_t ReadInto(const StrW& path, CPtrList<CSimMeshLOD>& levels, CPtrList<CSimMeshMaterial>& materials) {
    StrW name;
    int32_t type = -1, error = 0;
    MeshFileLoad(path, &name, levels, materials, &type, &error);
    return error;
}

inline int OneInput(const uint8_t* data, size_t size, const std::string& path, const std::string& copyPath) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    const StrW wide = Wide(path);
    if (ReadInto(wide, levels, materials) == 0 && !copyPath.empty()) {
        int32_t error = 0;
        MeshFileWriteMESH(Wide(copyPath), StrW(u"copy"), levels, materials, &error);
        Clear(levels, materials);
        if (error == 0 && ReadInto(Wide(copyPath), levels, materials) != 0)
            __builtin_trap(); // what the writer wrote must read back
        std::remove(copyPath.c_str());
    }
    Clear(levels, materials);
    std::remove(path.c_str());
    return 0;
}

} // namespace meshfuzz
