// Arbitrary bytes as an INI file plus one write of arbitrary names and text: whatever the object then
// holds must read back the same after a save and a load. Input: three lengths in UTF-16 units
// (section, name, text), those units little-endian, then the file's bytes.
#include "kdqfile/MervaleIniFile.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Entry = std::tuple<std::u16string, std::u16string, std::u16string>;

std::u16string Units(const StrW& text) {
    return std::u16string(text.chars, size_t(text.length));
}

std::vector<Entry> Entries(const CMervaleIniFile& file) {
    std::vector<Entry> entries;
    for (int32_t s = 0; s < file.sections.count; ++s) {
        const CIniSection* section = file.sections.Object(s);
        entries.emplace_back(Units(section->name), u"", u"");
        for (int32_t v = 0; v < section->values.count; ++v)
            entries.emplace_back(Units(section->name), Units(section->values.Object(v)->name),
                                 Units(section->values.Object(v)->text));
    }
    return entries;
}

// Takes `count` UTF-16 little-endian units from the input, fewer when it runs out.
StrW TakeUnits(const uint8_t*& data, size_t& size, size_t count) {
    count = std::min(count, size / 2);
    std::u16string units;
    for (size_t i = 0; i < count; ++i)
        units += char16_t(data[2 * i] | data[2 * i + 1] << 8);
    data += 2 * count;
    size -= 2 * count;
    return StrW(units.data(), int32_t(units.size()));
}

// One file per process, removed when it ends.
struct SaveFile {
    std::string name;
    SaveFile() {
        const char* base = std::getenv("TMPDIR");
        name =
            std::string(base && *base ? base : "/tmp") + "/kvfuzz-ini-" + std::to_string(getpid()) + ".ini";
    }
    ~SaveFile() { std::remove(name.c_str()); }
    StrW W() const { return StrW(name.c_str(), int32_t(name.size()), 65001); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    size_t lengths[3] = {data[0], data[1], data[2]};
    data += 3;
    size -= 3;
    StrW section = TakeUnits(data, size, lengths[0]);
    StrW name = TakeUnits(data, size, lengths[1]);
    StrW text = TakeUnits(data, size, lengths[2]);

    static const SaveFile saveFile;
    const StrW path = saveFile.W();
    CMervaleIniFile file(StrW(u"/nonexistent/fuzz.ini"), false);
    uint8_t* bytes = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size + 1));
    if (size)
        std::memcpy(bytes, data, size);
    file.LoadFromBytes(bytes, int64_t(size));
    MemMgrHeapFree(bytes);
    try {
        file.WriteString(section, name, text);
    } catch (CException&) {
        // refused: it would not read back
    }
    file.SetFileName(path);
    int32_t error = 0;
    if (!file.Save(&error))
        std::abort();
    CMervaleIniFile loaded(path, true);
    if (loaded.GetLoadError() != 0 || Entries(loaded) != Entries(file) ||
        loaded.IsScrambled() != file.IsScrambled())
        std::abort();
    return 0;
}
