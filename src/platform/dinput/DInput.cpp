/*
 * Lists Linux game controllers from sysfs and hands them out through DirectInput-shaped objects.
 * ListControllers scans the event entries under the current root, and ReadController turns those
 * that qualify into Controller records with capability bitmaps, a name, a device node and an id
 * hashed from stable attributes. DirectInput8Create makes the entry object; its EnumDevices
 * reports one record per controller, and CreateDevice finds the record again by that id and opens
 * its node. While EnumDevices calls back, both share one listing through the `enumerating`
 * pointer, so creating a device inside the callback does not scan again.
 */
#include "platform/dinput/DInput.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dinput/SysfsText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dinput {

const KvGUID IID_IDirectInput8W = {
    0x3F6E9C20, 0x7A1D, 0x4E52, {0xB8, 0x0C, 0x21, 0x9F, 0x44, 0x6A, 0x02, 0x01}};

const char16_t* ErrorDescription(HRESULT result) {
    switch (result) {
    case DIERR_OLDDIRECTINPUTVERSION:
        return u"The application requires a newer version of the input interface";
    case DIERR_BETADIRECTINPUTVERSION:
        return u"The application was written for an unsupported prerelease version of the input interface";
    case DIERR_DEVICENOTREG:
        return u"The device or device instance is not registered";
    case DIERR_NOAGGREGATION:
        return u"The object does not support aggregation";
    case DIERR_ACCESSDENIED:
        return u"Access to the device has been denied";
    case DIERR_NOTFOUND:
        return u"The requested object does not exist";
    default:
        return d3d9::ErrorDescription(result);
    }
}

// Asks the fault hook about the call by name and returns any result but DI_OK before arguments are
// looked at or out pointers written.
#define DI_HOOK(name)                                                                                        \
    do {                                                                                                     \
        HRESULT hookResult_ = ::d3d9::FaultCheck(name);                                                      \
        if (hookResult_ != DI_OK)                                                                            \
            return hookResult_;                                                                              \
    } while (0)

