// The binary body: exact bytes, every type round trip, structures, objects, links and bad input.
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The mesh vertex record: 76 bytes.
const SKDQStructMember kVertexMembers[] = {
    {u"Pos", kKDQFloat3},      {u"Normal", kKDQFloat3},  {u"Tex", kKDQFloat2},     {u"Indices0", kKDQUInt8},
    {u"Indices1", kKDQUInt8},  {u"Indices2", kKDQUInt8}, {u"Indices3", kKDQUInt8}, {u"Weights", kKDQFloat4},
    {u"Tangent", kKDQFloat3},  {u"Binormal", kKDQFloat3}, {u"", kKDQStructDefEnd},
};
// The same members in another table: a different definition for the reader.
const SKDQStructMember kVertexCopy[] = {
    {u"Pos", kKDQFloat3},      {u"Normal", kKDQFloat3},  {u"Tex", kKDQFloat2},     {u"Indices0", kKDQUInt8},
    {u"Indices1", kKDQUInt8},  {u"Indices2", kKDQUInt8}, {u"Indices3", kKDQUInt8}, {u"Weights", kKDQFloat4},
    {u"Tangent", kKDQFloat3},  {u"Binormal", kKDQFloat3}, {u"", kKDQStructDefEnd},
};

#pragma pack(push, 1)
// Mirrors kVertexMembers field for field, so a record in memory has the bytes of a record in the
// file. The order of the fields and the packing of 1 must stay as they are, because the tests
// compare whole records with memcmp.
struct Vertex {
    SFloat3 pos, normal;
    SFloat2 tex;
    uint8_t indices[4];
    SFloat4 weights;
    SFloat3 tangent, binormal;
};
#pragma pack(pop)
// 12 + 12 + 8 + 4 + 16 + 12 + 12 = 76. Padding or a changed member would break the raw comparisons
// below, which use 76 as the record size.
static_assert(sizeof(Vertex) == 76);

