// Arbitrary bytes through the structured data file reader, as binary, enciphered and text bodies.
// Input: byte 0 picks the variant (0 binary, 1 enciphered, 2 text, 3 the bytes as the whole file) and,
// with bit 2, the item walker of the conversion instead of typed reads; bytes 1 to 16 are the reads
// to make in order; the rest is the body (enciphered here for variant 1).
// Every read names the property "A", objects of the class "C" and the structure "D", so that a
// fuzzer that learns those names reaches the values behind them.
#include "foundation/core/LibInit.h"
#include "foundation/io/CryptStream.h"
#include "foundation/io/MemoryStream.h"
#include "kdqfile/KDQFileReader.h"
#include "support/KDQWalk.h"

#include <string>

namespace {

const uint8_t kKey[16] = {'f', 'u', 'z', 'z', 'k', 'e', 'y', '-', 'k', 'd', 'q', '-', 'r', 'e', 'a', 'd'};
const SKDQStructMember kMembers[] = {{u"X", kKDQInt32}, {u"Y", kKDQDouble3}, {u"", kKDQStructDefEnd}};
constexpr int kPlanBytes = 16;
int objects[8]; // what the reads register

StrW* folder = nullptr;

std::string Units(const char16_t* text, size_t count) {
    return std::string(reinterpret_cast<const char*>(text), count * 2);
}

void Run(CKDQFileReader& r, uint8_t op) {
    int32_t e = 0;
    int32_t n;
    void* p;
    StrW s;
    CStrWList<void> list;
    uint8_t scratch[128];
    switch (op % 24) {
    case 0: r.ReadInt32(u"A", reinterpret_cast<int32_t*>(scratch), &e); break;
    case 1: r.ReadInt32Array(u"A", &n, reinterpret_cast<int32_t**>(&p), &e); break;
    case 2: r.ReadDouble4x4(u"A", reinterpret_cast<SDouble4x4*>(scratch), &e); break;
    case 3: r.ReadFloatArray(u"A", &n, reinterpret_cast<float**>(&p), &e); break;
    case 4: r.ReadStr(u"A", &s, &e); break;
    case 5: r.ReadStrArray(u"A", &list, &e); break;
    case 6: r.ReadFileLink(u"A", &s, &e); break;
    case 7: r.ReadFileLinkArray(u"A", &list, &e); break;
    case 8: r.ReadObjRef(u"A", &p, &e); break;
    case 9: r.ReadObjRefArray(u"A", &n, reinterpret_cast<void***>(&p), &e); break;
    case 10: r.ReadObjectBegin(u"C", &e); break;
    case 11: r.ReadObjectClass(&s, &e); break;
    case 12: r.RegisterObject(&objects[op >> 5], &e); break;
    case 13: r.ReadObjectEnd(&e); break;
    case 14: r.ReadStructDef(u"D", kMembers, &e); break;
    case 15: r.ReadStruct(u"A", kMembers, scratch, &e); break;
    case 16: r.ReadStructArray(u"A", kMembers, &n, &p, &e); break;
    case 17: r.ReadGUIDArray(u"A", &n, reinterpret_cast<GUID**>(&p), &e); break;
    case 18: r.ReadBool(u"A", scratch, &e); break;
    case 19: r.ReadVersion(u"A", reinterpret_cast<uint32_t*>(scratch), &e); break;
    case 20: r.ReadDateTimeArray(u"A", &n, reinterpret_cast<double**>(&p), &e); break;
    case 21: r.ReadPoint(u"A", reinterpret_cast<SKDQPoint*>(scratch), &e); break;
    case 22: r.ReadInt8Array(u"A", &n, reinterpret_cast<int8_t**>(&p), &e); break;
    default: r.ReadGeo3(u"A", reinterpret_cast<SDouble3*>(scratch), &e); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    folder = StrWNew(u"data\\", 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kPlanBytes)
        return 0;
    const uint8_t variant = data[0] & 3;
    const uint8_t* plan = data + 1;
    std::string body(reinterpret_cast<const char*>(data + 1 + kPlanBytes), size - 1 - kPlanBytes);
    std::string file;
    const char version[4] = {0, 0, 0, 1};
    switch (variant) {
    case 0: file = Units(kKDQHeaderBin, 16) + std::string(version, 4) + body; break;
    case 1: {
        std::string plain = Units(kKDQHeaderEnc, 16) + body;
        CMemoryStream sink;
        CCryptStream cipher(&sink, kKey, sizeof kKey);
        int32_t e = 0;
        cipher.Write(plain.data(), int32_t(plain.size()), &e);
        std::string enciphered(plain.size(), '\0');
        sink.Seek(0, 0, &e);
        sink.Read(enciphered.data(), int32_t(enciphered.size()), &e);
        file = Units(kKDQHeaderEnc, 16) + std::string(version, 4) + enciphered;
        break;
    }
    case 2: file = Units(kKDQHeaderAsc, 16) + Units(u"         1.0.0.0\r\n", 18) + body; break;
    default: file = body;
    }
    auto* stream = new CMemoryStream();
    int32_t error = 0;
    if (!file.empty())
        stream->Write(file.data(), int32_t(file.size()), &error);
    stream->Seek(0, 0, &error);
    CKDQFileReader reader(stream, *folder, false, kKey, sizeof kKey, &error);
    if (error)
        return 0;
    if (data[0] & 4) {
        WalkAllItems(reader);
        return 0;
    }
    for (int i = 0; i < kPlanBytes; ++i)
        Run(reader, plan[i]);
    return 0;
}
