// The container: headers, versions, keys and the value-type table.
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQTypes.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTestSupport.h"

#include <string>

namespace {

// Opens small KDQ files, built by hand or by CKDQFileWriter, and compares the error code that
// comes back with the expected one. The constructors of reader and writer report failure through
// an int32_t, and later calls on an object that failed to start return false. Several tests run a
// table of cases through one loop, which names the case when a check fails. The type table, the
// link check and the file-kind functions are tested beside the container itself.
class KDQContainer : public KDQTest {};

TEST_F(KDQContainer, TypeTableNamesCodesAndSizes) {
    struct Case {
        const char16_t* name;
        uint8_t code;
        uint8_t size;
    } cases[] = {
        {u"object", 3, 4},     {u"int8", 8, 1},     {u"uint64", 15, 8},     {u"float4x4", 20, 64},
        {u"double4x4", 25, 128}, {u"bool", 29, 1},  {u"str", 33, 0},        {u"guid", 34, 16},
        {u"filelink", 38, 4},  {u"geo3", 40, 24},   {u"version", 35, 4},    {u"argb", 37, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KDQTypeCodeFromName(StrW(c.name)), c.code) << ToUtf8(StrW(c.name));
        EXPECT_EQ(KDQTypeInfo(c.code).size, c.size);
    }
    // Lookup respects case, so Int8 is not int8, and 0 is the answer for a name without a type.
    // Code 0 must therefore not be given to a real type.
    for (const char16_t* unknown : {u"invalid", u"Int8", u"", u"uint128"})
        EXPECT_EQ(KDQTypeCodeFromName(StrW(unknown)), 0);
    EXPECT_EQ(KDQTypeInfo(7).name, nullptr);
    EXPECT_TRUE(KDQTypeInfo(kKDQGuid).readText && KDQTypeInfo(kKDQGuid).writeText);
    EXPECT_FALSE(KDQTypeInfo(kKDQObjectBegin).readText) << "markers have no value text";
    // The high bit 0x80 marks an array and prints as [..], while the low bits hold the element
    // type. 0x8A is 0x80 | 10 and so prints as int32 [..]; code 7 has no name in the table and
    // prints as unknown.
    EXPECT_TRUE(KDQTypeDisplayName(0x80 | 7) == u"unknown [..]");
    EXPECT_TRUE(KDQTypeDisplayName(0x8A) == u"int32 [..]");
}

TEST_F(KDQContainer, EmptyBinaryFileOpens) {
    StrW path = MakeBinary("empty.kdq", "");
    // An empty body still leaves 16 UTF-16 units of header, 32 bytes, and a 4-byte version.
    ASSERT_EQ(temp.Read("empty.kdq").size(), 36u);
    int32_t error = -1;
    CKDQFileReader reader(&path, false, nullptr, 0, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(reader.GetMode(), kKDQModeBinary);
    int32_t value;
    EXPECT_FALSE(reader.ReadInt32(u"A", &value, &error));
    EXPECT_NE(error, 0) << "nothing to read";
}

TEST_F(KDQContainer, HeaderAndVersionErrors) {
    const std::string asc = Utf16Bytes(kKDQHeaderAsc, 16);
    // The version line of a text file has 18 units: 16 columns with the version right-aligned,
    // then CR LF. Together with the 16-unit header this puts the body at byte 68.
    auto textLine = [](const char16_t* line) { return Utf16Bytes(line, 18); };
    const std::string enc = Utf16Bytes(kKDQHeaderEnc, 16);
    auto le = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct Case {
        const char* what;
        std::string bytes;
        bool refuseText;
        int32_t error;
    } cases[] = {
        {"binary 1.0.0.1", BinaryPrefix(0x01000001), false, kErrorKDQVersionNewer},
        {"binary 0.9.0.0", BinaryPrefix(0x00090000), false, kErrorKDQVersionUnknown},
        {"enciphered 1.0.0.1", enc + le(0x01000001), false, kErrorKDQVersionNewer},
        {"text 1.0.0.1", asc + textLine(u"         1.0.0.1\r\n"), false, kErrorKDQVersionNewer},
        {"text 0.9.0.0", asc + textLine(u"         0.9.0.0\r\n"), false, kErrorKDQVersionUnknown},
        {"text 1.0 padded left", asc + textLine(u"             1.0\r\n"), false, 0},
        {"text padded right", asc + textLine(u"1.0.0.0         \r\n"), false, kErrorFileFormat},
        {"text without CR LF", asc + textLine(u"         1.0.0.0  "), false, kErrorFileFormat},
        {"text odd body", asc + textLine(u"         1.0.0.0\r\n") + "x", false, kErrorFileFormat},
        {"text refused", asc + textLine(u"         1.0.0.0\r\n"), true, kErrorFileFormat},
        {"unknown header", std::string(36, 'x'), false, kErrorFileFormat},
    };
    for (const Case& c : cases) {
        temp.Write("h.kdq", c.bytes);
        StrW path = temp.W("h.kdq");
        // Starts at -1 so that the case expecting 0 passes only if the constructor really sets the
        // error.
        int32_t error = -1;
        CKDQFileReader reader(&path, c.refuseText, nullptr, 0, &error);
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(KDQContainer, EncipheredKeys) {
    // One byte more than the longest key, which serves both the 257-byte case and the shifted key
    // + 1 below. The bytes repeat after 256 steps, so key[256] equals key[0].
    uint8_t key[257];
    for (int i = 0; i < 257; ++i)
        key[i] = uint8_t(i * 7 + 1);
    StrW path = temp.W("e.kdq");
    // Keys may have 16 to 256 bytes; these two lengths lie just outside, and the loop further down
    // takes the two limits themselves.
    for (int32_t length : {15, 257}) {
        int32_t error = 0;
        CKDQFileWriter writer(&path, kKDQModeEnciphered, key, length, &error);
        EXPECT_EQ(error, kErrorKDQPasswordSyntax) << length;
    }
    EXPECT_FALSE(temp.Exists("e.kdq")) << "a writer that failed to start leaves nothing";
    for (int32_t length : {16, 256}) {
        int32_t error = 0;
        {
            CKDQFileWriter writer(&path, kKDQModeEnciphered, key, length, &error);
            ASSERT_EQ(error, 0);
            EXPECT_TRUE(writer.WriteInt32(u"A", 42, &error));
            EXPECT_TRUE(writer.Finish(&error));
        }
        std::string bytes = temp.Read("e.kdq");
        // 68 bytes are the 36 clear ones, header and version, and the 32 of the header repeated in
        // enciphered form. The property adds a type byte, a name length byte, 2 bytes for A and 4
        // for the value, 76 in all.
        ASSERT_EQ(bytes.size(), 68u + 1 + 1 + 2 + 4);
        EXPECT_EQ(bytes.substr(0, 36), Utf16Bytes(kKDQHeaderEnc, 16) + std::string("\0\0\0\1", 4));
        EXPECT_NE(bytes.substr(36, 32), Utf16Bytes(kKDQHeaderEnc, 16)) << "the repeated header is enciphered";

        CKDQFileReader reader(&path, false, key, length, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(reader.GetMode(), kKDQModeEnciphered);
        int32_t value = 0;
        EXPECT_TRUE(reader.ReadInt32(u"A", &value, &error));
        EXPECT_EQ(value, 42);
    }
    // The file left by the loop above was written with the 256-byte key. The first three keys fail
    // on their length alone. The last has a valid length and even the same byte values, moved
    // round by one place, so it is refused as the wrong key and not as a malformed one.
    struct Case {
        const uint8_t* key;
        int32_t length;
        int32_t error;
    } cases[] = {{key, 15, kErrorKDQPasswordSyntax},
                 {key, 257, kErrorKDQPasswordSyntax},
                 {nullptr, 0, kErrorKDQPasswordSyntax},
                 {key + 1, 256, kErrorKDQPassword}};
    for (const Case& c : cases) {
        int32_t error = 0;
        CKDQFileReader reader(&path, false, c.key, c.length, &error);
        EXPECT_EQ(error, c.error) << c.length;
    }
}

TEST_F(KDQContainer, MissingFileAndFolder) {
    StrW missing = temp.W("none.kdq");
    int32_t error = 0;
    CKDQFileReader reader(&missing, false, nullptr, 0, &error);
    EXPECT_NE(error, 0);
    int32_t value;
    EXPECT_FALSE(reader.ReadInt32(u"A", &value, &error)) << "a failed reader answers, never crashes";
    EXPECT_NE(error, 0);
    StrW noFolder = temp.W("no/such/folder/x.kdq");
    CKDQFileWriter writer(&noFolder, kKDQModeBinary, nullptr, 0, &error);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(writer.WriteInt32(u"A", 1, &error));
    EXPECT_FALSE(writer.Finish(&error));
    // The folder is missing here as well, so the expected code also shows that a bad mode is
    // reported ahead of a bad path.
    CKDQFileWriter badMode(&noFolder, 3, nullptr, 0, &error);
    EXPECT_EQ(error, kErrorInvalidParameter);
    EXPECT_FALSE(badMode.Finish(&error));
    EXPECT_EQ(error, kErrorInvalidParameter) << "finishing reports why the writer never started";
}

// A link is refused when it starts with a slash of either kind, has a drive letter and colon in
// front, or contains .. as a whole component. The check goes by the text and does not resolve it:
// tex\.. is refused although it leads back to the folder. Dots inside a name, as in a..b, and a
// colon after two letters pass.
TEST_F(KDQContainer, StoredLinksThatLeaveTheFolder) {
    struct Case {
        const char16_t* link;
        bool inside;
    } cases[] = {
        {u"", true},           {u"a.bmp", true},         {u"tex\\a.bmp", true}, {u"a..b\\c", true},
        {u"..\\a.bmp", false}, {u"tex/../../a", false},  {u"\\etc\\x", false},  {u"/etc/x", false},
        {u"C:x", false},       {u"tex\\..", false},     {u"ab:c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KDQLinkStaysInside(StrW(c.link)), c.inside) << ToUtf8(StrW(c.link));
}

} // namespace

namespace {

TEST_F(KDQContainer, FileKindCodes) {
    struct Case {
        const char16_t* headerName;
        const char16_t* text;
        uint32_t version;
        int32_t error;
    } cases[] = {
        {kKDQFileHeaderName, u"Mervale KDQ Mesh", 0x01000001, 0},
        {kKDQFileHeaderName, u"Mervale KDQ Scn", 0x01000001, kErrorKDQHeader},
        {kKDQFileHeaderName, u"Mervale KDQ Mesh", 0x01000000, kErrorKDQVersionUnknown},
        {kKDQFileHeaderName, u"Mervale KDQ Mesh", 0x01000002, kErrorKDQVersionNewer},
        {kKDQFileIdName, u"Mervale Gridset", 0x01000001, 0},
    };
    for (const Case& c : cases) {
        StrW path = temp.W("kind.kdq");
        int32_t error = 0;
        {
            // Nothing calls Finish here; the writer's destructor completes the file at the closing
            // brace, before the reader opens it.
            CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &error);
            ASSERT_TRUE(KDQWriteFileKind(w, c.headerName, c.text, c.version, &error));
        }
        CKDQFileReader r(&path, false, nullptr, 0, &error);
        // Compares addresses, not text, so a case has to use the named constant itself.
        const char16_t* expected = c.headerName == kKDQFileIdName ? u"Mervale Gridset" : u"Mervale KDQ Mesh";
        uint32_t version = 0;
        // Both version limits are 0x01000001, which leaves one accepted version: 0x01000000 is
        // reported as unknown and 0x01000002 as newer. The writer took the wrong text without
        // complaint, so a mismatch comes to light here, on reading.
        EXPECT_EQ(KDQReadFileKind(r, c.headerName, expected, 0x01000001, 0x01000001, &version, &error), c.error == 0);
        EXPECT_EQ(error, c.error) << ToUtf8(StrW(c.text));
    }
}

} // namespace