// Fixture that gives the base class the key, so that files saved in the enciphered mode open in a
// reader given the same bytes. Tests write through Save, which hands a writer to a lambda and
// returns the path, or build a body by hand with Bytes and MakeBinary.
class KDQBinary : public KDQTest {
protected:
    KDQBinary() {
        key = kKey;
        keyLength = sizeof kKey;
    }
    static constexpr uint8_t kKey[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
};

// Pins the layout of a property: one type code byte, a length byte with the UTF-16 name, then the
// value. An array sets the top bit of the code and puts a 32-bit count before its elements, so
// int32 0x0A becomes 0x8A.
TEST_F(KDQBinary, ByteExamples) {
    Save("v.kdq", kKDQModeBinary, [](CKDQFileWriter& w) {
        int32_t error;
        EXPECT_TRUE(w.WriteVersion(u"FileVersion", 0x01000000, &error));
        const int32_t values[] = {5, -1};
        EXPECT_TRUE(w.WriteInt32Array(u"I", 2, values, &error));
        // An empty text is written as its length 0 with no characters after it.
        StrW empty;
        EXPECT_TRUE(w.WriteStr(u"S", &empty, &error));
        const uint8_t flags[] = {1, 0, 1};
        EXPECT_TRUE(w.WriteBoolArray(u"B", 3, flags, &error));
        // With a count of 0 the null element pointer is accepted, and the property consists of its
        // header and the count alone.
        EXPECT_TRUE(w.WriteInt32Array(u"Z", 0, nullptr, &error));
    });
    // The expected bytes are assembled in the order of the write calls above. Numbers are
    // little-endian: version 0x01000000 ends with the byte 01.
    std::string expected = Bytes()
                               .U8(0x23).Short(u"FileVersion").I32(0x01000000)
                               .U8(0x8A).Short(u"I").I32(2).I32(5).I32(-1)
                               .U8(0x21).Short(u"S").I32(0)
                               .U8(0x9D).Short(u"B").I32(3).U8(1).U8(0).U8(1)
                               .U8(0x8A).Short(u"Z").I32(0)
                               .data;
    EXPECT_EQ(Body("v.kdq"), expected);
    // The examples as literal bytes.
    EXPECT_EQ(Body("v.kdq").substr(0, 28),
              std::string("\x23\x0b", 2) + Utf16Bytes(u"FileVersion", 11) + std::string("\0\0\0\x01", 4));
    // The first property fills 1 + 1 + 22 + 4 = 28 bytes, so the array starts at 28 and takes 1 +
    // 1 + 2 + 4 + 8 = 16.
    EXPECT_EQ(Body("v.kdq").substr(28, 16),
              std::string("\x8a\x01I\0\x02\0\0\0\x05\0\0\0\xff\xff\xff\xff", 16));
}

// One value of every type code, single and as an array, in the binary and enciphered variants.
TEST_F(KDQBinary, EveryTypeRoundTrips) {
    const SDouble2 d2{1.5, -2.25};
    const SDouble3 d3{1, 2, 3};
    const SDouble4 d4{4, 5, 6, 7};
    SDouble4x4 d44;
    SFloat4x4 f44;
    // Gives each of the 16 elements its own value, so that a swapped row or column would fail the
    // memcmp after reading.
    for (int i = 0; i < 16; ++i) {
        reinterpret_cast<double*>(&d44)[i] = i * 0.5;
        reinterpret_cast<float*>(&f44)[i] = float(-i);
    }
    const SFloat2 f2{1, 2};
    const SFloat3 f3{3, 4, 5};
    const SFloat4 f4{6, 7, 8, 9};
    const GUID guid{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const SKDQPoint point{-3, 4};
    // NaN is unequal to itself, so the value read back is tested with std::isnan instead of a
    // comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Holds a non-ASCII letter, a space and quotes, which must come back unchanged.
    StrW text(u"h\u00e9llo \"x\"");
    CStrWList<void> texts;
    texts.Add(StrW(u"a"), nullptr);
    texts.Add(StrW(u""), nullptr);
    // The values do not matter. The addresses serve as object identities, for the writer and later
    // for the reader's references.
    int objectA = 0, objectB = 0;

    // The same writes and reads run in both modes, so enciphering must not change any value or the
    // order in which properties are read.
    for (int32_t mode : {kKDQModeBinary, kKDQModeEnciphered}) {
        StrW path = Save("all.kdq", mode, [&](CKDQFileWriter& w) {
            int32_t e;
            StrW cls(u"CThing");
            // Object B is opened inside object A. Both stay open while the properties are written
            // and are closed by the two WriteObjectEnd calls at the end.
            ASSERT_TRUE(w.WriteObjectBegin(&objectA, &cls, &e));
            ASSERT_TRUE(w.WriteObjectBegin(&objectB, &cls, &e));
            // The first field of the GUID stands in for an array of one colour. Each && also means
            // that the array is written only if the single value succeeded.
            EXPECT_TRUE(w.WriteArgb(u"argb", 0xFF00FF00, &e) && w.WriteArgbArray(u"argbs", 1, &guid.data1, &e));
            // Takes the bytes 1 and 2 from the GUID as two bools. The reader expects 1 and 2
            // again, so a bool byte is stored as given and not reduced to 0 or 1.
            EXPECT_TRUE(w.WriteBool(u"bool", 1, &e) && w.WriteBoolArray(u"bools", 2, guid.data4, &e));
            EXPECT_TRUE(w.WriteDate(u"date", 45000, &e) && w.WriteDateArray(u"dates", 1, &d2.x, &e));
            // Reads the two members of d2 as consecutive doubles, giving the array 1.5, -2.25. The
            // date array above takes only the first of them.
            EXPECT_TRUE(w.WriteDateTime(u"dt", 45000.25, &e) && w.WriteDateTimeArray(u"dts", 2, &d2.x, &e));
            EXPECT_TRUE(w.WriteDouble(u"d", nan, &e) && w.WriteDoubleArray(u"ds", 3, &d3.x, &e));
            EXPECT_TRUE(w.WriteDouble2(u"d2", &d2, &e) && w.WriteDouble2Array(u"d2s", 1, &d2, &e));
            EXPECT_TRUE(w.WriteDouble3(u"d3", &d3, &e) && w.WriteDouble3Array(u"d3s", 1, &d3, &e));
            EXPECT_TRUE(w.WriteDouble4(u"d4", &d4, &e) && w.WriteDouble4Array(u"d4s", 1, &d4, &e));
            EXPECT_TRUE(w.WriteDouble4x4(u"d44", &d44, &e) && w.WriteDouble4x4Array(u"d44s", 1, &d44, &e));
            // Negative zero equals zero in a comparison, so the reading side also checks the sign
            // bit.
            EXPECT_TRUE(w.WriteFloat(u"f", -0.0f, &e) && w.WriteFloatArray(u"fs", 4, &f4.x, &e));
            EXPECT_TRUE(w.WriteFloat2(u"f2", &f2, &e) && w.WriteFloat2Array(u"f2s", 1, &f2, &e));
            EXPECT_TRUE(w.WriteFloat3(u"f3", &f3, &e) && w.WriteFloat3Array(u"f3s", 1, &f3, &e));
            EXPECT_TRUE(w.WriteFloat4(u"f4", &f4, &e) && w.WriteFloat4Array(u"f4s", 1, &f4, &e));
            EXPECT_TRUE(w.WriteFloat4x4(u"f44", &f44, &e) && w.WriteFloat4x4Array(u"f44s", 1, &f44, &e));
            EXPECT_TRUE(w.WriteGeo2(u"g2", &d2, &e) && w.WriteGeo2Array(u"g2s", 1, &d2, &e));
            EXPECT_TRUE(w.WriteGeo3(u"g3", &d3, &e) && w.WriteGeo3Array(u"g3s", 1, &d3, &e));
            EXPECT_TRUE(w.WriteGUID(u"guid", &guid, &e) && w.WriteGUIDArray(u"guids", 1, &guid, &e));
            const int8_t i8[] = {-128, 127};
            const int16_t i16[] = {-32768, 32767};
            const int64_t i64[] = {INT64_MIN, INT64_MAX};
            EXPECT_TRUE(w.WriteInt8(u"i8", -5, &e) && w.WriteInt8Array(u"i8s", 2, i8, &e));
            EXPECT_TRUE(w.WriteInt16(u"i16", -300, &e) && w.WriteInt16Array(u"i16s", 2, i16, &e));
            EXPECT_TRUE(w.WriteInt32(u"i32", INT32_MIN, &e) && w.WriteInt32Array(u"i32s", 1, &point.x, &e));
            EXPECT_TRUE(w.WriteInt64(u"i64", INT64_MIN, &e) && w.WriteInt64Array(u"i64s", 2, i64, &e));
            // Covers a reference to the inner object, a null and a reference to the outer object.
            // Both objects are still open when they are referred to.
            void* refs[] = {&objectB, nullptr, &objectA};
            EXPECT_TRUE(w.WriteObjRef(u"ref", &objectA, &e) && w.WriteObjRefArray(u"refs", 3, refs, &e));
            EXPECT_TRUE(w.WritePoint(u"pt", &point, &e) && w.WritePointArray(u"pts", 1, &point, &e));
            EXPECT_TRUE(w.WriteStr(u"s", &text, &e) && w.WriteStrArray(u"ss", &texts, &e));
            EXPECT_TRUE(w.WriteTime(u"t", 0.5, &e) && w.WriteTimeArray(u"ts", 1, &d2.y, &e));
            const uint8_t u8[] = {0, 255};
            const uint16_t u16[] = {0, 65535};
            const uint32_t u32[] = {0, 0xFFFFFFFF};
            // 0x1FF does not fit one byte. Only the low byte 0xFF is kept, and that is what the
            // reader expects.
            EXPECT_TRUE(w.WriteUInt8(u"u8", 0x1FF, &e) && w.WriteUInt8Array(u"u8s", 2, u8, &e));
            EXPECT_TRUE(w.WriteUInt16(u"u16", 65535, &e) && w.WriteUInt16Array(u"u16s", 2, u16, &e));
            EXPECT_TRUE(w.WriteUInt32(u"u32", 0xFFFFFFFF, &e) && w.WriteUInt32Array(u"u32s", 2, u32, &e));
            EXPECT_TRUE(w.WriteVersion(u"v", 0x01020304, &e) && w.WriteVersionArray(u"vs", 2, u32, &e));
            EXPECT_TRUE(w.WriteObjectEnd(&e) && w.WriteObjectEnd(&e));
        });

        int32_t e = 0;
        // The key is passed for the plain binary file too, where opening must still succeed.
        CKDQFileReader r(&path, false, kKey, sizeof kKey, &e);
        ASSERT_EQ(e, 0);
        // Objects are registered in the order in which they were written. This ties each object in
        // the file to an address here, and ReadObjRef later returns those addresses.
        ASSERT_TRUE(r.ReadObjectBegin(u"CThing", &e) && r.RegisterObject(&objectA, &e));
        ASSERT_TRUE(r.ReadObjectBegin(u"CThing", &e) && r.RegisterObject(&objectB, &e));
        int32_t n = 0;
        uint32_t u32v;
        // Array reads hand out a pointer into a buffer that the reader owns and reuses. Each array
        // is therefore checked before the next one is read, and nothing here frees the pointers.
        uint32_t* u32p;
        EXPECT_TRUE(r.ReadArgb(u"argb", &u32v, &e) && u32v == 0xFF00FF00);
        EXPECT_TRUE(r.ReadArgbArray(u"argbs", &n, &u32p, &e) && n == 1 && u32p[0] == guid.data1);
        uint8_t u8v;
        uint8_t* u8p;
        EXPECT_TRUE(r.ReadBool(u"bool", &u8v, &e) && u8v == 1);
        // Properties are read in exactly the order of the write calls, because each read names the
        // property it expects next.
        EXPECT_TRUE(r.ReadBoolArray(u"bools", &n, &u8p, &e) && n == 2 && u8p[0] == 1 && u8p[1] == 2);
        double dv;
        double* dp;
        EXPECT_TRUE(r.ReadDate(u"date", &dv, &e) && dv == 45000);
        EXPECT_TRUE(r.ReadDateArray(u"dates", &n, &dp, &e) && n == 1 && dp[0] == 1.5);
        EXPECT_TRUE(r.ReadDateTime(u"dt", &dv, &e) && dv == 45000.25);
        EXPECT_TRUE(r.ReadDateTimeArray(u"dts", &n, &dp, &e) && n == 2 && dp[1] == -2.25);
        EXPECT_TRUE(r.ReadDouble(u"d", &dv, &e) && std::isnan(dv));
        EXPECT_TRUE(r.ReadDoubleArray(u"ds", &n, &dp, &e) && n == 3 && dp[2] == 3);
        SDouble2 d2v, *d2p;
        SDouble3 d3v, *d3p;
        SDouble4 d4v, *d4p;
        SDouble4x4 d44v, *d44p;
        EXPECT_TRUE(r.ReadDouble2(u"d2", &d2v, &e) && d2v.y == -2.25);
        EXPECT_TRUE(r.ReadDouble2Array(u"d2s", &n, &d2p, &e) && n == 1 && d2p->x == 1.5);
        EXPECT_TRUE(r.ReadDouble3(u"d3", &d3v, &e) && d3v.z == 3);
        EXPECT_TRUE(r.ReadDouble3Array(u"d3s", &n, &d3p, &e) && n == 1 && d3p->y == 2);
        EXPECT_TRUE(r.ReadDouble4(u"d4", &d4v, &e) && d4v.w == 7);
        EXPECT_TRUE(r.ReadDouble4Array(u"d4s", &n, &d4p, &e) && n == 1 && d4p->x == 4);
        // Compares all 128 bytes of the matrix, so each element must keep both its value and its
        // place.
        EXPECT_TRUE(r.ReadDouble4x4(u"d44", &d44v, &e) && memcmp(&d44v, &d44, sizeof d44) == 0);
        EXPECT_TRUE(r.ReadDouble4x4Array(u"d44s", &n, &d44p, &e) && n == 1 && memcmp(d44p, &d44, sizeof d44) == 0);
        float fv, *fp;
        SFloat2 f2v, *f2p;
        SFloat3 f3v, *f3p;
        SFloat4 f4v, *f4p;
        SFloat4x4 f44v, *f44p;
        EXPECT_TRUE(r.ReadFloat(u"f", &fv, &e) && fv == 0 && std::signbit(fv));
        EXPECT_TRUE(r.ReadFloatArray(u"fs", &n, &fp, &e) && n == 4 && fp[3] == 9);
        EXPECT_TRUE(r.ReadFloat2(u"f2", &f2v, &e) && f2v.y == 2);
        EXPECT_TRUE(r.ReadFloat2Array(u"f2s", &n, &f2p, &e) && n == 1 && f2p->x == 1);
        EXPECT_TRUE(r.ReadFloat3(u"f3", &f3v, &e) && f3v.z == 5);
        EXPECT_TRUE(r.ReadFloat3Array(u"f3s", &n, &f3p, &e) && n == 1 && f3p->y == 4);
        EXPECT_TRUE(r.ReadFloat4(u"f4", &f4v, &e) && f4v.w == 9);
        EXPECT_TRUE(r.ReadFloat4Array(u"f4s", &n, &f4p, &e) && n == 1 && f4p->x == 6);
        EXPECT_TRUE(r.ReadFloat4x4(u"f44", &f44v, &e) && memcmp(&f44v, &f44, sizeof f44) == 0);
        EXPECT_TRUE(r.ReadFloat4x4Array(u"f44s", &n, &f44p, &e) && n == 1 && memcmp(f44p, &f44, sizeof f44) == 0);
        EXPECT_TRUE(r.ReadGeo2(u"g2", &d2v, &e) && d2v.x == 1.5);
        EXPECT_TRUE(r.ReadGeo2Array(u"g2s", &n, &d2p, &e) && n == 1 && d2p->y == -2.25);
        EXPECT_TRUE(r.ReadGeo3(u"g3", &d3v, &e) && d3v.x == 1);
        EXPECT_TRUE(r.ReadGeo3Array(u"g3s", &n, &d3p, &e) && n == 1 && d3p->z == 3);
        GUID gv, *gp;
        EXPECT_TRUE(r.ReadGUID(u"guid", &gv, &e) && GUIDEquals(gv, guid));
        EXPECT_TRUE(r.ReadGUIDArray(u"guids", &n, &gp, &e) && n == 1 && GUIDEquals(*gp, guid));
        int8_t i8v, *i8p;
        int16_t i16v, *i16p;
        int32_t i32v, *i32p;
        int64_t i64v, *i64p;
        EXPECT_TRUE(r.ReadInt8(u"i8", &i8v, &e) && i8v == -5);
        EXPECT_TRUE(r.ReadInt8Array(u"i8s", &n, &i8p, &e) && n == 2 && i8p[0] == -128 && i8p[1] == 127);
        EXPECT_TRUE(r.ReadInt16(u"i16", &i16v, &e) && i16v == -300);
        EXPECT_TRUE(r.ReadInt16Array(u"i16s", &n, &i16p, &e) && n == 2 && i16p[0] == -32768);
        EXPECT_TRUE(r.ReadInt32(u"i32", &i32v, &e) && i32v == INT32_MIN);
        EXPECT_TRUE(r.ReadInt32Array(u"i32s", &n, &i32p, &e) && n == 1 && i32p[0] == -3);
        EXPECT_TRUE(r.ReadInt64(u"i64", &i64v, &e) && i64v == INT64_MIN);
        EXPECT_TRUE(r.ReadInt64Array(u"i64s", &n, &i64p, &e) && n == 2 && i64p[1] == INT64_MAX);
        void* ref;
        void** refp;
        // The reference gives back the registered address of the outer object, not a new object.
        EXPECT_TRUE(r.ReadObjRef(u"ref", &ref, &e) && ref == &objectA);
        EXPECT_TRUE(r.ReadObjRefArray(u"refs", &n, &refp, &e) && n == 3 && refp[0] == &objectB && !refp[1] &&
                    refp[2] == &objectA);
        SKDQPoint pv, *pp;
        EXPECT_TRUE(r.ReadPoint(u"pt", &pv, &e) && pv.x == -3 && pv.y == 4);
        EXPECT_TRUE(r.ReadPointArray(u"pts", &n, &pp, &e) && n == 1 && pp->y == 4);
        StrW sv;
        CStrWList<void> list;
        // Three old entries are put in before the read. The two elements from the file must
        // replace them, not be added after them or leave the third behind.
        list.Add(StrW(u"old1"), nullptr);
        list.Add(StrW(u"old2"), nullptr);
        list.Add(StrW(u"old3"), nullptr);
        EXPECT_TRUE(r.ReadStr(u"s", &sv, &e) && sv == text);
        EXPECT_TRUE(r.ReadStrArray(u"ss", &list, &e));
        ASSERT_EQ(list.count, 2) << "the list holds exactly the elements";
        EXPECT_TRUE(list.Name(0) == u"a" && list.Name(1).length == 0);
        EXPECT_TRUE(r.ReadTime(u"t", &dv, &e) && dv == 0.5);
        EXPECT_TRUE(r.ReadTimeArray(u"ts", &n, &dp, &e) && n == 1 && dp[0] == -2.25);
        uint16_t u16v, *u16p;
        EXPECT_TRUE(r.ReadUInt8(u"u8", &u8v, &e) && u8v == 0xFF);
        EXPECT_TRUE(r.ReadUInt8Array(u"u8s", &n, &u8p, &e) && n == 2 && u8p[1] == 255);
        EXPECT_TRUE(r.ReadUInt16(u"u16", &u16v, &e) && u16v == 65535);
        EXPECT_TRUE(r.ReadUInt16Array(u"u16s", &n, &u16p, &e) && n == 2 && u16p[1] == 65535);
        EXPECT_TRUE(r.ReadUInt32(u"u32", &u32v, &e) && u32v == 0xFFFFFFFF);
        EXPECT_TRUE(r.ReadUInt32Array(u"u32s", &n, &u32p, &e) && n == 2 && u32p[1] == 0xFFFFFFFF);
        EXPECT_TRUE(r.ReadVersion(u"v", &u32v, &e) && u32v == 0x01020304);
        EXPECT_TRUE(r.ReadVersionArray(u"vs", &n, &u32p, &e) && n == 2);
        // Closes the inner and then the outer object. On failure the reader's own error text is
        // printed.
        EXPECT_TRUE(r.ReadObjectEnd(&e) && r.ReadObjectEnd(&e)) << ToUtf8(*r.GetErrorText());
        EXPECT_FALSE(r.ReadObjectEnd(&e)) << "the body has ended";
    }
}

// Writes three vertex records and one single record, checks their raw bytes in the file, then
// reads them back. Further readers show which member tables are refused.
TEST_F(KDQBinary, StructureArrayOf76ByteRecords) {
    std::vector<Vertex> vertices(3);
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Sets members at the start, middle and end of the record: indices[3] is at byte 35 and
        // binormal.z at byte 72. A shifted member would therefore show up in the comparison. The
        // other members stay zero.
        vertices[i].pos = {float(i), 1, 2};
        vertices[i].indices[3] = uint8_t(200 + i);
        vertices[i].binormal = {0, 0, float(-int(i))};
    }
    StrW path = Save("mesh.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
        int32_t e;
        // The definition must be written before any record that uses it. Until then the call is
        // refused with an error text, and the writer remains usable for the calls that follow.
        EXPECT_FALSE(w.WriteStructArray(u"Vertices", kVertexMembers, 3, vertices.data(), &e));
        EXPECT_EQ(e, kErrorKDQWrite);
        EXPECT_TRUE(*w.GetErrorText() == u"Structure definition not found.");
        EXPECT_TRUE(w.WriteStructDef(u"VertexMeshStructBumpBlnd", kVertexMembers, &e));
        EXPECT_TRUE(w.WriteStructArray(u"Vertices", kVertexMembers, 3, vertices.data(), &e));
        EXPECT_TRUE(w.WriteStruct(u"First", kVertexMembers, &vertices[1], &e));
    });
    std::string body = Body("mesh.kdq");
    // 6 header bytes + name, 10 members, end byte; then 0x86, index 0, name, count, 3 records.
    const std::string arrayHeader = Bytes().U8(0x86).I32(0).Short(u"Vertices").I32(3).data;
    // Searches for the array header instead of computing its position, so the length of the
    // definition before it does not matter.
    size_t at = body.find(arrayHeader);
    ASSERT_NE(at, std::string::npos);
    // The records follow the count directly, as a plain image of the vertices in memory: 3 * 76 =
    // 228 bytes without separators.
    EXPECT_EQ(body.substr(at + arrayHeader.size(), 3 * 76),
              std::string(reinterpret_cast<const char*>(vertices.data()), 3 * 76));

