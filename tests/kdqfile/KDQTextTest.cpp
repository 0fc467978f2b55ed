// The text body: canonical layout, value forms, messages with their positions and number round trips.
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The order of the members is the order of the lines expected in the struct block; the entry with
// the empty name ends the table and is not written.
const SKDQStructMember kKDQTextVertexMembers[] = {
    {u"Pos", kKDQFloat3},     {u"Normal", kKDQFloat3},   {u"Tex", kKDQFloat2},     {u"Indices0", kKDQUInt8},
    {u"Indices1", kKDQUInt8}, {u"Indices2", kKDQUInt8},  {u"Indices3", kKDQUInt8}, {u"Weights", kKDQFloat4},
    {u"Tangent", kKDQFloat3}, {u"Binormal", kKDQFloat3}, {u"", kKDQStructDefEnd},
};

// The tests work from both ends: Save and Lines show what the writer puts on disk, while MakeText
// hands the reader bodies that need not be what the writer would produce.
class KDQText : public KDQTest {
protected:
    // A text file with the body given (UTF-16 of an ASCII or UTF-16 text).
    StrW MakeText(const std::string& name, const std::u16string& body) {
        temp.Write(name, Utf16Bytes(kKDQHeaderAsc, 16) + Utf16Bytes(u"         1.0.0.0\r\n", 18) +
                             Utf16Bytes(body.data(), body.size()));
        return temp.W(name);
    }
    // The body of a text file as lines (CR LF removed), from line 2 on.
    std::vector<std::u16string> Lines(const std::string& name) {
        // 68 bytes are the 34 units that stand before a text body; the default of 36 in Body fits
        // binary files.
        std::string bytes = Body(name, 68);
        std::u16string text(bytes.size() / 2, 0);
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        std::vector<std::u16string> lines;
        size_t start = 0;
        // Each turn cuts at the next CR LF and goes on two units later. "a\r\nb\r\n" gives "a" at
        // 0 and "b" at 3, and the search then fails from 6.
        for (size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2)
            lines.push_back(text.substr(start, at - start));
        // Text behind the last CR LF is kept as a line of its own, but a body that ends with CR LF
        // adds no empty line.
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }
};

TEST_F(KDQText, MeshFileOpeningLines) {
    Save("mesh.kdq", kKDQModeText, [](CKDQFileWriter& w) {
        int32_t e;
        StrW header(u"Mervale KDQ Mesh"), name(u"Hull");
        w.WriteStr(u"FileHeader", &header, &e);
        // A version is written byte by byte from the highest: 0x01000001 becomes 1.0.0.1.
        w.WriteVersion(u"FileVersion", 0x01000001, &e);
        w.WriteStr(u"Name", &name, &e);
        w.WriteUInt32(u"TransparencyType", 2, &e);
        w.WriteStructDef(u"VertexMeshStructBumpBlnd", kKDQTextVertexMembers, &e);
        w.WriteInt32(u"LODCount", 3, &e);
    });
    // The 36 bytes behind the 32 of the header are the version line, which Lines skips and which
    // is therefore compared here.
    EXPECT_EQ(temp.Read("mesh.kdq").substr(32, 36), Utf16Bytes(u"         1.0.0.0\r\n", 18));
    const std::vector<std::u16string> expected = {
        u"FileHeader: str = \"Mervale KDQ Mesh\";",
        u"FileVersion: version = 1.0.0.1;",
        u"Name: str = \"Hull\";",
        u"TransparencyType: uint32 = 2;",
        u"struct VertexMeshStructBumpBlnd {",
        u"  Pos: float3;",
        u"  Normal: float3;",
        u"  Tex: float2;",
        u"  Indices0: uint8;",
        u"  Indices1: uint8;",
        u"  Indices2: uint8;",
        u"  Indices3: uint8;",
        u"  Weights: float4;",
        u"  Tangent: float3;",
        u"  Binormal: float3;",
        u"}",
        u"LODCount: int32 = 3;",
    };
    EXPECT_EQ(Lines("mesh.kdq"), expected);
}

