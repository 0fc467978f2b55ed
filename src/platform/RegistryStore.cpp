// The file-backed registry store: hives in memory, loaded and saved whole, locked across processes.
#include "platform/RegistryStore.h"

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

using Units = std::u16string;

struct Value {
    Units name; // as created
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
};

// Children are keyed by their folded names, so that map order is the enumeration order.
struct Node {
    Units name;
    std::map<Units, Value> values;
    std::map<Units, std::unique_ptr<Node>> subkeys;
};

enum HiveId { kHiveUser = 0, kHiveMachine = 1, kHiveCount = 2 };

struct Hive {
    std::string file; // path the tree was read from; empty before the first load
    Node root;
    uint64_t stamp = 0; // the file header's stamp; 0 for a missing file
    // The file the tree came from: a tree is reused only while stamp and file are both unchanged,
    // so that a file damaged or replaced behind the store's back is read again.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
};

} // namespace

struct RegKeyObject {
    HiveId hive;
    std::vector<Units> path; // folded components below the hive root
    uint32_t access;
};

namespace {

constexpr char kMagic[8] = {'K', 'v', 'R', 'e', 'g', 'H', 'v', '1'};
constexpr size_t kHeaderSize = 32; // magic, stamp, payload size, payload check
// Deeper trees are refused as damage; the Windows limit is 512 levels as well.
constexpr int kMaxDepth = 512;

std::mutex storeLock; // every call: the hives and the handle set
uint64_t hiveCap = kRegMaxHiveSize;
Hive hives[kHiveCount];
std::unordered_set<RegKeyObject*> liveHandles;
// Counts changes to any tree, so that a kept enumeration position is known to be stale.
uint64_t treeGeneration = 0;

// Index walks go forward one by one: the last position is kept, so that walking n entries costs
// n steps rather than n squared.
template <typename Map>
struct EnumCursor {
    const Map* map = nullptr;
    uint64_t generation = 0;
    size_t index = 0;
    typename Map::const_iterator at;

    typename Map::const_iterator Seek(const Map& target, size_t wanted) {
        if (map != &target || generation != treeGeneration || index > wanted) {
            map = &target;
            generation = treeGeneration;
            index = 0;
            at = target.begin();
        }
        std::advance(at, wanted - index);
        index = wanted;
        return at;
    }
};

// ---------------------------------------------------------------- names

char16_t FoldUnit(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    return folded <= 0xFFFF ? char16_t(folded) : c;
}

Units Fold(const Units& name) {
    Units out(name);
    for (char16_t& c : out)
        c = FoldUnit(c);
    return out;
}

Units ToUnits(const char16_t* text) {
    if (!text)
        return Units();
    return Units(text);
}

// Splits "a\b\c" into folded and original components. A trailing "\" is dropped.
uint32_t SplitPath(const char16_t* path, std::vector<Units>* folded, std::vector<Units>* original) {
    Units text = ToUnits(path);
    if (text.empty())
        return 0;
    if (text.front() == u'\\')
        return kErrRegBadPath;
    if (text.back() == u'\\')
        text.pop_back();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\\', start);
        if (end == Units::npos)
            end = text.size();
        Units part = text.substr(start, end - start);
        if (part.empty() || part.size() > kRegMaxKeyName)
            return kErrRegBadPath;
        if (original)
            original->push_back(part);
        folded->push_back(Fold(part));
        start = end + 1;
    }
    return 0;
}

// ---------------------------------------------------------------- files

std::string FolderFromEnvironment() {
    const char* direct = std::getenv("KORVANEL_REGISTRY_DIR");
    if (direct && *direct)
        return direct;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config)
        return std::string(config) + "/mervale/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/mervale/registry";
}

const char* HiveLeaf(HiveId hive) { return hive == kHiveMachine ? "machine.hive" : "user.hive"; }

// The user's settings are private; the machine hive is readable by all but never world-writable.
mode_t HiveMode(HiveId hive) { return hive == kHiveMachine ? 0644 : 0600; }

uint32_t MakeFolders(const std::string& folder) {
    std::string partial;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start + 1);
        if (end == std::string::npos)
            end = folder.size();
        partial = folder.substr(0, end);
        start = end;
        if (partial.empty() || partial == "/")
            continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return ErrnoToWindowsError(errno, ErrnoUse::FolderOrMove);
    }
    return 0;
}

// Hive files are little-endian; on this platform that is the memory order, so fields and texts
// are placed by memory copies rather than byte by byte (a hive is rewritten at every change).
static_assert(std::endian::native == std::endian::little, "hive fields are copied in memory order");

