// Graphics cards from a DRM folder and their names from a PCI id database, on fake trees.
#include "platform/d3d9/GraphicsCards.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A database in the published form: vendors, tab-indented devices, subsystems, then the classes.
constexpr const char* kDatabase =
    "# comment line\n"
    "\n"
    "0a0b  Vendor Zero\n"
    "\t0001  Not this one\n"
    "1002  Red Vendor, Inc.\n"
    "\t67de  Older Chip\n"
    "\t\t1002 0b37  A subsystem naming 67df\n"
    "\t67df  Polar Chip [Model 8]\n"
    "\t67e0  Later Chip\n"
    "10de  Green Vendor\n"
    "\t1c82  Small Chip\n"
    "8086  Blue Vendor\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(GraphicsCards, PciNamesFromTheDatabase) {
    struct Case {
        uint32_t vendor, device;
        const char* vendorName;
        const char* deviceName;
    };
    const Case cases[] = {
        {0x1002, 0x67df, "Red Vendor, Inc.", "Polar Chip [Model 8]"},
        {0x1002, 0x0b37, "Red Vendor, Inc.", ""}, // a subsystem id is no device
        {0x10de, 0x1c82, "Green Vendor", "Small Chip"},
        {0x10de, 0x67df, "Green Vendor", ""},    // devices of another vendor
        {0x8086, 0x0000, "Blue Vendor", ""},     // the class section is not a device list
        {0x1234, 0x0001, "", ""},
    };
    for (const Case& c : cases) {
        d3d9::PciName name = d3d9::LookUpPciName(kDatabase, c.vendor, c.device);
        EXPECT_EQ(name.vendor, c.vendorName) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(name.device, c.deviceName) << std::hex << c.vendor << ":" << c.device;
    }
    // Damaged text: lines cut short, no line end, stray bytes.
    EXPECT_EQ(d3d9::LookUpPciName("1002", 0x1002, 0).vendor, "");
    EXPECT_EQ(d3d9::LookUpPciName("1002 X\n\t67d", 0x1002, 0x67d).device, "");
    EXPECT_EQ(d3d9::LookUpPciName(std::string_view("\0\t\t\n1002  A\n\t67dfB", 18), 0x1002, 0x67df).device, "");
}

TEST(GraphicsCards, CardsWithTheirMemoryAsTheKernelReportsIt) {
    TempFolder temp;
    const std::string drm = temp.Path("drm"), ids = temp.Path("pci.ids");
    Write(ids, kDatabase);
    // card1: 8 GiB of video memory (held below the unknown mark) and 2 GiB mapped.
    Write(drm + "/card1/device/vendor", "0x1002\n");
    Write(drm + "/card1/device/device", "0x67df\n");
    Write(drm + "/card1/device/subsystem_vendor", "0x1043\n");
    Write(drm + "/card1/device/subsystem_device", "0x0517\n");
    Write(drm + "/card1/device/revision", "0xe7\n");
    Write(drm + "/card1/device/mem_info_vram_total", "8589934592\n");
    Write(drm + "/card1/device/mem_info_gtt_total", "2147483648\n");
    // card0: no memory figures; a device the database does not name.
    Write(drm + "/card0/device/vendor", "0x8086\n");
    Write(drm + "/card0/device/device", "0x3e92\n");
    // card2: a vendor not in the database and an unreadable memory figure.
    Write(drm + "/card2/device/vendor", "0x1234\n");
    Write(drm + "/card2/device/device", "0x1111\n");
    Write(drm + "/card2/device/mem_info_vram_total", "lots\n");
    // Connectors, render nodes and a display without PCI ids are no cards.
    Write(drm + "/card1-DP-1/status", "connected\n");
    Write(drm + "/renderD128/device/vendor", "0x1002\n");
    Write(drm + "/card3/device/uevent", "DRIVER=simpledrm\n");

    const std::vector<d3d9::GraphicsCard> cards = d3d9::ScanGraphicsCards(drm, ids);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].name, "Blue Vendor PCI device 8086:3e92");
    EXPECT_EQ(cards[0].videoMemory, d3d9::kMemoryUnknown);
    EXPECT_EQ(cards[0].nonLocalMemory, d3d9::kMemoryUnknown);
    EXPECT_EQ(cards[1].name, "Red Vendor, Inc. Polar Chip [Model 8]");
    EXPECT_EQ(cards[1].vendorId, 0x1002u);
    EXPECT_EQ(cards[1].subSysId, 0x05171043u);
    EXPECT_EQ(cards[1].revision, 0xe7u);
    EXPECT_EQ(cards[1].videoMemory, 0xFFFFFFFEu);
    EXPECT_EQ(cards[1].nonLocalMemory, 0x80000000u);
    EXPECT_EQ(cards[2].name, "PCI device 1234:1111");
    EXPECT_EQ(cards[2].videoMemory, d3d9::kMemoryUnknown);

    // Without a database the ids name the cards; without the folder there are none.
    EXPECT_EQ(d3d9::ScanGraphicsCards(drm, temp.Path("missing"))[1].name, "PCI device 1002:67df");
    EXPECT_TRUE(d3d9::ScanGraphicsCards(temp.Path("none"), ids).empty());
}

} // namespace

namespace {

// The system's database (Debian package pci.ids): a sample of its vendors and devices, read here
// line by line, must come back by id.
TEST(GraphicsCardsOracle, NamesFromTheInstalledDatabase) {
    std::ifstream file("/usr/share/misc/pci.ids", std::ios::binary);
    ASSERT_TRUE(file) << "the pci.ids package is missing";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct Entry {
        uint32_t vendor, device;
        std::string vendorName, deviceName;
    };
    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line, vendorName;
    uint32_t vendor = 0;
    bool haveVendor = false, deviceTaken = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("C ", 0) == 0)
            break;
        if (line[0] != '\t') {
            vendor = uint32_t(std::stoul(line.substr(0, 4), nullptr, 16));
            vendorName = line.substr(6);
            haveVendor = true;
            deviceTaken = false;
            if (entries.size() % 40 == 0)
                entries.push_back({vendor, 0x10000, vendorName, ""}); // no device has this id
            continue;
        }
        if (haveVendor && !deviceTaken && line.size() > 7 && line[1] != '\t' && vendor % 7 == 0) {
            entries.push_back({vendor, uint32_t(std::stoul(line.substr(1, 4), nullptr, 16)), vendorName, line.substr(7)});
            deviceTaken = true;
        }
    }
    ASSERT_GT(entries.size(), 100u);
    for (size_t i = 0; i < entries.size(); i += entries.size() / 100) {
        const Entry& e = entries[i];
        const d3d9::PciName name = d3d9::LookUpPciName(text, e.vendor, e.device);
        EXPECT_EQ(name.vendor, e.vendorName) << std::hex << e.vendor;
        EXPECT_EQ(name.device, e.deviceName) << std::hex << e.vendor << ":" << e.device;
    }
}

} // namespace