TEST_F(KDQText, LayoutOfRecordsMatricesAndWrappedValues) {
    const SKDQStructMember members[] = {{u"P", kKDQFloat2}, {u"N", kKDQUInt8}, {u"", kKDQStructDefEnd}};
#pragma pack(push, 1)
    // The record has to be packed, because its bytes are described by the member table alone: two
    // floats and one byte, 9 bytes. With the usual padding the second record would start at 12
    // instead of 9, and the memcmp below would also compare padding.
    struct Record {
        SFloat2 p;
        uint8_t n;
    } records[2] = {{{1, 2.5f}, 7}, {{0, -1}, 255}};
#pragma pack(pop)
    Save("layout.kdq", kKDQModeText, [&](CKDQFileWriter& w) {
        int32_t e;
        StrW cls(u"CBox");
        int box;
        w.WriteStructDef(u"R", members, &e);
        w.WriteObjectBegin(&box, &cls, &e);
        w.WriteStructArray(u"Rs", members, 2, records, &e);
        w.WriteStructArray(u"None", members, 0, records, &e);
        w.WriteStruct(u"One", members, &records[1], &e);
        SFloat4x4 m{};
        // The cells are numbered in memory order, so the four text lines show that the matrix is
        // written row by row: 0 to 3 first, and m[3][3] last with 15.
        for (int i = 0; i < 16; ++i)
            (&m.m[0][0])[i] = float(i);
        w.WriteFloat4x4(u"M", &m, &e);
        std::vector<int32_t> ints(40, 1234567);
        w.WriteInt32Array(u"I", 40, ints.data(), &e);
        StrW text(std::u16string(100, u'x').c_str());
        w.WriteStr(u"S", &text, &e);
        // A count of 0 goes with a null pointer; the property is still written, with nothing
        // between the equals sign and the semicolon.
        w.WriteInt32Array(u"Z", 0, nullptr, &e);
        StrW empty;
        w.WriteStr(u"E", &empty, &e);
        // A reference is written as the object's name in the file, the class followed by a number,
        // and a null reference as 0. The address of box links this line to WriteObjectBegin.
        w.WriteObjRef(u"Box", &box, &e);
        w.WriteObjRef(u"Null", nullptr, &e);
        w.WriteObjectEnd(&e);
    });
    std::vector<std::u16string> lines = Lines("layout.kdq");
    const std::vector<std::u16string> head = {
        u"struct R {", u"  P: float2;", u"  N: uint8;", u"}", u"object CBox1: CBox {", u"  Rs: R[2] = (",
        u"    P = (1, 2.5);", u"    N = 7;", u"  ),(", u"    P = (0, -1);", u"    N = 255;", u"  );",
        u"  None: R[0] =   One: R = (", u"    P = (0, -1);", u"    N = 255;", u"  );", u"  M: float4x4 = (",
        u"    0, 1, 2, 3,", u"    4, 5, 6, 7,", u"    8, 9, 10, 11,", u"    12, 13, 14, 15", u"  );",
    };
    // Without this check a short file would make the range below run past the end of lines.
    ASSERT_GT(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.begin() + head.size()), head);
    // The array wraps once a line reaches 90 + 2 x level (level 2 inside the property).
    size_t at = head.size();
    EXPECT_EQ(lines[at].substr(0, 20), u"  I: int32[40] = 123");
    EXPECT_GE(lines[at].size(), 94u);
    // The text before the values has 17 units and each value with its comma and blank has 9. Eight
    // values reach 89, still below 94, and the ninth crosses the limit, so a line overshoots by
    // less than one value.
    EXPECT_LT(lines[at].size(), 94u + 9u);
    EXPECT_EQ(lines[at + 1].substr(0, 5), u"    1") << "continuation one level deeper";
    // How many lines the array takes is left open: the loop walks on to the line that ends with
    // the semicolon, and the indexes below count from the line after it.
    while (lines[at].back() != u';')
        ++at;
    ++at;
    EXPECT_EQ(lines[at].substr(0, 11), u"  S: str = ");
    // The 11 units before the text, the opening quote and 82 of the 100 units make 94, and the
    // closing quote makes 95. The other 18 units follow as a second quoted piece on the next line,
    // so Z comes two lines after S.
    EXPECT_EQ(lines[at].size(), 95u) << "the text piece closes when the line reaches the limit";
    EXPECT_EQ(lines[at + 1].substr(0, 5), u"    \"");
    EXPECT_EQ(lines[at + 2], u"  Z: int32[0] = ;");
    EXPECT_EQ(lines[at + 3], u"  E: str = \"\";");
    EXPECT_EQ(lines[at + 4], u"  Box: object = CBox1;");
    EXPECT_EQ(lines[at + 5], u"  Null: object = 0;");
    EXPECT_EQ(lines[at + 6], u"}");

    // And everything reads back.
    StrW path = temp.W("layout.kdq");
    // The reads must follow the order of the writes, as a typed read takes the next item and fails
    // when its name is another one.
    int32_t e = 0, n;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    ASSERT_EQ(r.GetMode(), kKDQModeText);
    int box;
    void* recs;
    Record one;
    SFloat4x4 m;
    int32_t* ints;
    StrW s;
    void* ref;
    // RegisterObject ties the object just begun to this box, not to the one the writer saw. The
    // reference read further down can give back &box only because of this step.
    ASSERT_TRUE(r.ReadStructDef(u"R", members, &e) && r.ReadObjectBegin(u"CBox", &e) && r.RegisterObject(&box, &e));
    ASSERT_TRUE(r.ReadStructArray(u"Rs", members, &n, &recs, &e)) << ToUtf8(*r.GetErrorText());
    EXPECT_EQ(n, 2);
    // All 18 bytes are compared at once, which works as the packed records hold no padding.
    EXPECT_EQ(memcmp(recs, records, sizeof records), 0);
    ASSERT_TRUE(r.ReadStructArray(u"None", members, &n, &recs, &e) && n == 0);
    ASSERT_TRUE(r.ReadStruct(u"One", members, &one, &e));
    EXPECT_EQ(memcmp(&one, &records[1], sizeof one), 0);
    ASSERT_TRUE(r.ReadFloat4x4(u"M", &m, &e));
    EXPECT_EQ(m.m[3][3], 15);
    ASSERT_TRUE(r.ReadInt32Array(u"I", &n, &ints, &e) && n == 40 && ints[39] == 1234567);
    ASSERT_TRUE(r.ReadStr(u"S", &s, &e) && s.length == 100);
    ASSERT_TRUE(r.ReadInt32Array(u"Z", &n, &ints, &e) && n == 0);
    ASSERT_TRUE(r.ReadStr(u"E", &s, &e) && s.length == 0);
    ASSERT_TRUE(r.ReadObjRef(u"Box", &ref, &e) && ref == &box);
    ASSERT_TRUE(r.ReadObjRef(u"Null", &ref, &e) && ref == nullptr);
    ASSERT_TRUE(r.ReadObjectEnd(&e)) << ToUtf8(*r.GetErrorText());
}