// FNV-1a over 64-bit little-endian words, then the remaining bytes one by one: it catches damage,
// not tampering.
uint64_t HiveCheck(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash ^= word;
        hash *= 0x100000001b3ull;
    }
    for (; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Node: u16 name length, name units, u32 value count, values (u32 name length, name, u32 type,
// u32 size, bytes), u32 subkey count, subkeys. All little-endian. The size is summed first and the
// bytes placed through a cursor: a hive is rewritten at every change.
size_t NodeSize(const Node& node) {
    size_t size = 2 + 2 * node.name.size() + 4 + 4;
    for (const auto& [key, value] : node.values)
        size += 12 + 2 * value.name.size() + value.data.size();
    for (const auto& [key, child] : node.subkeys)
        size += NodeSize(*child);
    return size;
}

class Writer {
public:
    explicit Writer(uint8_t* start) : at(start) {}
    void U16(uint16_t v) {
        std::memcpy(at, &v, 2);
        at += 2;
    }
    void U32(uint32_t v) {
        std::memcpy(at, &v, 4);
        at += 4;
    }
    void Units16(const Units& text) {
        if (!text.empty())
            std::memcpy(at, text.data(), text.size() * 2);
        at += text.size() * 2;
    }
    void Bytes(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    }

private:
    uint8_t* at;
};

void SerializeNode(Writer& out, const Node& node) {
    out.U16(uint16_t(node.name.size()));
    out.Units16(node.name);
    out.U32(uint32_t(node.values.size()));
    for (const auto& [key, value] : node.values) {
        out.U32(uint32_t(value.name.size()));
        out.Units16(value.name);
        out.U32(value.type);
        out.U32(uint32_t(value.data.size()));
        out.Bytes(value.data);
    }
    out.U32(uint32_t(node.subkeys.size()));
    for (const auto& [key, child] : node.subkeys)
        SerializeNode(out, *child);
}

uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : at(bytes), left(size) {}

    bool U16(uint16_t& v) {
        if (left < 2)
            return false;
        v = uint16_t(at[0] | (at[1] << 8));
        Skip(2);
        return true;
    }
    bool U32(uint32_t& v) {
        if (left < 4)
            return false;
        v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        Skip(4);
        return true;
    }
    bool Text(uint64_t count, Units& text) {
        if (count > left / 2)
            return false;
        text.resize(size_t(count));
        if (count > 0)
            std::memcpy(text.data(), at, size_t(count) * 2);
        Skip(size_t(count) * 2);
        return true;
    }
    bool Bytes(uint64_t count, std::vector<uint8_t>& bytes) {
        if (count > left)
            return false;
        bytes.assign(at, at + count);
        Skip(size_t(count));
        return true;
    }
    size_t Left() const { return left; }

private:
    void Skip(size_t n) {
        at += n;
        left -= n;
    }
    const uint8_t* at;
    size_t left;
};

// Smallest encodings, so that a count is checked against what the remaining bytes can hold.
constexpr size_t kMinValueBytes = 12;
constexpr size_t kMinNodeBytes = 10;

bool ParseNode(Reader& in, Node& node, int depth, bool isRoot) {
    if (depth > kMaxDepth)
        return false;
    uint16_t nameLength;
    if (!in.U16(nameLength) || nameLength > kRegMaxKeyName || !in.Text(nameLength, node.name))
        return false;
    if (!isRoot && node.name.empty())
        return false;
    uint32_t valueCount;
    if (!in.U32(valueCount) || valueCount > in.Left() / kMinValueBytes)
        return false;
    for (uint32_t i = 0; i < valueCount; ++i) {
        Value value;
        uint32_t length, size;
        if (!in.U32(length) || length > kRegMaxValueName || !in.Text(length, value.name) || !in.U32(value.type) ||
            !in.U32(size) || size > kRegMaxValueSize || !in.Bytes(size, value.data))
            return false;
        // Written in folded order: each name goes at the end, and one out of order or twice is damage.
        Units key = Fold(value.name);
        if (!node.values.empty() && !(node.values.rbegin()->first < key))
            return false;
        node.values.emplace_hint(node.values.end(), std::move(key), std::move(value));
    }
    uint32_t subkeyCount;
    if (!in.U32(subkeyCount) || subkeyCount > in.Left() / kMinNodeBytes)
        return false;
    for (uint32_t i = 0; i < subkeyCount; ++i) {
        auto child = std::make_unique<Node>();
        if (!ParseNode(in, *child, depth + 1, false))
            return false;
        Units key = Fold(child->name);
        if (!node.subkeys.empty() && !(node.subkeys.rbegin()->first < key))
            return false;
        node.subkeys.emplace_hint(node.subkeys.end(), std::move(key), std::move(child));
    }
    return true;
}

enum class LoadResult { Ok, Missing, Damaged, Failed };

bool SameFile(const Hive& hive, const struct stat& info) {
    return hive.device == info.st_dev && hive.inode == info.st_ino && hive.size == info.st_size &&
           hive.modified.tv_sec == info.st_mtim.tv_sec && hive.modified.tv_nsec == info.st_mtim.tv_nsec;
}

void RememberFile(Hive& hive, const struct stat& info) {
    hive.device = info.st_dev;
    hive.inode = info.st_ino;
    hive.size = info.st_size;
    hive.modified = info.st_mtim;
}

// Header check, then the payload; `bytes` is the whole file.
bool ParseHive(const uint8_t* bytes, size_t size, Node& root, uint64_t* stamp) {
    if (size < kHeaderSize || std::memcmp(bytes, kMagic, 8) != 0)
        return false;
    uint64_t payloadSize = GetU64(bytes + 16);
    if (payloadSize != size - kHeaderSize)
        return false;
    const uint8_t* payload = bytes + kHeaderSize;
    if (HiveCheck(payload, size_t(payloadSize)) != GetU64(bytes + 24))
        return false;
    Reader in(payload, size_t(payloadSize));
    Node parsed;
    if (!ParseNode(in, parsed, 0, true) || in.Left() != 0)
        return false;
    root = std::move(parsed);
    if (stamp)
        *stamp = GetU64(bytes + 8);
    return true;
}

bool ReadAll(int fd, std::vector<uint8_t>& bytes) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return true;
}

