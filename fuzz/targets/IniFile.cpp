// Arbitrary bytes as an INI file (plain, marked or scrambled), then every value through the typed
// readers.
#include "kdqfile/MervaleIniFile.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

// The names the loader found drive the reads: each value listed by ReadSectionNames and
// ReadValueNames goes through all the typed readers below, whatever its text looks like, so a date
// reader also meets plain numbers or junk. Results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A name that is never saved: the object is read-only.
    CMervaleIniFile file(StrW(u"/nonexistent/fuzz.ini"), true);
    // The extra byte keeps the request above zero for empty input, and the size test below keeps a
    // null data pointer away from memcpy, which does not allow one even for zero bytes.
    uint8_t* bytes = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size + 1));
    if (size)
        std::memcpy(bytes, data, size);
    file.LoadFromBytes(bytes, int64_t(size));
    // The buffer goes before the first read, so the reads below must work from what the object
    // itself holds, not from these bytes.
    MemMgrHeapFree(bytes);
    CStrWList<void> sections, names;
    file.ReadSectionNames(sections);
    for (int32_t s = 0; s < sections.count; ++s) {
        const StrW& section = sections.Name(s);
        file.ReadValueNames(section, names);
        for (int32_t v = 0; v < names.count; ++v) {
            const StrW& name = names.Name(v);
            int32_t count;
            double* doubles;
            float* floats;
            GUID* guids;
            file.ReadDoubleArray(section, name, count, doubles, 0, nullptr);
            file.ReadFloatArray(section, name, count, floats, 0, nullptr);
            file.ReadGUIDArray(section, name, count, guids, 0, nullptr);
            DateTime when;
            file.ReadDateTime(section, name, when, 0);
            file.ReadDate(section, name, when, 0);
            file.ReadTime(section, name, when, 0);
            SDouble3 d3;
            file.ReadDouble3(section, name, d3, SDouble3{});
            SFloat2 f2;
            file.ReadFloat2(section, name, f2, SFloat2{});
            GUID guid;
            file.ReadGUID(section, name, guid, kGUIDNull);
            uint32_t version;
            file.ReadVersion(section, name, version, 0);
            int64_t big;
            file.ReadInt64(section, name, big, 0);
            double d;
            file.ReadDouble(section, name, d, 0);
        }
    }
    return 0;
}