// What a typed read finds in a one-property body: a value, or the message after the position.
TEST_F(KDQText, ValueFormsAndMessages) {
    // The kind picks the typed read in the first switch and the comparison in the second, so a new
    // kind needs a line in both.
    enum Kind { Int8, Int32, UInt8, Bool, Date, Time, DateTimeK, Str, Argb, Version, Link, Guid, Double, Float, UInt32 };
    struct Case {
        std::u16string body;
        Kind kind;
        const char16_t* message; // null: reads `expected`
        // A double holds every 32-bit integer exactly, so 4294967295 and 0xFF00FF00 pass through
        // this field unchanged. Str, Link, Guid and Double compare with fixed results instead and
        // leave it at 0.
        double expected;
    } cases[] = {
        {u"A: int8 = 128;", Int8, u"Integer value out of range (-128..127).", 0},
        {u"A: int8 = +127;", Int8, nullptr, 127},
        {u"A: int8 = -129;", Int8, u"Integer value out of range (-128..127).", 0},
        {u"A: int8 = x;", Int8, u"Integer value expected.", 0},
        {u"A: uint8 = 256;", UInt8, u"Integer value out of range (0..255).", 0},
        {u"A: uint32 = 4294967296;", UInt32, u"Integer value out of range (0..4294967295).", 0},
        {u"A: uint32 = 4294967295;", UInt32, nullptr, 4294967295.0},
        {u"A: int32 = 2147483648;", Int32, u"Integer value out of range (-2147483648..2147483647).", 0},
        {u"A: bool = True;", Bool, u"'false' or 'true' expected.", 0},
        {u"A: bool = 1;", Bool, u"Identifier expected.", 0},
        {u"A: bool = true;", Bool, nullptr, 1},
        {u"A: date = 29-2-2023;", Date, u"Invalid date.", 0},
        {u"A: date = 29-2-2024;", Date, nullptr, 45351},
        {u"A: date = 32-1-2024;", Date, u"Integer value out of range (1..31).", 0},
        {u"A: date = 1-13-2024;", Date, u"Integer value out of range (1..12).", 0},
        {u"A: time = 7:5;", Time, nullptr, (7 * 60 + 5) / 1440.0},
        {u"A: time = 7:5:30:250;", Time, nullptr, ((7 * 60 + 5) * 60 + 30.25) / 86400.0},
        {u"A: time = 7:5:30.250;", Time, u"';' expected.", 0},
        {u"A: time = 24:00;", Time, u"Integer value out of range (0..23).", 0},
        {u"A: datetime = 29-2-2024 12:00:00:000;", DateTimeK, nullptr, 45351.5},
        {u"A: str = \"ab\"  \r\n  \"c\\x001bd\";", Str, nullptr, 0},
        {u"A: str = \"\" \"abc\\x001bd\";", Str, nullptr, 0},
        {u"A: str = \"abc\\x001bd\";", Str, nullptr, 0},
        {u"A: str = \"a\\qb\";", Str, u"Character expression expected.", 0},
        {u"A: str = \"a\\x00g1\";", Str, u"Integer value expected.", 0},
        {u"A: str = \"abc;", Str, u"'\"' expected.", 0},
        {u"A: str = abc;", Str, u"String expression expected.", 0},
        {u"A: argb = $FF00ff00;", Argb, nullptr, double(0xFF00FF00u)},
        {u"A: argb = FF00ff00;", Argb, u"Color value expected.", 0},
        {u"A: version = 1.2;", Version, nullptr, double(0x01020000)},
        {u"A: version = 1.256;", Version, u"Integer value out of range (0..255).", 0},
        {u"A: filelink = <a/b>;", Link, u"File link expected.", 0},
        {u"A: filelink = <tex\\a:b.bmp>;", Link, nullptr, 0},
        {u"A: filelink = tex;", Link, u"'<' expected.", 0},
        {u"A: guid = {12345678-9ABC-DEF0-0102-030405060708};", Guid, nullptr, 0},
        {u"A: guid = {1234-5678};", Guid, u"GUID value expected.", 0},
        {u"A: double = QNANIND;", Double, nullptr, 0},
        {u"A: double = 1e400;", Double, u"Floating-point value expected.", 0},
        {u"A: float = -INF;", Float, nullptr, -INFINITY},
        {u"A: float = 2.5;", Float, nullptr, 2.5},
        {u"A: int32 = 1", Int32, u"';' expected.", 0},
        {u"A: = 1;", Int32, u"Identifier expected.", 0},
        {u"A: float = 1;", Int32, u"Property type 'int32' expected but 'float' found.", 0},
        {u"A: int32[2] = 1, 2;", Int32, u"Property type 'int32' expected but 'int32 [..]' found.", 0},
        {u"A: nosuch = 1;", Int32, u"Type identifier expected.", 0},
        {u"B: int32 = 1;", Int32, u"Property name 'A' expected but 'B' found.", 0},
        {u"object: int32 = 1;", Int32, u"Property name: A expected but reserved word 'Object' found.", 0},
        {u"\t\x01\rA\x1f:\x0bint32\u2028=\u20291\r;", Int32, nullptr, 1},
    };
    for (const Case& c : cases) {
        // Each case writes v.kdq anew; the reader of the case before is gone by then, as it lives
        // inside the loop body.
        StrW path = MakeText("v.kdq", c.body);
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        ASSERT_EQ(e, 0);
        // Both switches use the same member for a kind. Argb and Version share u32, Bool goes
        // through u8, and the three date and time kinds share d.
        union {
            int8_t i8;
            int32_t i32;
            uint8_t u8;
            uint32_t u32;
            double d;
            float f;
            GUID g;
        } v{};
        StrW s;
        bool ok = false;
        switch (c.kind) {
        case Int8: ok = r.ReadInt8(u"A", &v.i8, &e); break;
        case Int32: ok = r.ReadInt32(u"A", &v.i32, &e); break;
        case UInt8: ok = r.ReadUInt8(u"A", &v.u8, &e); break;
        case UInt32: ok = r.ReadUInt32(u"A", &v.u32, &e); break;
        case Bool: ok = r.ReadBool(u"A", &v.u8, &e); break;
        case Date: ok = r.ReadDate(u"A", &v.d, &e); break;
        case Time: ok = r.ReadTime(u"A", &v.d, &e); break;
        case DateTimeK: ok = r.ReadDateTime(u"A", &v.d, &e); break;
        case Str: ok = r.ReadStr(u"A", &s, &e); break;
        case Argb: ok = r.ReadArgb(u"A", &v.u32, &e); break;
        case Version: ok = r.ReadVersion(u"A", &v.u32, &e); break;
        case Link: ok = r.ReadFileLink(u"A", &s, &e); break;
        case Guid: ok = r.ReadGUID(u"A", &v.g, &e); break;
        case Double: ok = r.ReadDouble(u"A", &v.d, &e); break;
        case Float: ok = r.ReadFloat(u"A", &v.f, &e); break;
        }
        // The body labels the failures, since every case fails on the same few lines of code.
        const std::string what = ToUtf8(StrW(c.body.c_str()));
        if (c.message) {
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(e, kErrorKDQRead) << what;
            std::u16string text = U16(*r.GetErrorText());
            EXPECT_EQ(text.substr(0, 14), u"Error in line ") << what;
            // The cut is made at the first colon and blank, which end the position. A later pair
            // stays in the message, as in "Property name: A expected but reserved word 'Object'
            // found."
            EXPECT_EQ(text.substr(text.find(u": ") + 2), c.message) << what << " / " << ToUtf8(*r.GetErrorText());
            // After a failed read there is no value to compare.
            continue;
        }
        ASSERT_TRUE(ok) << what << " / " << ToUtf8(*r.GetErrorText());
        switch (c.kind) {
        case Int8: EXPECT_EQ(v.i8, c.expected); break;
        // Only the last case comes here. It shows that control characters and U+2028 and U+2029
        // count as white space between any two tokens, even where a value stands directly behind
        // one.
        case Int32: EXPECT_EQ(v.i32, c.expected); break;
        case UInt32:
        case Argb:
        // Parts missing from a version are zero: 1.2 fills the two high bytes and gives
        // 0x01020000. A color's hex digits are the value itself.
        case Version: EXPECT_EQ(v.u32, uint32_t(c.expected)) << what; break;
        case Bool: EXPECT_EQ(v.u8, c.expected); break;
        case Date:
        // Dates count days from 30 December 1899, so 1-1-2024 is 45292 and 29-2-2024, 59 days
        // later, is 45351. Noon adds 0.5, which a double holds exactly, so an exact comparison
        // will do.
        case DateTimeK: EXPECT_EQ(v.d, c.expected) << what; break;
        // A time is a fraction of a day: 7:5 is 425 of 1440 minutes. The fourth part is
        // milliseconds, so 7:5:30:250 is 25530.25 of 86400 seconds. Such fractions have no exact
        // double, hence the tolerance.
        case Time: EXPECT_NEAR(v.d, c.expected, 1e-12) << what; break;
        // All three bodies give the same text: quoted pieces are joined across blanks and line
        // ends, and \x takes exactly four hex digits, so the d behind 001b is a plain letter. The
        // literal here is split because C++ would otherwise read \x1bd as one character.
        case Str: EXPECT_EQ(U16(s), u"abc\x1b" u"d"); break;
        // A link comes back with the reader's folder put before it, although the file holds just
        // the part behind the folder.
        case Link: EXPECT_EQ(U16(s), U16(r.Folder()) + u"tex\\a:b.bmp"); break;
        case Guid: EXPECT_EQ(v.g.data1, 0x12345678u); break;
        // A NaN is unequal even to itself, so the bits are compared. The pattern expected is the
        // quiet NaN with the sign bit set and an otherwise empty fraction.
        case Double: {
            uint64_t bits;
            memcpy(&bits, &v.d, 8);
            EXPECT_EQ(bits, 0xFFF8000000000000ull);
            break;
        }
        // Infinity survives the conversion from double, so -INF can be compared like a number.
        case Float: EXPECT_EQ(v.f, float(c.expected)); break;
        default: break;
        }
    }
}