    int32_t e = 0;
    {
        // Each block opens its own reader, because reading only moves forward and each check must
        // start at the definition. A plain binary file needs no key.
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        ASSERT_TRUE(r.ReadStructDef(u"VertexMeshStructBumpBlnd", kVertexMembers, &e));
        int32_t n;
        void* records;
        ASSERT_TRUE(r.ReadStructArray(u"Vertices", kVertexMembers, &n, &records, &e));
        ASSERT_EQ(n, 3);
        EXPECT_EQ(memcmp(records, vertices.data(), 3 * 76), 0);
        Vertex one;
        ASSERT_TRUE(r.ReadStruct(u"First", kVertexMembers, &one, &e));
        EXPECT_EQ(memcmp(&one, &vertices[1], 76), 0);
    }
    {
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        ASSERT_TRUE(r.ReadStructDef(u"VertexMeshStructBumpBlnd", kVertexMembers, &e));
        int32_t n;
        void* records;
        // The contents of kVertexCopy equal those of the table used in ReadStructDef, but its
        // address differs. The reader finds a definition by the table it was read with, so callers
        // must pass the same table to both calls.
        EXPECT_FALSE(r.ReadStructArray(u"Vertices", kVertexCopy, &n, &records, &e));
        EXPECT_EQ(e, kErrorKDQRead);
        EXPECT_NE(U16(*r.GetErrorText()).find(u": Expected structure definition not found."), std::u16string::npos);
    }
    {
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        // The first member matches, but this table ends where the file goes on with Normal. A
        // partial match is refused already at the definition.
        const SKDQStructMember shorter[] = {{u"Pos", kKDQFloat3}, {u"", kKDQStructDefEnd}};
        EXPECT_FALSE(r.ReadStructDef(u"VertexMeshStructBumpBlnd", shorter, &e));
        EXPECT_NE(U16(*r.GetErrorText()).find(u"Expected structure definition not found."), std::u16string::npos);
    }
}