// Opens an existing file of the store without blocking: a FIFO or a device put in place of it
// would otherwise hold the open (and the store's lock) forever. Anything but a regular file is
// refused with 5 and left where it is; on a regular file O_NONBLOCK changes nothing. -1 with errno
// set, or with *refused set.
int OpenRegular(const std::string& path, int flags, mode_t mode, bool* refused) {
    *refused = false;
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *refused = true;
        close(fd);
        return -1;
    }
    return fd;
}

// Brings the hive's tree up to the file. An unchanged stamp keeps the tree without parsing.
LoadResult LoadHive(Hive& hive, const std::string& file, uint32_t* error) {
    // Every write renames a new file over the hive, so an unchanged identity, size and time mean
    // an unchanged tree: one lstat per call instead of open, read and close.
    struct stat seen;
    if (hive.file == file && hive.stamp != 0 && lstat(file.c_str(), &seen) == 0 && S_ISREG(seen.st_mode) &&
        SameFile(hive, seen))
        return LoadResult::Ok;
    bool refused = false;
    int fd = OpenRegular(file, O_RDONLY, 0, &refused);
    if (fd < 0) {
        if (refused) {
            *error = kErrAccessDenied;
            return LoadResult::Failed;
        }
        if (errno == ENOENT) {
            hive.file = file;
            hive.root = Node();
            ++treeGeneration;
            hive.stamp = 0;
            return LoadResult::Missing;
        }
        *error = ErrnoToWindowsError(errno);
        return LoadResult::Failed;
    }
    uint8_t header[kHeaderSize];
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = ErrnoToWindowsError(errno);
        close(fd);
        return LoadResult::Failed;
    }
    ssize_t got = pread(fd, header, kHeaderSize, 0);
    if (hive.file == file && hive.stamp != 0 && got == ssize_t(kHeaderSize) &&
        std::memcmp(header, kMagic, 8) == 0 && GetU64(header + 8) == hive.stamp && SameFile(hive, info)) {
        close(fd);
        return LoadResult::Ok;
    }
    // The cap comes before any allocation: a sparse file of gigabytes is damage, not a hive.
    if (uint64_t(info.st_size) > hiveCap) {
        close(fd);
        return LoadResult::Damaged;
    }
    uint64_t stamp = 0;
    bool parsed = false;
    try {
        std::vector<uint8_t> bytes;
        bool read = ReadAll(fd, bytes);
        close(fd);
        fd = -1;
        if (!read) {
            *error = ErrnoToWindowsError(errno);
            return LoadResult::Failed;
        }
        parsed = ParseHive(bytes.data(), bytes.size(), hive.root, &stamp);
    } catch (const std::bad_alloc&) {
        if (fd >= 0)
            close(fd);
        *error = kErrNotEnoughMemory;
        return LoadResult::Failed;
    }
    ++treeGeneration; // a failed parse leaves the tree as it was, but stale positions cost nothing
    if (!parsed)
        return LoadResult::Damaged;
    hive.file = file;
    hive.stamp = stamp;
    RememberFile(hive, info);
    return LoadResult::Ok;
}

