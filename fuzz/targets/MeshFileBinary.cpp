// Arbitrary bytes as a binary ".mesh" file; what reads is written back and must read again.
#include "support/MeshFileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = meshfuzz::ScratchPath(".mesh");
    static const std::string copy = meshfuzz::ScratchPath("-copy.mesh");
    return meshfuzz::OneInput(data, size, path, copy);
}