// Feeds handmade bodies to ReadStructDef and ReadStruct to check the definition index, the member
// types and the names, then covers tables that cannot be written and tables without members.
TEST_F(KDQBinary, StructureDefinitionIndexAndMemberTypes) {
    const SKDQStructMember one[] = {{u"A", kKDQInt32}, {u"", kKDQStructDefEnd}};
    const SKDQStructMember none[] = {{u"", kKDQStructDefEnd}};
    // Builds a definition with one member: code 4 and the name, the member's type code and name,
    // then code 5 as the end. In the cases, code 6 starts a record, followed by the index of its
    // definition, its name and its data.
    auto def = [](const std::u16string& name, uint8_t memberCode) {
        return Bytes().U8(4).Short(name).U8(memberCode).Short(u"A").U8(5).data;
    };
    struct Case {
        const char* what;
        std::string body;
        const char16_t* message; // null: reads
    } cases[] = {
        {"index 0 of one", def(u"D", kKDQInt32) + Bytes().U8(6).I32(0).Short(u"P").I32(7).data, nullptr},
        {"index equal to the count", def(u"D", kKDQInt32) + Bytes().U8(6).I32(1).Short(u"P").I32(7).data,
         u"Structure definition not found."},
        {"str member", def(u"D", kKDQStr), u"Structure member of type 'str' is not a fixed-size value."},
        {"no definition marker", Bytes().U8(6).data, u"Structure definition not found."},
        {"other name", def(u"E", kKDQInt32), u"Property name 'D' expected but 'E' found."},
    };
    // Each case goes through the same two reads, so the message shows which rule stopped it. With
    // a single definition, index 0 is valid and index 1 is already out of range.
    for (const Case& c : cases) {
        StrW path = MakeBinary("d.kdq", c.body);
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        bool ok = r.ReadStructDef(u"D", one, &e);
        int32_t record = 0;
        // The record is read only after its definition was accepted. The case with index 1 has the
        // same valid definition as the first case, so it gets this far and fails here.
        if (ok)
            ok = r.ReadStruct(u"P", one, &record, &e);
        if (!c.message) {
            EXPECT_TRUE(ok) << c.what << ToUtf8(*r.GetErrorText());
            EXPECT_EQ(record, 7);
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(e, kErrorKDQRead) << c.what;
        // Searches within the text, because the reader puts the offset in front of the message.
        EXPECT_NE(U16(*r.GetErrorText()).find(c.message), std::u16string::npos) << c.what << ToUtf8(*r.GetErrorText());
    }
    {
        const SKDQStructMember withText[] = {{u"T", kKDQStr}, {u"", kKDQStructDefEnd}};
        Save("refused.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
            int32_t e;
            // The writer applies the same rule as the reader: a text has no fixed size, so it
            // cannot be a member of a record.
            EXPECT_FALSE(w.WriteStructDef(u"T", withText, &e));
            EXPECT_EQ(e, kErrorKDQWrite);
        });
        EXPECT_EQ(Body("refused.kdq"), "") << "a definition readers would refuse is not written";
    }
    // A table without members describes records of 0 bytes.
    StrW path = Save("none.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
        int32_t e;
        EXPECT_TRUE(w.WriteStructDef(u"Empty", none, &e));
        // Five records of 0 bytes need no data, so the null pointer is accepted. The count is
        // still stored, and the reader returns 5.
        EXPECT_TRUE(w.WriteStructArray(u"Es", none, 5, nullptr, &e));
    });
    int32_t e = 0;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    int32_t n;
    void* records;
    EXPECT_TRUE(r.ReadStructDef(u"Empty", none, &e));
    EXPECT_TRUE(r.ReadStructArray(u"Es", none, &n, &records, &e));
    EXPECT_EQ(n, 5);
}