// Holds the hive's lock file exclusively for one change.
class FileLock {
public:
    explicit FileLock(const std::string& path, mode_t mode) {
        bool refused = false;
        fd = OpenRegular(path, O_RDONLY | O_CREAT, mode, &refused);
        if (fd < 0) {
            error = refused ? kErrAccessDenied : ErrnoToWindowsError(errno);
            return;
        }
        while (flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoToWindowsError(errno);
            close(fd);
            fd = -1;
            return;
        }
    }
    ~FileLock() {
        if (fd >= 0)
            close(fd); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    uint32_t error = 0;

private:
    int fd = -1;
};

// A damaged hive is never emptied silently: the file moves aside under a name of its own and the
// caller hears 1015 once; the next call starts from an empty hive.
void KeepDamagedAside(Hive& hive, const std::string& file) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string aside;
    for (int n = 0; n < 1000; ++n) {
        aside = file + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "Korvanel: registry hive %s is damaged; kept as %s\n", file.c_str(), aside.c_str());
    hive.file = file;
    hive.root = Node();
    ++treeGeneration;
    hive.stamp = 0;
}

std::string HivePath(HiveId id) { return FolderFromEnvironment() + "/" + HiveLeaf(id); }

// Loads for reading: a damaged file is handled under the lock, since another process may be
// replacing it at this moment.
uint32_t LoadForRead(HiveId id) {
    Hive& hive = hives[id];
    std::string file = HivePath(id);
    uint32_t error = 0;
    LoadResult result = LoadHive(hive, file, &error);
    if (result == LoadResult::Failed)
        return error;
    if (result != LoadResult::Damaged)
        return 0;
    if (uint32_t made = MakeFolders(FolderFromEnvironment()))
        return made;
    FileLock lock(file + ".lock", HiveMode(id));
    if (lock.error)
        return lock.error;
    result = LoadHive(hive, file, &error);
    if (result == LoadResult::Failed)
        return error;
    if (result != LoadResult::Damaged)
        return 0;
    KeepDamagedAside(hive, file);
    return kErrRegCorrupt;
}

uint32_t WriteAllAndSync(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ErrnoToWindowsError(errno);
        done += size_t(n);
    }
    return fsync(fd) == 0 ? 0 : ErrnoToWindowsError(errno);
}

uint64_t NewStamp() {
    static std::mt19937_64 generator{std::random_device{}() ^ uint64_t(getpid()) << 32};
    uint64_t stamp;
    do
        stamp = generator();
    while (stamp == 0);
    return stamp;
}

pid_t HiveWriterOf(const char* name, const void* prefix) {
    return TempPidAfter(name, static_cast<const std::string*>(prefix)->c_str());
}

// The first save of a hive file in this process removes what killed writers of it left behind.
void RemoveHiveLeftoversOnce(const std::string& file) {
    static std::set<std::string> done; // under storeLock
    if (!done.insert(file).second)
        return;
    size_t slash = file.rfind('/');
    std::string prefix = file.substr(slash + 1) + ".tmp-";
    TempLeftoversRemove(slash == std::string::npos ? "." : file.substr(0, slash), HiveWriterOf, &prefix);
}

// The new hive is written unnamed where the file system allows, so that a writer killed meanwhile
// leaves no copy behind, and gets its temporary name only for the rename.
int CreateHiveTemporary(HiveId id, const std::string& file, const std::string& temp, bool* named) {
    size_t slash = file.rfind('/');
    int fd = TempUnnamedCreate(slash == std::string::npos ? "." : file.substr(0, slash).c_str(), HiveMode(id));
    *named = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (*named) {
        unlink(temp.c_str());
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, HiveMode(id));
    }
    if (fd >= 0)
        TempClaim(fd);
    return fd;
}