namespace {

// --- name-based UUIDs (SHA-1) ---

uint32_t Rotl(uint32_t v, int n) {
    return v << n | v >> (32 - n);
}

void Sha1(const std::string& message, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string data = message;
    uint64_t bitLength = uint64_t(message.size()) * 8;
    // The padded message is a multiple of 64 bytes: a 0x80 byte, zeros up to 56 modulo 64, then
    // the bit length as eight big-endian bytes. A 60-byte message grows to 61, is filled to 120
    // and ends at 128, so two blocks are hashed.
    data += char(0x80);
    while (data.size() % 64 != 56)
        data += '\0';
    for (int i = 7; i >= 0; --i)
        data += char(bitLength >> (8 * i));
    for (size_t block = 0; block < data.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(uint8_t(data[block + 4 * i])) << 24 |
                   uint32_t(uint8_t(data[block + 4 * i + 1])) << 16 |
                   uint32_t(uint8_t(data[block + 4 * i + 2])) << 8 |
                   uint32_t(uint8_t(data[block + 4 * i + 3]));
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

// The namespace of controller instance ids.
const uint8_t kNamespace[16] = {0x8B, 0x27, 0x51, 0x0E, 0x4C, 0x3A, 0x4F, 0x19,
                                0x9D, 0x62, 0x70, 0x1E, 0xA4, 0x35, 0xC8, 0x0B};

// Builds a name-based UUID of version 5: the hash covers the namespace bytes and then the name, so
// equal names give equal ids on every run. Only the first 16 of the 20 hash bytes are used.
KvGUID NameGuid(const std::string& name) {
    uint8_t hash[20];
    Sha1(std::string(reinterpret_cast<const char*>(kNamespace), 16) + name, hash);
    // The high four bits of byte 6 carry the version and the top two bits of byte 8 the variant:
    // 0xA7 becomes 0x57, and 0xE4 becomes 0xA4.
    hash[6] = uint8_t((hash[6] & 0x0F) | 0x50);
    hash[8] = uint8_t((hash[8] & 0x3F) | 0x80);
    KvGUID g;
    g.data1 = uint32_t(hash[0]) << 24 | uint32_t(hash[1]) << 16 | uint32_t(hash[2]) << 8 | hash[3];
    g.data2 = uint16_t(hash[4] << 8 | hash[5]);
    g.data3 = uint16_t(hash[6] << 8 | hash[7]);
    std::memcpy(g.data4, hash + 8, 8);
    return g;
}

// --- sysfs ---

// At most 4 KiB of a small attribute file; false when it cannot be read.
bool ReadSmall(const std::string& path, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t n;
    do
        n = read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    text->assign(buffer, size_t(n));
    return true;
}

// Decodes UTF-8 to UTF-16 without ever failing: a malformed byte becomes U+FFFD and decoding
// resumes at the next byte, so the index advances on each turn.
std::u16string FromUtf8(const char* s, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n;) {
        uint8_t c = uint8_t(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            ++i;
        } else {
            // The mask keeps the lead byte's payload bits. For E2 82 AC the length is 3 and the
            // mask 0x0F, so `cp` goes from 2 to 0x82 and then 0x20AC.
            cp = len == 1 ? c : c & (0xFF >> (len + 1));
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                uint8_t t = uint8_t(s[i + k]);
                ok = ok && (t >> 6) == 2;
                cp = cp << 6 | (t & 0x3F);
            }
            // Smallest code point that needs each length; a lower value is an overlong form. C0 80
            // decodes to 0, below 0x80, and ends as two replacement characters.
            static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (!ok || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD, len = 1;
            i += len;
        }
        if (cp >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving
            // 0xD83D and 0xDE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

bool IsController(const std::vector<uint64_t>& abs, const std::vector<uint64_t>& key) {
    if (!BitSet(abs, 0)) // ABS_X
        return false;
    auto any = [&](uint32_t first, uint32_t last) {
        for (uint32_t b = first; b <= last; ++b)
            if (BitSet(key, b))
                return true;
        return false;
    };
    return any(0x120, 0x12F) || any(0x130, 0x13F) || any(0x2C0, 0x2E7);
}

// At most 259 units, so that the name and its terminator fit a device record; never half of a
// character that takes two units.
std::u16string CutName(std::u16string name) {
    size_t keep = std::min<size_t>(name.size(), 259);
    if (keep < name.size() && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
        --keep;
    name.resize(keep);
    return name;
}

std::atomic<uint64_t> listings{0};

// Fills `c` from the attributes of one event entry; on false the record may be half filled and the
// caller discards it. Force feedback, serial number and `phys` are optional, the other attributes
// are required.
bool ReadController(const std::string& root, const std::string& event, Controller* c) {
    std::string device = root + "/sys/class/input/" + event + "/device/";
    std::string text;
    if (!ReadSmall(device + "capabilities/abs", &text) || !ParseBitmap(text.data(), text.size(), &c->abs))
        return false;
    if (!ReadSmall(device + "capabilities/key", &text) || !ParseBitmap(text.data(), text.size(), &c->key))
        return false;
    if (!IsController(c->abs, c->key))
        return false;
    if (!ReadSmall(device + "capabilities/ff", &text) || !ParseBitmap(text.data(), text.size(), &c->ff))
        c->ff.clear();
    uint32_t* ids[4] = {&c->bus, &c->vendor, &c->product, &c->version};
    const char* idNames[4] = {"bustype", "vendor", "product", "version"};
    for (int i = 0; i < 4; ++i)
        if (!ReadSmall(device + "id/" + idNames[i], &text) || !ParseHex(text.data(), text.size(), ids[i]))
            return false;
    const char* start;
    size_t used;
    if (!ReadSmall(device + "name", &text) || !ParseLine(text.data(), text.size(), &start, &used))
        return false;
    // `start` points into `text`, so the name must be converted before the next ReadSmall
    // overwrites it. The 1000-byte limit costs nothing: a UTF-16 unit takes at most three bytes of
    // UTF-8, so 259 units need at most 777.
    c->name = CutName(FromUtf8(start, std::min<size_t>(used, 1000)));
    // The same controller keeps its id when its event number changes; `phys` tells equal ones
    // apart when they have no serial number.
    std::string identity;
    // An empty serial number line counts as missing and falls through to `phys`. With neither, the
    // id rests on the four numbers below alone.
    if (ReadSmall(device + "uniq", &text) && ParseLine(text.data(), text.size(), &start, &used) && used > 0)
        identity = "uniq:" + std::string(start, used);
    else if (ReadSmall(device + "phys", &text) && ParseLine(text.data(), text.size(), &start, &used))
        identity = "phys:" + std::string(start, used);
    char head[64];
    // Bus 3, vendor 0x1234, product 0x5678 and version 0x110 give "0003:1234:5678:0110:". Four
    // numbers of at most eight digits, their colons and the terminator take 37 bytes, so the
    // buffer cannot overflow.
    std::snprintf(head, sizeof head, "%04x:%04x:%04x:%04x:", c->bus, c->vendor, c->product, c->version);
    c->guid = NameGuid(head + identity);
    c->node = root + "/dev/input/" + event;
    // Only existence is tested: a controller the user may not open is still listed, and
    // CreateDevice then answers DIERR_ACCESSDENIED.
    return access(c->node.c_str(), F_OK) == 0;
}

// The type is in the low byte, the subtype in the next, the HID flag above. A USB gamepad gives
// 0x15 | 0x200 | 0x10000 = 0x10215; a joystick on neither USB nor Bluetooth gives 0x214. A single
// button in the gamepad range is enough for gamepad.
uint32_t DevType(const Controller& c) {
    bool gamepad = false;
    for (uint32_t b = 0x130; b <= 0x13F && !gamepad; ++b)
        gamepad = BitSet(c.key, b);
    uint32_t type = (gamepad ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK) | 2u << 8; // standard subtype
    if (c.bus == 0x03 || c.bus == 0x05)                                             // USB, Bluetooth
        type |= DIDEVTYPE_HID;
    return type;
}

} // namespace

std::vector<Controller> ListControllers() {
    ++listings;
    const char* rootValue = std::getenv("KORVANEL_INPUT_ROOT");
    std::string root = rootValue ? rootValue : "";
    std::vector<std::pair<long, std::string>> events;
    if (DIR* dir = opendir((root + "/sys/class/input").c_str())) {
        while (dirent* entry = readdir(dir)) {
            const char* n = entry->d_name;
            if (std::strncmp(n, "event", 5) != 0 || !n[5] || std::strlen(n) > 15)
                continue;
            char* end = nullptr;
            long number = std::strtol(n + 5, &end, 10);
            if (*end == 0 && number >= 0)
                events.emplace_back(number, n);
        }
        closedir(dir);
    }
    // Sorted by number, as text order would put event10 before event2.
    std::sort(events.begin(), events.end());
    std::vector<Controller> found;
    for (const auto& event : events) {
        Controller c;
        if (ReadController(root, event.second, &c))
            found.push_back(std::move(c));
    }
    return found;
}

uint64_t ControllerListings() { return listings.load(); }

HRESULT DirectInput8Create(void*, uint32_t version, const KvGUID& iid, void** out, void* outer) {
    DI_HOOK("DirectInput8Create");
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    if (std::memcmp(&iid, &IID_IDirectInput8W, sizeof iid) != 0)
        return DIERR_NOINTERFACE;
    if (outer)
        return DIERR_NOAGGREGATION;
    auto* input = new (std::nothrow) IDirectInput8W;
    if (!input)
        return DIERR_OUTOFMEMORY;
    *out = input;
    return DI_OK;
}

uint32_t IDirectInput8W::AddRef() {
    return ++refs;
}

uint32_t IDirectInput8W::Release() {
    uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT IDirectInput8W::EnumDevices(uint32_t deviceClass, EnumDevicesCallback callback, void* reference,
                                    uint32_t) {
    DI_HOOK("IDirectInput8::EnumDevices");
    if (!callback)
        return DIERR_INVALIDPARAM;
    if (deviceClass != DI8DEVCLASS_ALL && deviceClass != DI8DEVCLASS_GAMECTRL)
        return DI_OK;
    // Callers create a device for each controller listed: they take it from this listing.
    const std::vector<Controller> found = ListControllers();
    enumerating = &found;
    // Clears the pointer however the loop ends, be it by break or by an exception from the
    // callback, since `found` dies with this call.
    struct Done {
        const std::vector<Controller>*& listing;
        ~Done() { listing = nullptr; }
    } done{enumerating};
    for (const Controller& c : found) {
        DIDEVICEINSTANCEW instance{};
        instance.dwSize = sizeof instance;
        instance.guidInstance = c.guid;
        // Vendor in the low half and product in the high half of the first field: 0x1234 and
        // 0x5678 give 0x56781234. The tail spells PIDVID.
        instance.guidProduct = KvGUID{c.vendor | c.product << 16, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
        instance.dwDevType = DevType(c);
        // CutName left at most 259 units and the record starts zeroed, so the terminator is
        // already in place.
        std::copy(c.name.begin(), c.name.end(), instance.tszInstanceName);
        std::copy(c.name.begin(), c.name.end(), instance.tszProductName);
        instance.wUsagePage = 1;
        instance.wUsage = (DevType(c) & 0xFF) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
        if (callback(&instance, reference) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT IDirectInput8W::CreateDevice(const KvGUID& instance, IDirectInputDevice8W** out, void* outer) {
    DI_HOOK("IDirectInput8::CreateDevice");
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    std::vector<Controller> fresh;
    // Inside a callback the listing in progress is used; otherwise the controllers are scanned
    // anew, so an id from an earlier listing still works while the controller is present.
    if (!enumerating)
        fresh = ListControllers();
    for (const Controller& c : enumerating ? *enumerating : fresh) {
        if (std::memcmp(&c.guid, &instance, sizeof instance) != 0)
            continue;
        int fd = open(c.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == EACCES || errno == EPERM ? DIERR_ACCESSDENIED : DIERR_NOTFOUND;
        auto* device = new (std::nothrow) IDirectInputDevice8W;
        if (!device) {
            close(fd);
            return DIERR_OUTOFMEMORY;
        }
        // The device owns the descriptor from here and closes it in its destructor. It copies the
        // record because the listing goes away when this call or the enumeration ends.
        device->fd = fd;
        device->controller = c;
        *out = device;
        return DI_OK;
    }
    return DIERR_DEVICENOTREG;
}

IDirectInputDevice8W::~IDirectInputDevice8W() {
    if (fd >= 0)
        close(fd);
}

uint32_t IDirectInputDevice8W::AddRef() {
    return ++refs;
}

uint32_t IDirectInputDevice8W::Release() {
    uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

// Counts come from the stored bitmaps, not from the device, so the call needs no I/O. The answer
// is built in full in `made` and cut to the caller's size: 24 bytes end after dwPOVs, 44 take the
// whole record.
HRESULT IDirectInputDevice8W::GetCapabilities(DIDEVCAPS* caps) {
    DI_HOOK("IDirectInputDevice8::GetCapabilities");
    if (!caps || (caps->dwSize != sizeof(DIDEVCAPS) && caps->dwSize != 24))
        return DIERR_INVALIDPARAM;
    const Controller& c = controller;
    DIDEVCAPS made{};
    made.dwSize = caps->dwSize;
    made.dwFlags = DIDC_ATTACHED;
    for (uint64_t w : c.ff)
        if (w)
            made.dwFlags |= DIDC_FORCEFEEDBACK;
    made.dwDevType = DevType(c);
    // Axes: ABS_X to ABS_MISC without the hats, which count as points of view by pairs.
    for (uint32_t b = 0; b <= 0x28; ++b)
        if (BitSet(c.abs, b) && !(b >= 0x10 && b <= 0x17))
            ++made.dwAxes;
    // A hat counts once when either of its two axes is present. With axis bits 0 to 5, 0x10 and
    // 0x11 set, the result is six axes and one point of view.
    for (uint32_t hat = 0; hat < 4; ++hat)
        if (BitSet(c.abs, 0x10 + 2 * hat) || BitSet(c.abs, 0x11 + 2 * hat))
            ++made.dwPOVs;
    for (uint32_t b = 0x100; b < 0x300; ++b)
        if (BitSet(c.key, b))
            ++made.dwButtons;
    made.dwHardwareRevision = c.version;
    std::memcpy(caps, &made, caps->dwSize);
    return DI_OK;
}

HRESULT IDirectInputDevice8W::RunControlPanel(D3DWindowTag*, uint32_t) {
    DI_HOOK("IDirectInputDevice8::RunControlPanel");
    return DI_NOTATTACHED;
}

} // namespace dinput