// Checks complete error texts, offsets included. The body starts at offset 36 of the file. A wrong
// type is noticed after the code byte, at 36 + 1 = 0x25, and a wrong name after the name, at 36 +
// 1 + 1 + 2 = 0x28.
TEST_F(KDQBinary, ReadErrorMessagesWithOffsets) {
    const std::string body = Bytes().U8(0x8A).Short(u"I").I32(1).I32(9).U8(0x0A).Short(u"A").I32(1).data;
    struct Case {
        const char* what;
        int step; // 0: float array at the int32 array; 1: wrong name; 2: reference to unknown
        std::u16string text;
    } cases[] = {
        {"type", 0, u"Error at offset 0x25: Property type 'float [..]' expected but 'int32 [..]' found."},
        {"name", 1, u"Error at offset 0x28: Property name 'J' expected but 'I' found."},
    };
    for (const Case& c : cases) {
        StrW path = MakeBinary("m.kdq", body);
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        int32_t n;
        float* f;
        int32_t* i;
        // Step 0 asks for the right name with the wrong type, step 1 for the right type with the
        // wrong name, so each case can fail for one reason only.
        bool ok = c.step == 0 ? r.ReadFloatArray(u"I", &n, &f, &e) : r.ReadInt32Array(u"J", &n, &i, &e);
        EXPECT_FALSE(ok);
        EXPECT_EQ(e, kErrorKDQRead);
        EXPECT_EQ(U16(*r.GetErrorText()), c.text) << c.what;
    }
    // Offsets count from the start of the body stream, which is the file.
    std::string padded = Bytes().U8(0x0A).Short(std::u16string(127, u'x')).I32(0).data;
    // The long property in front takes 1 + 1 + 254 + 4 = 260 bytes and moves the second one to
    // offset 296, beyond what one byte can hold.
    StrW path = MakeBinary("p.kdq", padded + Bytes().U8(0x0A).Short(u"B").I32(0).data);
    int32_t e = 0;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    int32_t v;
    // This property has to be read first, since the reader reaches the second one only by going
    // past it.
    ASSERT_TRUE(r.ReadInt32(std::u16string(127, u'x').c_str(), &v, &e));
    // The name has been read when it is compared: 296 + 1 + 1 + 2 = 300.
    ASSERT_EQ(36 + padded.size(), 296u);
    EXPECT_FALSE(r.ReadInt32(u"C", &v, &e));
    // 300 is 0x12c, so offsets are printed in hexadecimal without leading zeros.
    EXPECT_EQ(U16(*r.GetErrorText()), u"Error at offset 0x12c: Property name 'C' expected but 'B' found.");
}