uint32_t SaveHive(HiveId id, Hive& hive, const std::string& file) {
    std::vector<uint8_t> payload(NodeSize(hive.root));
    Writer writer(payload.data());
    SerializeNode(writer, hive.root);
    uint64_t stamp = NewStamp();
    std::vector<uint8_t> bytes(kMagic, kMagic + 8);
    PutU64(bytes, stamp);
    PutU64(bytes, payload.size());
    PutU64(bytes, HiveCheck(payload.data(), payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());

    RemoveHiveLeftoversOnce(file);
    std::string temp = file + ".tmp-" + std::to_string(getpid());
    bool named = false;
    int fd = CreateHiveTemporary(id, file, temp, &named);
    if (fd < 0)
        return ErrnoToWindowsError(errno);
    uint32_t error = WriteAllAndSync(fd, bytes);
    struct stat info;
    if (!error && fstat(fd, &info) != 0)
        error = ErrnoToWindowsError(errno);
    if (!error && !named) {
        unlink(temp.c_str());
        if (TempUnnamedLink(fd, temp.c_str()) != 0)
            error = ErrnoToWindowsError(errno);
    }
    if (close(fd) != 0 && !error)
        error = ErrnoToWindowsError(errno);
    if (!error && rename(temp.c_str(), file.c_str()) != 0)
        error = ErrnoToWindowsError(errno);
    if (error) {
        unlink(temp.c_str());
        hive.file.clear(); // the tree holds a change the file lacks: read it again next time
        return error;
    }
    // The folder is not synced after the rename: like the system registry's lazy flush, a crash may
    // lose the last changes but never leaves a hive half written, and every change stays cheap.
    hive.file = file;
    hive.stamp = stamp;
    RememberFile(hive, info);
    return 0;
}

// One change: lock, bring the tree up to the file, change it, save. `change` answers a Windows
// error; 0 with *changed false saves nothing.
template <typename Change>
uint32_t Modify(HiveId id, Change change) {
    std::string folder = FolderFromEnvironment();
    if (uint32_t made = MakeFolders(folder))
        return made;
    std::string file = HivePath(id);
    FileLock lock(file + ".lock", HiveMode(id));
    if (lock.error)
        return lock.error;
    Hive& hive = hives[id];
    uint32_t error = 0;
    LoadResult result = LoadHive(hive, file, &error);
    if (result == LoadResult::Failed)
        return error;
    if (result == LoadResult::Damaged) {
        KeepDamagedAside(hive, file);
        return kErrRegCorrupt;
    }
    // A change that fails half-way leaves the tree unlike the file: it is read again next time.
    try {
        bool changed = false;
        ++treeGeneration;
        if (uint32_t refused = change(hive.root, changed))
            return refused;
        if (!changed)
            return 0;
        // Saved, a larger hive would read back as damage and be moved aside whole.
        if (kHeaderSize + NodeSize(hive.root) > hiveCap) {
            hive.file.clear();
            return kErrNoSystemResources;
        }
        return SaveHive(id, hive, file);
    } catch (const std::bad_alloc&) {
        hive.file.clear();
        return kErrNotEnoughMemory;
    }
}

// ---------------------------------------------------------------- handles

bool IsRoot(RegKey key) { return key == RegRootCurrentUser() || key == RegRootLocalMachine(); }

// The hive, path and access of a handle; false for an unknown handle.
bool Resolve(RegKey key, HiveId* hive, std::vector<Units>* path, uint32_t* access) {
    if (key == RegRootCurrentUser() || key == RegRootLocalMachine()) {
        *hive = key == RegRootCurrentUser() ? kHiveUser : kHiveMachine;
        path->clear();
        *access = kKeyAllAccess;
        return true;
    }
    if (!liveHandles.count(key))
        return false;
    *hive = key->hive;
    *path = key->path;
    *access = key->access;
    return true;
}

Node* Walk(Node& root, const std::vector<Units>& path) {
    Node* node = &root;
    for (const Units& part : path) {
        auto found = node->subkeys.find(part);
        if (found == node->subkeys.end())
            return nullptr;
        node = found->second.get();
    }
    return node;
}

RegKey NewHandle(HiveId hive, std::vector<Units> path, uint32_t access) {
    RegKey key = new RegKeyObject{hive, std::move(path), access};
    liveHandles.insert(key);
    return key;
}

// The key a handle names, loaded for reading: 6 for an unknown handle, 1018 once deleted.
uint32_t NodeOf(RegKey key, uint32_t neededAccess, Node** node) {
    HiveId hive;
    std::vector<Units> path;
    uint32_t access;
    if (!Resolve(key, &hive, &path, &access))
        return kErrInvalidHandle;
    if ((access & neededAccess) != neededAccess)
        return kErrAccessDenied;
    if (uint32_t error = LoadForRead(hive))
        return error;
    *node = Walk(hives[hive].root, path);
    return *node ? 0 : kErrRegKeyDeleted;
}

// Runs a change on the key a handle names.
template <typename Change>
uint32_t ModifyKey(RegKey key, uint32_t neededAccess, Change change) {
    HiveId hive;
    std::vector<Units> path;
    uint32_t access;
    if (!Resolve(key, &hive, &path, &access))
        return kErrInvalidHandle;
    if ((access & neededAccess) != neededAccess)
        return kErrAccessDenied;
    return Modify(hive, [&](Node& root, bool& changed) -> uint32_t {
        Node* node = Walk(root, path);
        if (!node)
            return kErrRegKeyDeleted;
        return change(*node, changed);
    });
}

uint32_t CopyName(const Units& name, char16_t* buffer, uint32_t* length) {
    if (!length || !buffer)
        return kErrInvalidParameter;
    if (*length < name.size() + 1) {
        *length = uint32_t(name.size() + 1);
        return kErrRegMoreData;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = uint32_t(name.size());
    return 0;
}

uint32_t CopyData(const Value& value, uint32_t* type, void* data, uint32_t* size) {
    if (type)
        *type = value.type;
    if (!data) {
        if (size)
            *size = uint32_t(value.data.size());
        return 0;
    }
    if (!size)
        return kErrInvalidParameter;
    if (*size < value.data.size()) {
        *size = uint32_t(value.data.size());
        return kErrRegMoreData;
    }
    if (!value.data.empty())
        std::memcpy(data, value.data.data(), value.data.size());
    *size = uint32_t(value.data.size());
    return 0;
}

} // namespace

std::string RegStoreFolder() { return FolderFromEnvironment(); }

std::string RegStoreHiveFile(RegKey root) {
    if (root == RegRootCurrentUser())
        return HivePath(kHiveUser);
    if (root == RegRootLocalMachine())
        return HivePath(kHiveMachine);
    return std::string();
}

bool RegHiveParseForCheck(const uint8_t* bytes, size_t size) {
    Node root;
    return ParseHive(bytes, size, root, nullptr);
}

bool RegHivePayloadParseForCheck(const uint8_t* bytes, size_t size) {
    Reader in(bytes, size);
    Node root;
    return ParseNode(in, root, 0, true) && in.Left() == 0;
}

namespace {

// The store's calls answer error numbers, as the system's do: a failed allocation is one of them.
template <typename Body>
uint32_t NoThrow(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
}

// The key at `path` below a handle that has `neededAccess`, loaded for reading, with its hive and
// its whole path. Called under the store's lock.
uint32_t FindBelow(RegKey parent, const char16_t* path, uint32_t neededAccess, HiveId* hive,
                   std::vector<Units>* full, Node** node) {
    uint32_t access;
    if (!Resolve(parent, hive, full, &access))
        return kErrInvalidHandle;
    if ((access & neededAccess) != neededAccess)
        return kErrAccessDenied;
    std::vector<Units> parts;
    if (uint32_t bad = SplitPath(path, &parts, nullptr))
        return bad;
    if (uint32_t error = LoadForRead(*hive))
        return error;
    full->insert(full->end(), parts.begin(), parts.end());
    *node = Walk(hives[*hive].root, *full);
    if (!*node)
        return parts.empty() ? kErrRegKeyDeleted : kErrFileNotFound;
    return 0;
}

uint32_t RegOpenKeyBody(RegKey parent, const char16_t* path, uint32_t access, RegKey* key) {
    if (!key)
        return kErrInvalidParameter;
    *key = nullptr;
    std::lock_guard<std::mutex> guard(storeLock);
    HiveId hive;
    std::vector<Units> full;
    Node* node;
    if (uint32_t error = FindBelow(parent, path, 0, &hive, &full, &node))
        return error;
    *key = NewHandle(hive, std::move(full), access);
    return 0;
}

uint32_t RegCreateKeyBody(RegKey parent, const char16_t* path, uint32_t access, RegKey* key) {
    if (!key)
        return kErrInvalidParameter;
    *key = nullptr;
    std::lock_guard<std::mutex> guard(storeLock);
    HiveId hive;
    std::vector<Units> base;
    uint32_t parentAccess;
    if (!Resolve(parent, &hive, &base, &parentAccess))
        return kErrInvalidHandle;
    std::vector<Units> folded, original;
    if (uint32_t bad = SplitPath(path, &folded, &original))
        return bad;
    if (!folded.empty() && !(parentAccess & kKeyCreateSubKey))
        return kErrAccessDenied;
    // Deeper keys could be written but never read back: the loader refuses them as damage.
    if (base.size() + folded.size() > size_t(kMaxDepth))
        return kErrRegBadPath;
    uint32_t error = Modify(hive, [&](Node& root, bool& changed) -> uint32_t {
        Node* node = Walk(root, base);
        if (!node)
            return kErrRegKeyDeleted;
        for (size_t i = 0; i < folded.size(); ++i) {
            auto found = node->subkeys.find(folded[i]);
            if (found == node->subkeys.end()) {
                auto child = std::make_unique<Node>();
                child->name = original[i];
                found = node->subkeys.emplace(folded[i], std::move(child)).first;
                changed = true;
            }
            node = found->second.get();
        }
        return 0;
    });
    if (error)
        return error;
    base.insert(base.end(), folded.begin(), folded.end());
    *key = NewHandle(hive, std::move(base), access);
    return 0;
}

uint32_t RegCloseKeyBody(RegKey key) {
    if (IsRoot(key))
        return 0;
    std::lock_guard<std::mutex> guard(storeLock);
    if (!liveHandles.erase(key))
        return kErrInvalidHandle;
    delete key;
    return 0;
}

uint32_t RegQueryValueBody(RegKey key, const char16_t* name, uint32_t* type, void* data, uint32_t* size) {
    std::lock_guard<std::mutex> guard(storeLock);
    Node* node;
    if (uint32_t error = NodeOf(key, kKeyQueryValue, &node))
        return error;
    auto found = node->values.find(Fold(ToUnits(name)));
    if (found == node->values.end())
        return kErrFileNotFound;
    return CopyData(found->second, type, data, size);
}

uint32_t RegGetValueBody(RegKey parent, const char16_t* path, const char16_t* name, uint32_t* type, void* data,
                         uint32_t* size) {
    std::lock_guard<std::mutex> guard(storeLock);
    HiveId hive;
    std::vector<Units> full;
    Node* node;
    if (uint32_t error = FindBelow(parent, path, kKeyQueryValue, &hive, &full, &node))
        return error;
    auto found = node->values.find(Fold(ToUnits(name)));
    if (found == node->values.end())
        return kErrFileNotFound;
    return CopyData(found->second, type, data, size);
}

uint32_t RegSetValueBody(RegKey key, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
    Units valueName = ToUnits(name);
    if (valueName.size() > kRegMaxValueName || size > kRegMaxValueSize || (size > 0 && !data))
        return kErrInvalidParameter;
    std::lock_guard<std::mutex> guard(storeLock);
    return ModifyKey(key, kKeySetValue, [&](Node& node, bool& changed) -> uint32_t {
        Value value;
        value.name = valueName;
        value.type = type;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        value.data.assign(bytes, bytes + size);
        node.values[Fold(valueName)] = std::move(value);
        changed = true;
        return 0;
    });
}

uint32_t RegDeleteValueBody(RegKey key, const char16_t* name) {
    std::lock_guard<std::mutex> guard(storeLock);
    return ModifyKey(key, kKeySetValue, [&](Node& node, bool& changed) -> uint32_t {
        if (node.values.erase(Fold(ToUnits(name))) == 0)
            return kErrFileNotFound;
        changed = true;
        return 0;
    });
}

uint32_t RegDeleteKeyBody(RegKey parent, const char16_t* path) {
    std::vector<Units> parts;
    if (uint32_t bad = SplitPath(path, &parts, nullptr))
        return bad;
    std::lock_guard<std::mutex> guard(storeLock);
    HiveId hive;
    std::vector<Units> base;
    uint32_t access;
    if (!Resolve(parent, &hive, &base, &access))
        return kErrInvalidHandle;
    base.insert(base.end(), parts.begin(), parts.end());
    if (base.empty())
        return kErrAccessDenied;
    Units leaf = base.back();
    base.pop_back();
    return Modify(hive, [&](Node& root, bool& changed) -> uint32_t {
        Node* above = Walk(root, base);
        if (!above)
            return kErrFileNotFound;
        auto found = above->subkeys.find(leaf);
        if (found == above->subkeys.end())
            return kErrFileNotFound;
        if (!found->second->subkeys.empty())
            return kErrAccessDenied;
        above->subkeys.erase(found);
        changed = true;
        return 0;
    });
}

uint32_t RegEnumKeyBody(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength) {
    std::lock_guard<std::mutex> guard(storeLock);
    Node* node;
    if (uint32_t error = NodeOf(key, kKeyEnumerateSubKeys, &node))
        return error;
    if (index >= node->subkeys.size())
        return kErrRegNoMoreItems;
    static EnumCursor<decltype(node->subkeys)> cursor;
    auto it = cursor.Seek(node->subkeys, index);
    return CopyName(it->second->name, name, nameLength);
}

uint32_t RegEnumKeyNamesBody(RegKey key, std::vector<std::u16string>* names) {
    if (!names)
        return kErrInvalidParameter;
    std::lock_guard<std::mutex> guard(storeLock);
    Node* node;
    if (uint32_t error = NodeOf(key, kKeyEnumerateSubKeys, &node))
        return error;
    names->clear();
    names->reserve(node->subkeys.size());
    for (const auto& [folded, child] : node->subkeys)
        names->push_back(child->name);
    return 0;
}

uint32_t RegEnumValueBody(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type,
                          void* data, uint32_t* size) {
    std::lock_guard<std::mutex> guard(storeLock);
    Node* node;
    if (uint32_t error = NodeOf(key, kKeyQueryValue, &node))
        return error;
    if (index >= node->values.size())
        return kErrRegNoMoreItems;
    static EnumCursor<decltype(node->values)> cursor;
    auto it = cursor.Seek(node->values, index);
    if (uint32_t error = CopyName(it->second.name, name, nameLength))
        return error;
    return CopyData(it->second, type, data, size);
}

uint32_t RegQueryInfoKeyBody(RegKey key, uint32_t* subkeys, uint32_t* maxSubkeyLength, uint32_t* values,
                             uint32_t* maxValueNameLength, uint32_t* maxValueSize) {
    std::lock_guard<std::mutex> guard(storeLock);
    Node* node;
    if (uint32_t error = NodeOf(key, kKeyQueryValue, &node))
        return error;
    uint32_t longestKey = 0, longestName = 0, largest = 0;
    for (const auto& [folded, child] : node->subkeys)
        longestKey = std::max(longestKey, uint32_t(child->name.size()));
    for (const auto& [folded, value] : node->values) {
        longestName = std::max(longestName, uint32_t(value.name.size()));
        largest = std::max(largest, uint32_t(value.data.size()));
    }
    if (subkeys)
        *subkeys = uint32_t(node->subkeys.size());
    if (maxSubkeyLength)
        *maxSubkeyLength = longestKey;
    if (values)
        *values = uint32_t(node->values.size());
    if (maxValueNameLength)
        *maxValueNameLength = longestName;
    if (maxValueSize)
        *maxValueSize = largest;
    return 0;
}

} // namespace

void RegStoreSetHiveCapForTest(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(storeLock);
    hiveCap = bytes ? bytes : kRegMaxHiveSize;
}

uint32_t RegOpenKey(RegKey parent, const char16_t* path, uint32_t access, RegKey* key) {
    return NoThrow([&] { return RegOpenKeyBody(parent, path, access, key); });
}

uint32_t RegCreateKey(RegKey parent, const char16_t* path, uint32_t access, RegKey* key) {
    return NoThrow([&] { return RegCreateKeyBody(parent, path, access, key); });
}

uint32_t RegCloseKey(RegKey key) {
    return NoThrow([&] { return RegCloseKeyBody(key); });
}

uint32_t RegQueryValue(RegKey key, const char16_t* name, uint32_t* type, void* data, uint32_t* size) {
    return NoThrow([&] { return RegQueryValueBody(key, name, type, data, size); });
}

uint32_t RegGetValue(RegKey parent, const char16_t* path, const char16_t* name, uint32_t* type, void* data,
                     uint32_t* size) {
    return NoThrow([&] { return RegGetValueBody(parent, path, name, type, data, size); });
}

uint32_t RegSetValue(RegKey key, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
    return NoThrow([&] { return RegSetValueBody(key, name, type, data, size); });
}

uint32_t RegDeleteValue(RegKey key, const char16_t* name) {
    return NoThrow([&] { return RegDeleteValueBody(key, name); });
}

uint32_t RegDeleteKey(RegKey parent, const char16_t* path) {
    return NoThrow([&] { return RegDeleteKeyBody(parent, path); });
}

uint32_t RegEnumKey(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength) {
    return NoThrow([&] { return RegEnumKeyBody(key, index, name, nameLength); });
}

uint32_t RegEnumKeyNames(RegKey key, std::vector<std::u16string>* names) {
    return NoThrow([&] { return RegEnumKeyNamesBody(key, names); });
}

uint32_t RegEnumValue(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type,
                      void* data, uint32_t* size) {
    return NoThrow([&] { return RegEnumValueBody(key, index, name, nameLength, type, data, size); });
}

uint32_t RegQueryInfoKey(RegKey key, uint32_t* subkeys, uint32_t* maxSubkeyLength, uint32_t* values,
                         uint32_t* maxValueNameLength, uint32_t* maxValueSize) {
    return NoThrow([&] {
        return RegQueryInfoKeyBody(key, subkeys, maxSubkeyLength, values, maxValueNameLength, maxValueSize);
    });
}

} // namespace platform