TEST_F(KDQText, PositionsAndRetries) {
    StrW path = MakeText("p.kdq", u"A: int32 = 1;\r\nB: int32 = 2;\r\n  C: int32 = x;\r\nobject O1: C {\r\n}\r\nstruct S {\r\n}\r\n");
    int32_t e = 0, v;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    EXPECT_FALSE(r.ReadInt32(u"B", &v, &e));
    EXPECT_EQ(U16(*r.GetErrorText()), u"Error in line 2, 1: Property name 'B' expected but 'A' found.");
    EXPECT_TRUE(r.ReadInt32(u"A", &v, &e)) << "the cursor went back to the property";
    EXPECT_TRUE(r.ReadInt32(u"B", &v, &e) && v == 2);
    // This failure too puts the cursor back: the next call finds C again, gets past its name and
    // type, and stops at the x in column 14.
    EXPECT_FALSE(r.ReadObjectBegin(u"C", &e));
    EXPECT_EQ(U16(*r.GetErrorText()), u"Error in line 4, 3: 'Object' expected but C found.");
    EXPECT_FALSE(r.ReadInt32(u"C", &v, &e));
    EXPECT_EQ(U16(*r.GetErrorText()), u"Error in line 4, 14: Integer value expected.");

    StrW second = MakeText("q.kdq", u"object O1: C {\r\n}\r\nstruct S {\r\n  X: str;\r\n}\r\n");
    CKDQFileReader q(&second, false, nullptr, 0, &e);
    const SKDQStructMember members[] = {{u"X", kKDQInt32}, {u"", kKDQStructDefEnd}};
    EXPECT_FALSE(q.ReadStructDef(u"S", members, &e));
    EXPECT_EQ(U16(*q.GetErrorText()), u"Error in line 2, 1: 'Struct' expected but object found.");
    int object;
    // The object has to be read to its end before the struct is the next item. The failed
    // ReadStructDef above left it unread.
    EXPECT_TRUE(q.ReadObjectBegin(u"C", &e) && q.RegisterObject(&object, &e) && q.ReadObjectEnd(&e));
    // The file says str where the table says int32, yet the message is about the size: str can be
    // no struct member at all. Column 9 is the semicolon, the place reached once the type has been
    // read.
    EXPECT_FALSE(q.ReadStructDef(u"S", members, &e));
    EXPECT_EQ(U16(*q.GetErrorText()), u"Error in line 5, 9: Structure member of type 'str' is not a fixed-size value.");
}