// A count or length in the file must be checked against the bytes that remain before it is used.
// Several values would also wrap in 32-bit arithmetic: 0x40000000 * 4 gives 0, and 0x01000000
// matrices of 128 bytes give 0x80000000, which is negative as int32. The case with count 3 and two
// elements checks the exact limit.
TEST_F(KDQBinary, CountsAndLengthsBeyondTheDataAreRefused) {
    struct Case {
        const char* what;
        std::string body;
        int kind; // 0 int32 array, 1 str array, 2 str, 3 double4x4 array, 4 object reference array,
                  // 5 str array skipped
    } cases[] = {
        {"huge int32 count", Bytes().U8(0x8A).Short(u"A").I32(0x7FFFFFFF).I32(1).data, 0},
        {"negative count", Bytes().U8(0x8A).Short(u"A").I32(-1).data, 0},
        {"count one past the data", Bytes().U8(0x8A).Short(u"A").I32(3).I32(1).I32(2).data, 0},
        {"huge str count", Bytes().U8(0xA1).Short(u"A").I32(0x40000000).data, 1},
        {"huge str length", Bytes().U8(0x21).Short(u"A").I32(0x7FFFFFFF).I32(0).data, 2},
        {"negative str length", Bytes().U8(0x21).Short(u"A").I32(-5).data, 2},
        {"matrices beyond", Bytes().U8(0x99).Short(u"A").I32(0x01000000).data, 3},
        {"references beyond", Bytes().U8(0x83).Short(u"A").I32(0x20000000).data, 4},
        {"skipped str count beyond", Bytes().U8(0xA1).Short(u"A").I32(0x40000000).data, 5},
        {"skipped str length beyond", Bytes().U8(0xA1).Short(u"A").I32(1).I32(0x7FFFFFFF).data, 5},
        {"skipped str length negative", Bytes().U8(0xA1).Short(u"A").I32(1).I32(-5).data, 5},
    };
    for (const Case& c : cases) {
        StrW path = MakeBinary("c.kdq", c.body);
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        // A value that no read would return. If it is still there afterwards, the refused call did
        // not touch the caller's count.
        int32_t n = -7;
        void* p;
        StrW s;
        CStrWList<void> list;
        // Picks the read call for the kind of property in the case. The last kind skips the array,
        // which must check counts and lengths as strictly as reading it does.
        bool ok = c.kind == 0   ? r.ReadInt32Array(u"A", &n, reinterpret_cast<int32_t**>(&p), &e)
                  : c.kind == 1 ? r.ReadStrArray(u"A", &list, &e)
                  : c.kind == 2 ? r.ReadStr(u"A", &s, &e)
                  : c.kind == 3 ? r.ReadDouble4x4Array(u"A", &n, reinterpret_cast<SDouble4x4**>(&p), &e)
                  : c.kind == 4 ? r.ReadObjRefArray(u"A", &n, reinterpret_cast<void***>(&p), &e)
                                : r.SkipStrArray(u"A", &e);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(e, kErrorKDQRead) << c.what;
        EXPECT_EQ(n, -7) << c.what;
        // No partly read texts may be left in the list after a refusal.
        EXPECT_EQ(list.count, 0) << c.what;
    }
}

