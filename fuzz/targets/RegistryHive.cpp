// Arbitrary bytes as a registry hive file, and as the payload behind a valid header.
#include "platform/RegistryStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::RegHiveParseForCheck(data, size);
    platform::RegHivePayloadParseForCheck(data, size);
    return 0;
}
