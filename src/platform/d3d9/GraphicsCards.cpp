// Graphics cards from the kernel's DRM folder, named through the PCI id database.
#include "platform/d3d9/GraphicsCards.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace d3d9 {
namespace {

// sysfs attributes are a line each; the database is about 1.4 MB.
constexpr size_t kAttributeMax = 256;
// 64 MiB. A larger file counts as unreadable, and the cards are then named by their ids.
constexpr size_t kDatabaseMax = size_t(64) << 20;

// Reads in chunks to the end of the stream, because the size reported for a sysfs file is not the
// length of its content. The limit is tested between chunks, so text can overshoot it by up to one
// chunk before the call fails.
bool ReadFileText(const std::string& path, size_t limit, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.clear();
    char buffer[4096];
    while (file && text.size() <= limit) {
        file.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes count, so
        // gcount decides how much is added.
        text.append(buffer, size_t(file.gcount()));
    }
    if (text.size() > limit)
        return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly `digits` hex digits at the start of `text`.
bool ParseHexAt(std::string_view text, size_t digits, uint32_t& value) {
    if (text.size() < digits)
        return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        value = value << 4 | uint32_t(d);
    }
    return true;
}

// "0x1002\n" as the kernel writes ids.
bool ReadHexAttribute(const std::string& path, uint32_t& value) {
    std::string text;
    if (!ReadFileText(path, kAttributeMax, text))
        return false;
    std::string_view v(text);
    while (!v.empty() && (v.back() == '\n' || v.back() == ' '))
        v.remove_suffix(1);
    // The prefix is optional. A bare "0x" is too short to be stripped and then fails on the x.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v.remove_prefix(2);
    // Eight hex digits are the most that 32 bits can hold.
    if (v.empty() || v.size() > 8)
        return false;
    return ParseHexAt(v, v.size(), value);
}

// A decimal byte count; totals from 4 GiB up are held just below the "unknown" mark.
bool ReadMemoryAttribute(const std::string& path, uint32_t& value) {
    std::string text;
    if (!ReadFileText(path, kAttributeMax, text))
        return false;
    uint64_t total = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication: up to this bound, total * 10 + 9 still fits in 64
        // bits.
        if (total > (UINT64_MAX - 9) / 10)
            return false;
        total = total * 10 + uint64_t(text[i] - '0');
    }
    // At least one digit is required, and the number must run to the line end or the end of the
    // text, so "12 kB" is refused.
    if (i == 0 || (i < text.size() && text[i] != '\n'))
        return false;
    value = total >= kMemoryUnknown ? kMemoryUnknown - 1 : uint32_t(total);
    return true;
}

// The name after the id and its blanks, without a line end.
std::string NameAfter(std::string_view line, size_t idEnd) {
    size_t start = idEnd;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    std::string_view name = line.substr(start);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
        name.remove_suffix(1);
    return std::string(name);
}

// Accepts "card0" but not a connector such as "card0-HDMI-A-1", whose dash is no digit. A bare
// "card" is refused as well.
bool IsCardEntry(const char* name, uint32_t& number) {
    if (std::string_view(name).substr(0, 4) != "card" || name[4] == 0)
        return false;
    number = 0;
    for (const char* p = name + 4; *p; ++p) {
        // The bound is tested before the next digit is added, so number stays near a million at
        // most and cannot overflow.
        if (*p < '0' || *p > '9' || number > 100000)
            return false;
        number = number * 10 + uint32_t(*p - '0');
    }
    return true;
}

// Writes the low 16 bits of both ids as four lowercase digits, so 0x1002 and 0x73BF give "PCI
// device 1002:73bf".
std::string IdName(uint32_t vendorId, uint32_t deviceId) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "PCI device ";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kHex[(vendorId >> shift) & 15];
    text += ':';
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kHex[(deviceId >> shift) & 15];
    return text;
}

} // namespace

