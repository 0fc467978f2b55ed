// The graphics cards of this computer as the kernel lists them under /sys/class/drm, named through
// the PCI id database. The Direct3D layer cannot draw with them; they are listed so that a user sees
// what the computer has and why the layer does not use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9 {

inline constexpr uint32_t kMemoryUnknown = 0xFFFFFFFF;

struct GraphicsCard {
    std::string name;       // "Vendor Device" from the PCI id database, else "PCI device vvvv:dddd"
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;  // subsystem device id << 16 | subsystem vendor id
    uint32_t revision = 0;
    // Bytes, as the kernel driver reports them; kMemoryUnknown where it reports nothing. Totals of
    // 4 GiB and more are held at 0xFFFFFFFE, the largest figure a 32-bit total can carry.
    uint32_t videoMemory = kMemoryUnknown;    // dedicated memory (mem_info_vram_total)
    uint32_t nonLocalMemory = kMemoryUnknown; // system memory the card maps (mem_info_gtt_total)
};

// The name of a vendor and device in the text of a PCI id database; empty parts when not listed.
// Lines that do not follow the database's form are skipped.
struct PciName {
    std::string vendor;
    std::string device;
};
PciName LookUpPciName(std::string_view database, uint32_t vendorId, uint32_t deviceId);

// Cards under `drmFolder` (entries "card<N>" with a device/ folder), by their number; `pciIds` is the
// database file (a missing or unreadable one leaves the ids as the name).
std::vector<GraphicsCard> ScanGraphicsCards(const std::string& drmFolder, const std::string& pciIds);
// The system's folders: KORVANEL_DRM_DIR or /sys/class/drm, and KORVANEL_PCI_IDS or the first of
// /usr/share/misc/pci.ids and /usr/share/hwdata/pci.ids that exists.
std::vector<GraphicsCard> SystemGraphicsCards();

} // namespace d3d9
