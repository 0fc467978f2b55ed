// Arbitrary UTF-16 text as a structured data text body: the item walker of the conversion reads
// everything it can, then typed reads with the names "A", "C" and "D" try the same body.
#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "kdqfile/KDQFileReader.h"
#include "support/KDQWalk.h"

#include <string>

namespace {

// The table carries no count: the kKDQStructDefEnd entry ends it, so new members go before that
// one.
const SKDQStructMember kMembers[] = {{u"X", kKDQInt32}, {u"Y", kKDQDouble3}, {u"", kKDQStructDefEnd}};
// A pointer, so that no string is built before LibStart has run. Open dereferences it, so it must
// be set first.
StrW* folder = nullptr;

// The caller deletes the reader, also when error is set.
CKDQFileReader* Open(const std::string& body, int32_t* error) {
    // Lengths are in bytes: 16 header units make 32, the 18 units of the version line make 36, so
    // the body starts at byte 68. They are explicit because the zero high bytes would end a plain
    // char string early.
    std::string file = std::string(reinterpret_cast<const char*>(kKDQHeaderAsc), 32) +
                       std::string(reinterpret_cast<const char*>(u"         1.0.0.0\r\n"), 36) + body;
    auto* stream = new CMemoryStream();
    stream->Write(file.data(), int32_t(file.size()), error);
    // Writing leaves the position at the end; the reader has to start at the header.
    stream->Seek(0, 0, error);
    return new CKDQFileReader(stream, *folder, false, nullptr, 0, error);
}

// The low four bits of a plan byte pick the read and the top two the object to register: 0x85
// gives case 5 with objects[2]. A failed read does not stop the later steps.
void TypedReads(CKDQFileReader& r, const uint8_t* plan, int steps) {
    int32_t e, n;
    void* p;
    StrW s;
    CStrWList<void> list;
    // Big enough for the largest value read into it, a 64-byte SFloat4x4, and aligned for double.
    alignas(8) uint8_t scratch[128];
    static int objects[4];
    for (int i = 0; i < steps; ++i) {
        switch (plan[i] % 16) {
        case 0: r.ReadInt32(u"A", reinterpret_cast<int32_t*>(scratch), &e); break;
        case 1: r.ReadDoubleArray(u"A", &n, reinterpret_cast<double**>(&p), &e); break;
        case 2: r.ReadStr(u"A", &s, &e); break;
        case 3: r.ReadStrArray(u"A", &list, &e); break;
        case 4: r.ReadObjectClass(&s, &e); break;
        case 5: r.RegisterObject(&objects[plan[i] >> 6], &e); break;
        case 6: r.ReadObjectEnd(&e); break;
        case 7: r.ReadObjRef(u"A", &p, &e); break;
        case 8: r.ReadStructDef(u"D", kMembers, &e); break;
        case 9: r.ReadStructArray(u"A", kMembers, &n, &p, &e); break;
        case 10: r.ReadDateTime(u"A", reinterpret_cast<double*>(scratch), &e); break;
        case 11: r.ReadGUID(u"A", reinterpret_cast<GUID*>(scratch), &e); break;
        case 12: r.ReadFloat4x4(u"A", reinterpret_cast<SFloat4x4*>(scratch), &e); break;
        case 13: r.ReadFileLinkArray(u"A", &list, &e); break;
        case 14: r.ReadVersion(u"A", reinterpret_cast<uint32_t*>(scratch), &e); break;
        default: r.ReadArgbArray(u"A", &n, reinterpret_cast<uint32_t**>(&p), &e); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    folder = StrWNew(u"data\\", 5);
    return 0;
}

// Input: 8 bytes of typed-read plan, then the body as UTF-16LE (a last odd byte is dropped).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kPlan = 8;
    if (size < kPlan)
        return 0;
    // Clearing the low bit keeps whole UTF-16 units: 13 input bytes leave 5, of which 4 are used.
    std::string body(reinterpret_cast<const char*>(data + kPlan), (size - kPlan) & ~size_t(1));
    int32_t error = 0;
    CKDQFileReader* walker = Open(body, &error);
    if (!error)
        WalkAllItems(*walker);
    delete walker;
    error = 0;
    // A second reader starts again at the header, since the walk has consumed the first.
    CKDQFileReader* typed = Open(body, &error);
    if (!error)
        TypedReads(*typed, data, int(kPlan));
    delete typed;
    return 0;
}
