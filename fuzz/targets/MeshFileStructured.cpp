// Arbitrary bytes as a structured ".mvmesh" file.
#include "support/MeshFileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = meshfuzz::ScratchPath(".mvmesh");
    return meshfuzz::OneInput(data, size, path, std::string());
}