// 9 and 17 significant digits bring every float and double back bit for bit.
TEST_F(KDQText, NumbersRoundTripThroughText) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240229);
    // The edges of the format: both zeros, the smallest subnormals, the largest subnormal beside
    // the smallest normal number, and the largest finite values. 9007199254740993 is 2^53 + 1,
    // which no double holds; the compiler rounds it, and the rounded value has to come back.
    std::vector<double> doubles = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
                                   1.7976931348623157e308, -1.7976931348623157e308, 0.1, 1.0 / 3, 1e23, 9007199254740993.0};
    // The same edges for float; 16777217 is 2^24 + 1 and is rounded to a neighbour in the same
    // way.
    std::vector<float> floats = {0.0f, -0.0f, 1e-45f, 1.17549421e-38f, 1.17549435e-38f, 3.40282347e38f,
                                 -3.40282347e38f, 0.1f, 16777217.0f};
    while (doubles.size() < 20000) {
        uint64_t bits = random();
        double d;
        memcpy(&d, &bits, 8);
        // Random bits can also form infinities and NaNs, which are not written as digits and so
        // are left out here.
        if (std::isfinite(d))
            doubles.push_back(d);
        // Random bits hardly ever give a subnormal, so one is added whenever the count is a
        // multiple of four. The shift leaves 52 bits, and 2^52 x 2^-1074 is 2^-1022, the smallest
        // normal number, so each result stays below it. The last one brings the list to 20001,
        // which is why the counts are taken from size().
        if (doubles.size() % 4 == 0) // subnormals
            doubles.push_back(std::ldexp(double(random() >> 12), -1074));
    }
    while (floats.size() < 20000) {
        uint32_t bits = uint32_t(random());
        float f;
        memcpy(&f, &bits, 4);
        if (std::isfinite(f))
            floats.push_back(f);
        // For float 23 bits remain, and 2^23 x 2^-149 is 2^-126, again the smallest normal number.
        if (floats.size() % 4 == 0)
            floats.push_back(std::ldexp(float(random() >> 41), -149));
    }
    StrW path = Save("n.kdq", kKDQModeText, [&](CKDQFileWriter& w) {
        int32_t e;
        w.WriteDoubleArray(u"D", int32_t(doubles.size()), doubles.data(), &e);
        w.WriteFloatArray(u"F", int32_t(floats.size()), floats.data(), &e);
    });
    int32_t e = 0, n;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    double* d;
    ASSERT_TRUE(r.ReadDoubleArray(u"D", &n, &d, &e)) << ToUtf8(*r.GetErrorText());
    ASSERT_EQ(size_t(n), doubles.size());
    // Bytes are compared because 0.0 == -0.0 would hide a lost sign.
    EXPECT_EQ(memcmp(d, doubles.data(), doubles.size() * 8), 0);
    // The loop names the first value that differs, as the comparison of the whole block cannot
    // tell which one it was.
    for (size_t i = 0; i < doubles.size(); ++i)
        if (memcmp(&d[i], &doubles[i], 8) != 0) {
            ADD_FAILURE() << "double " << i << ": " << doubles[i] << " came back as " << d[i];
            break;
        }
    float* f;
    ASSERT_TRUE(r.ReadFloatArray(u"F", &n, &f, &e));
    ASSERT_EQ(size_t(n), floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        if (memcmp(&f[i], &floats[i], 4) != 0) {
            ADD_FAILURE() << "float " << i << ": " << floats[i] << " came back as " << f[i];
            break;
        }
}

TEST_F(KDQText, CountsBeyondTheTextAreRefused) {
    // The first count would need 8 GB for its integers while the text holds a single one, the
    // second is negative, and the third is a list of texts with one element present. All three
    // have to end in an ordinary read error.
    for (const char16_t* body : {u"A: int32[2000000000] = 1;", u"A: int32[-1] = ;", u"A: str[99999] = \"\";"}) {
        StrW path = MakeText("c.kdq", body);
        int32_t e = 0, n;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        int32_t* ints;
        CStrWList<void> list;
        // Index 3 is the first letter of the type, behind "A: ", and separates str from int32.
        bool ok = body[3] == u's' ? r.ReadStrArray(u"A", &list, &e) : r.ReadInt32Array(u"A", &n, &ints, &e);
        EXPECT_FALSE(ok) << ToUtf8(StrW(body));
        EXPECT_EQ(e, kErrorKDQRead);
    }
}

} // namespace