// A loader that drops a text array reads past it: the next value follows in both forms, a text
// longer than the skip's scratch included, and another name is refused as a read refuses it.
// A null where a call reads or fills a value is refused with 0xc before anything is written or read:
// the file and the reader's position stay where the valid calls put them.
TEST_F(KDQBinary, ANullValueIsRefusedWithoutConsumingAnything) {
    const SKDQStructMember members[] = {{u"X", kKDQInt32}, {nullptr, kKDQStructDefEnd}};
    // Both forms must refuse in the same way, although they store properties differently.
    for (const int32_t mode : {kKDQModeBinary, kKDQModeText}) {
        const StrW path = Save(mode == kKDQModeText ? "nulls.txt" : "nulls.kdq", mode, [&](CKDQFileWriter& w) {
            int32_t e = -1;
            // Starts at -1 so that the first check of the code proves that the refused call set
            // it.
            const StrW boat(u"Boat");
            const int32_t pair[2] = {1, 2};
            // The refused call must not open an object. The reader below finds one object with one
            // end, directly followed by the valid properties.
            EXPECT_FALSE(w.WriteObjectBegin(this, nullptr, &e));
            EXPECT_EQ(e, kErrorInvalidParameter);
            EXPECT_TRUE(w.WriteObjectBegin(this, &boat, &e));
            EXPECT_FALSE(w.WriteFileLink(u"Link", nullptr, &e));
            EXPECT_EQ(e, kErrorInvalidParameter);
            EXPECT_FALSE(w.WriteStructDef(u"Def", nullptr, &e));
            EXPECT_EQ(e, kErrorInvalidParameter);
            EXPECT_TRUE(w.WriteInt32(u"A", 5, &e));
            EXPECT_TRUE(w.WriteInt32Array(u"B", 2, pair, &e));
            EXPECT_TRUE(w.WriteStr(u"C", &boat, &e));
            EXPECT_TRUE(w.WriteObjectEnd(&e));
        });
        int32_t e = 0;
        CKDQFileReader r(&path, false, key, keyLength, &e);
        ASSERT_EQ(e, 0);
        // The argument is evaluated before the body runs, so e already holds the code of the call
        // being checked.
        auto refused = [&](bool answer) {
            EXPECT_FALSE(answer) << mode;
            EXPECT_EQ(e, kErrorInvalidParameter) << mode;
        };
        // The valid call on the next line succeeds only if this one left the reader in front of
        // the object. The same pairing is used for each property below.
        refused(r.ReadObjectBegin(nullptr, &e));
        EXPECT_TRUE(r.ReadObjectBegin(u"Boat", &e)) << ToUtf8(*r.GetErrorText());
        int32_t a = 0, count = 0;
        int32_t* elements = nullptr;
        refused(r.ReadInt32(u"A", nullptr, &e));
        refused(r.ReadInt32(nullptr, &a, &e));
        EXPECT_TRUE(r.ReadInt32(u"A", &a, &e)) << ToUtf8(*r.GetErrorText());
        EXPECT_EQ(a, 5);
        // Either output of an array read may be the missing one, so both are tried before the
        // valid call.
        refused(r.ReadInt32Array(u"B", nullptr, &elements, &e));
        refused(r.ReadInt32Array(u"B", &count, nullptr, &e));
        ASSERT_TRUE(r.ReadInt32Array(u"B", &count, &elements, &e)) << ToUtf8(*r.GetErrorText());
        ASSERT_EQ(count, 2);
        EXPECT_EQ(elements[1], 2);
        StrW c;
        refused(r.ReadStr(u"C", nullptr, &e));
        // C is a text and no structure definition was read, yet the code is that of an invalid
        // parameter and not of a read error. The null is thus noticed before the property is
        // looked at.
        refused(r.ReadStruct(u"C", members, nullptr, &e));
        EXPECT_TRUE(r.ReadStr(u"C", &c, &e)) << ToUtf8(*r.GetErrorText());
        EXPECT_EQ(U16(c), u"Boat");
        EXPECT_TRUE(r.ReadObjectEnd(&e));
    }
}