// Walks the database once, using indentation as structure: no tab for a vendor, one for its
// devices, two for subsystems. An empty vendor or device in the result means that name was not
// found.
PciName LookUpPciName(std::string_view database, uint32_t vendorId, uint32_t deviceId) {
    PciName found;
    bool inVendor = false;
    size_t pos = 0;
    while (pos < database.size()) {
        size_t end = database.find('\n', pos);
        if (end == std::string_view::npos)
            end = database.size();
        std::string_view line = database.substr(pos, end - pos);
        // Steps over the line end. For a last line without one, pos ends up past the size and the
        // loop stops.
        pos = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        uint32_t id = 0;
        if (line[0] != '\t') {
            // A vendor line; the class section ("C 03  Display controller") ends the vendors.
            if (inVendor)
                break;
            if (line.size() > 1 && line[0] == 'C' && line[1] == ' ')
                break;
            // The blank after the four digits keeps a longer word that begins with hex digits from
            // passing as an id.
            if (ParseHexAt(line, 4, id) && line.size() > 4 && (line[4] == ' ' || line[4] == '\t') && id == vendorId) {
                found.vendor = NameAfter(line, 4);
                inVendor = true;
            }
            continue;
        }
        if (!inVendor || (line.size() > 1 && line[1] == '\t'))
            continue; // a subsystem line, or a device of another vendor
        std::string_view rest = line.substr(1);
        if (ParseHexAt(rest, 4, id) && rest.size() > 4 && (rest[4] == ' ' || rest[4] == '\t') && id == deviceId) {
            found.device = NameAfter(rest, 4);
            break;
        }
    }
    return found;
}

// Collects the numbered card folders, reads each one's id files, then adds a name from the
// database. A folder that cannot be opened gives an empty list.
std::vector<GraphicsCard> ScanGraphicsCards(const std::string& drmFolder, const std::string& pciIds) {
    std::vector<std::pair<uint32_t, std::string>> entries;
    if (DIR* dir = opendir(drmFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            uint32_t number;
            if (IsCardEntry(entry->d_name, number))
                entries.emplace_back(number, drmFolder + "/" + entry->d_name + "/device/");
        }
        closedir(dir);
    }
    // The order of readdir is unspecified. Sorting by the parsed number makes the result stable
    // and puts card2 before card10, which sorting by text would not.
    std::sort(entries.begin(), entries.end());

    std::vector<GraphicsCard> cards;
    std::string database;
    bool databaseRead = false;
    for (const auto& [number, device] : entries) {
        GraphicsCard card;
        if (!ReadHexAttribute(device + "vendor", card.vendorId) || !ReadHexAttribute(device + "device", card.deviceId))
            continue; // not a PCI device (a virtual or platform display)
        uint32_t subVendor = 0, subDevice = 0;
        // Both halves must be readable, or the field keeps its default. The device goes in the
        // high half: device 0x0E3A and vendor 0x1DA2 give 0x0E3A1DA2.
        if (ReadHexAttribute(device + "subsystem_vendor", subVendor) &&
            ReadHexAttribute(device + "subsystem_device", subDevice))
            card.subSysId = (subDevice & 0xFFFF) << 16 | (subVendor & 0xFFFF);
        // Revision and memory are optional: when a file cannot be opened, its field keeps the
        // default and the card is still listed.
        ReadHexAttribute(device + "revision", card.revision);
        ReadMemoryAttribute(device + "mem_info_vram_total", card.videoMemory);
        ReadMemoryAttribute(device + "mem_info_gtt_total", card.nonLocalMemory);
        // Put off until a card with PCI ids turns up, then kept for the cards after it. A failed
        // read is tried again for the next card.
        if (!databaseRead)
            databaseRead = ReadFileText(pciIds, kDatabaseMax, database);
        PciName name = databaseRead ? LookUpPciName(database, card.vendorId, card.deviceId) : PciName{};
        // A missing vendor gives the ids alone, and a missing device gives the vendor name
        // followed by the ids, so the name is not left empty.
        if (name.vendor.empty())
            card.name = IdName(card.vendorId, card.deviceId);
        else if (name.device.empty())
            card.name = name.vendor + " " + IdName(card.vendorId, card.deviceId);
        else
            card.name = name.vendor + " " + name.device;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<GraphicsCard> SystemGraphicsCards() {
    const char* drm = std::getenv("KORVANEL_DRM_DIR");
    std::string ids;
    // A configured path is used as given, without checking that it exists. Otherwise the first
    // candidate present wins, and with neither there the cards fall back to id names.
    if (const char* configured = std::getenv("KORVANEL_PCI_IDS")) {
        ids = configured;
    } else {
        struct stat info;
        for (const char* candidate : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"})
            if (stat(candidate, &info) == 0) {
                ids = candidate;
                break;
            }
    }
    // An empty variable counts as unset here, so the system's own folder is scanned.
    return ScanGraphicsCards(drm && *drm ? drm : "/sys/class/drm", ids);
}

} // namespace d3d9
