// Arbitrary text as a PCI id database: the vendor and device lookup the card names come from.
#include "platform/d3d9/GraphicsCards.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    // The first four bytes choose the ids, so that found and missing names are both reached.
    const uint32_t vendor = uint32_t(data[0]) << 8 | data[1];
    const uint32_t device = uint32_t(data[2]) << 8 | data[3];
    std::string_view database(reinterpret_cast<const char*>(data + 4), size - 4);
    d3d9::PciName name = d3d9::LookUpPciName(database, vendor, device);
    if (name.vendor.size() > database.size() || name.device.size() > database.size())
        __builtin_trap();
    return 0;
}