// Skipping must consume exactly the bytes of the array. The int32 written after it is the proof,
// since a skip that stops too early or too late would not find the name After.
TEST_F(KDQBinary, SkippedTextArrayLeavesTheNextValue) {
    const StrW longText(std::u16string(300, u'x').c_str());
    for (const int32_t mode : {kKDQModeBinary, kKDQModeText}) {
        const StrW path = Save(mode == kKDQModeText ? "skip.txt" : "skip.kdq", mode, [&](CKDQFileWriter& w) {
            int32_t e;
            CStrWList<void> texts;
            texts.Add(StrW(u"first"), nullptr);
            // An empty text between two others checks that a length of 0 does not end the skip
            // early.
            texts.Add(StrW(), nullptr);
            texts.Add(longText, nullptr);
            EXPECT_TRUE(w.WriteStrArray(u"Names", &texts, &e));
            EXPECT_TRUE(w.WriteInt32(u"After", 7, &e));
        });
        int32_t e = 0, after = 0;
        CKDQFileReader r(&path, false, key, keyLength, &e);
        EXPECT_TRUE(r.SkipStrArray(u"Names", &e)) << ToUtf8(*r.GetErrorText());
        EXPECT_TRUE(r.ReadInt32(u"After", &after, &e));
        EXPECT_EQ(after, 7) << mode;
        // A fresh reader is needed to stand in front of the array again. Skipping checks the name
        // as reading does, so an unexpected property is not passed over silently.
        CKDQFileReader other(&path, false, key, keyLength, &e);
        EXPECT_FALSE(other.SkipStrArray(u"Descriptions", &e)) << mode;
        EXPECT_EQ(e, kErrorKDQRead) << mode;
    }
}

// Shows how long a returned array lasts: until the next array read. Callers that need the elements
// longer must copy them or use KDQKeepArray.
TEST_F(KDQBinary, ElementBufferIsReused) {
    StrW path = Save("b.kdq", kKDQModeBinary, [](CKDQFileWriter& w) {
        int32_t e;
        const int32_t big[] = {1, 2, 3, 4};
        const float small[] = {0.5f};
        w.WriteInt32Array(u"I", 4, big, &e);
        w.WriteFloatArray(u"F", 1, small, &e);
    });
    int32_t e = 0, n;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    int32_t* ints;
    float* floats;
    ASSERT_TRUE(r.ReadInt32Array(u"I", &n, &ints, &e));
    ASSERT_TRUE(r.ReadFloatArray(u"F", &n, &floats, &e));
    // One float needs 4 bytes and fits the block that held four int32 values, so the block is used
    // again. From here on, ints points at the bytes of the float.
    EXPECT_EQ(static_cast<void*>(ints), static_cast<void*>(floats));
    EXPECT_EQ(floats[0], 0.5f);
}

// A kept array survives the next array read: the reader's block is handed over where it fits the
// array, and copied where the block is far larger (a small array after a large one) or not the reader's.
TEST_F(KDQBinary, KeptArraysSurviveTheNextRead) {
    // The elements are 0, 3, 6 and so on up to 189, so an overwritten or shifted element can be
    // recognised.
    std::vector<int32_t> large(64);
    for (int32_t i = 0; i < 64; ++i)
        large[i] = i * 3;
    StrW path = Save("k.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
        int32_t e;
        const int32_t two[] = {7, 8};
        w.WriteInt32Array(u"L", 64, large.data(), &e);
        w.WriteInt32Array(u"M", 64, large.data(), &e);
        w.WriteInt32Array(u"S", 2, two, &e);
        w.WriteInt32Array(u"T", 2, two, &e);
    });
    int32_t e = 0, n;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    int32_t* values;
    CHeapBuffer<int32_t> keptLarge, keptSmall, foreign;
    ASSERT_TRUE(r.ReadInt32Array(u"L", &n, &values, &e));
    // The 64 elements fill the reader's block, so the block itself passes to keptLarge.
    KDQKeepArray<int32_t>(&r, values, n, keptLarge);
    EXPECT_EQ(static_cast<void*>(keptLarge.data), static_cast<void*>(values)) << "taken without a copy";
    // The reader has given up its block and must get a new one for the next array. That is why
    // later reads cannot change keptLarge.
    EXPECT_EQ(r.ElementBuffer(), nullptr);
    // M makes the reader's new block large again. S then needs only 8 of its 256 bytes, which is
    // the case where keeping copies instead of taking the block.
    ASSERT_TRUE(r.ReadInt32Array(u"M", &n, &values, &e));
    ASSERT_TRUE(r.ReadInt32Array(u"S", &n, &values, &e));
    KDQKeepArray<int32_t>(&r, values, n, keptSmall);
    EXPECT_NE(static_cast<void*>(keptSmall.data), static_cast<void*>(values)) << "copied out of the large block";
    ASSERT_TRUE(r.ReadInt32Array(u"T", &n, &values, &e));
    // These elements belong to the vector and not to the reader, so they must be copied. Taking
    // over the pointer would give one block two owners.
    KDQKeepArray<int32_t>(&r, large.data(), 3, foreign);
    ASSERT_EQ(keptLarge.count, 64);
    // Checked only after the later reads. Had the block still been shared, S would have put 7 and
    // 8 over the first two elements.
    EXPECT_TRUE(std::equal(large.begin(), large.end(), keptLarge.data));
    ASSERT_EQ(keptSmall.count, 2);
    EXPECT_EQ(keptSmall[0], 7);
    EXPECT_EQ(keptSmall[1], 8);
    ASSERT_EQ(foreign.count, 3);
    EXPECT_NE(static_cast<const void*>(foreign.data), static_cast<const void*>(large.data()));
    // The third element of the source is 2 * 3 = 6.
    EXPECT_EQ(foreign[2], 6);
}

} // namespace
