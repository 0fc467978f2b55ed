// Conversion between the variants and the listing of linked files.
#include "kdqfile/KDQConvert.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTestSupport.h"

#include <vector>

namespace {

// Converts KDQ files between the text, binary and enciphered variants and checks the results byte
// for byte, then lists the files that a KDQ file links to. WriteSample fills a writer with values
// that are hard to carry through text, and MakeText builds text files by hand for input a writer
// would not produce. One key serves as source and target key in every conversion. The files lie in
// the fixture's temporary folder, so later steps of a test build on files made by earlier ones.
const uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

class KDQConvert : public KDQTest {
protected:
    KDQConvert() {
        key = kKey;
        keyLength = sizeof kKey;
    }
    // Returns the error of the conversion, starting from -1 so that 0 means KDQFileConvert did
    // report success. The key is passed for both sides whatever their variant; text and binary
    // files convert with it just the same.
    int32_t Convert(const std::string& target, int32_t mode, const std::string& source) {
        StrW to = temp.W(target), from = temp.W(source);
        int32_t error = -1;
        KDQFileConvert(&to, mode, kKey, sizeof kKey, &from, kKey, sizeof kKey, &error);
        return error;
    }
    // Puts the 32-byte header and the 36-byte version line before the body, which is why TextBody
    // skips 68 bytes.
    StrW MakeText(const std::string& name, const std::u16string& body) {
        temp.Write(name, Utf16Bytes(kKDQHeaderAsc, 16) + Utf16Bytes(u"         1.0.0.0\r\n", 18) +
                             Utf16Bytes(body.data(), body.size()));
        return temp.W(name);
    }
    std::u16string TextBody(const std::string& name) {
        std::string bytes = Body(name, 68);
        return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }
};

// A file with objects, references, a definition inside an object and values of many types.
void WriteSample(CKDQFileWriter& w) {
    // A record is packed: 24 bytes for the three doubles and 2 for the int16, 26 in all with no
    // padding. The entry with an empty name and kKDQStructDefEnd closes the list.
    static const SKDQStructMember members[] = {{u"P", kKDQDouble3}, {u"K", kKDQInt16}, {u"", kKDQStructDefEnd}};
    // Their values are not used. The addresses identify the two objects when references are
    // written.
    static int a, b;
    int32_t e;
    StrW header(u"Mervale KDQ Test"), ca(u"CA"), cb(u"CB"), text(u"line\r\nbreak \"quoted\"");
    w.WriteStr(u"FileHeader", &header, &e);
    w.WriteVersion(u"FileVersion", 0x01000001, &e);
    w.WriteObjectBegin(&a, &ca, &e);
    w.WriteStructDef(u"Rec", members, &e);
    uint8_t records[2 * 26] = {};
    // On a little-endian machine this is the lowest byte of the first double, giving a tiny
    // subnormal number. Byte 30 lies 4 bytes into the second record, in its first double, and
    // gives another. The text form has to keep such values exactly.
    records[0] = 0x3f;
    records[30] = 7;
    w.WriteStructArray(u"Recs", members, 2, records, &e);
    w.WriteObjectBegin(&b, &cb, &e);
    // Object a is still open at this point; a reference needs its target begun, not ended.
    w.WriteObjRef(u"Parent", &a, &e);
    w.WriteStr(u"Text", &text, &e);
    // 0.1 has no exact binary form, -0.0 is lost if the sign is dropped, and 1e-310 is below the
    // smallest normal double.
    const double values[] = {0.1, -0.0, 1e-310};
    w.WriteDoubleArray(u"Values", 3, values, &e);
    const float f[] = {1.5f, -1e-40f};
    w.WriteFloatArray(u"Floats", 2, f, &e);
    w.WriteDateTime(u"When", 45351.75, &e);
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    w.WriteGUID(u"Id", &g, &e);
    w.WriteObjectEnd(&e);
    void* refs[] = {&b, nullptr, &a};
    w.WriteObjRefArray(u"Refs", 3, refs, &e);
    w.WriteObjectEnd(&e);
    // The largest 64-bit value, 2^64 - 1, which would not survive a detour through a signed
    // integer or a double.
    const uint64_t big = 18446744073709551615ull;
    w.WritePropertyHeader(StrW(u"Big"), kKDQUInt64, 1, &e);
    w.WriteValue(kKDQUInt64, &big, &e);
    CStrWList<void> texts;
    texts.Add(StrW(u"x"), nullptr);
    texts.Add(StrW(u""), nullptr);
    w.WriteStrArray(u"Texts", &texts, &e);
    SDouble4x4 m{};
    m.m[3][0] = 12.5;
    w.WriteDouble4x4(u"Frame", &m, &e);
}

TEST_F(KDQConvert, RoundTripsAreIdentical) {
    Save("t1.kdq", kKDQModeText, WriteSample);
    ASSERT_EQ(Convert("b1.kdq", kKDQModeBinary, "t1.kdq"), 0);
    ASSERT_EQ(Convert("t2.kdq", kKDQModeText, "b1.kdq"), 0);
    EXPECT_EQ(temp.Read("t2.kdq"), temp.Read("t1.kdq")) << "text, binary, text";
    ASSERT_EQ(Convert("b2.kdq", kKDQModeBinary, "t2.kdq"), 0);
    EXPECT_EQ(temp.Read("b2.kdq"), temp.Read("b1.kdq")) << "binary, text, binary";
    // Writing directly must give the same bytes as converting from text, so writer and converter
    // have to number objects and lay out values alike.
    Save("b0.kdq", kKDQModeBinary, WriteSample);
    EXPECT_EQ(temp.Read("b0.kdq"), temp.Read("b1.kdq")) << "the writer's binary file and the converted one";
    ASSERT_EQ(Convert("e1.kdq", kKDQModeEnciphered, "t1.kdq"), 0);
    ASSERT_EQ(Convert("t3.kdq", kKDQModeText, "e1.kdq"), 0);
    EXPECT_EQ(temp.Read("t3.kdq"), temp.Read("t1.kdq")) << "through the enciphered variant";
}

// Ids in the source may be any names. The target gets the class name and a running number, so Foo7
// becomes CA1 and Bar becomes CA2, and the reference to Foo7 has to be rewritten to CA1.
TEST_F(KDQConvert, ObjectsAreRenumberedAndReferencesFollow) {
    MakeText("hand.kdq", u"object Foo7: CA {\r\n}\r\nobject Bar: CA {\r\n  R: object = Foo7;\r\n}\r\nL: filelink = <tex\\a.bmp>;\r\n");
    temp.MakeFolder("elsewhere");
    ASSERT_EQ(Convert("elsewhere/out.kdq", kKDQModeText, "hand.kdq"), 0);
    EXPECT_EQ(TextBody("elsewhere/out.kdq"),
              u"object CA1: CA {\r\n}\r\nobject CA2: CA {\r\n  R: object = CA1;\r\n}\r\nL: filelink = <tex\\a.bmp>;\r\n")
        << "the stored link is kept as it was";
}

TEST_F(KDQConvert, SourcesAndTargetsSurviveFailures) {
    MakeText("self.kdq", u"A: int32 = 5;\r\n");
    ASSERT_EQ(Convert("self.kdq", kKDQModeBinary, "self.kdq"), 0) << "a text source is in memory before the target opens";
    EXPECT_EQ(temp.Read("self.kdq"), BinaryPrefix() + Bytes().U8(10).Short(u"A").I32(5).data);

    const std::string binary = temp.Read("self.kdq");
    // Either outcome is accepted for a binary source, but if the conversion fails the file must be
    // unchanged.
    const int32_t selfError = Convert("self.kdq", kKDQModeText, "self.kdq");
    if (selfError) {
        EXPECT_EQ(temp.Read("self.kdq"), binary) << "a binary source converted onto itself stays as it was";
    }

    temp.Write("old.kdq", "old target");
    // The first property is valid, so the error turns up after part of the source has been read.
    MakeText("bad.kdq", u"A: int32 = 5;\r\nB: int32 = x;\r\n");
    EXPECT_EQ(Convert("old.kdq", kKDQModeBinary, "bad.kdq"), kErrorKDQRead);
    EXPECT_EQ(temp.Read("old.kdq"), "old target") << "a failed conversion keeps the old target";
    MakeText("close.kdq", u"}\r\n");
    EXPECT_EQ(Convert("old.kdq", kKDQModeBinary, "close.kdq"), kErrorKDQRead) << "a brace that closes nothing";
    // The error for a missing source must not depend on whether the target exists already: old.kdq
    // does, x.kdq does not.
    EXPECT_EQ(Convert("old.kdq", kKDQModeBinary, "missing.kdq"), Convert("x.kdq", kKDQModeBinary, "missing.kdq"));
    EXPECT_NE(Convert("x.kdq", kKDQModeBinary, "missing.kdq"), 0);
    EXPECT_FALSE(temp.Exists("x.kdq"));
}

TEST_F(KDQConvert, Dependencies) {
    temp.MakeFolder("sub");
    // Writes a file whose links are given relative to the temporary folder. The writer expects
    // full paths and shortens them itself, so the folder is put in front; an empty link stays
    // empty.
    auto links = [&](const std::string& name, std::vector<std::u16string> stored) {
        Save(name, kKDQModeBinary, [&](CKDQFileWriter& w) {
            const StrW folder = temp.W() + u"\\";
            int32_t e;
            CStrWList<void> list;
            for (const std::u16string& link : stored)
                list.Add(link.empty() ? StrW() : folder + link.c_str(), nullptr);
            EXPECT_TRUE(w.WriteFileLinkArray(u"Links", &list, &e)) << e;
        });
    };
    links("a.kdq", {u"b.kdq", u"sub\\c.kdq", u"b.kdq", u""});
    links("b.kdq", {u"a.kdq"});
    StrW a = temp.W("a.kdq");
    const StrW root = temp.W() + u"\\";
    int32_t e = -1;
    CStrWList<void> direct;
    KDQFileGetDependencies(&a, nullptr, 0, &direct, &e);
    EXPECT_EQ(e, 0);
    // Four links are stored, but the second b.kdq is dropped as a duplicate and the empty one is
    // skipped.
    ASSERT_EQ(direct.count, 2);
    EXPECT_TRUE(direct.Name(0) == root + u"b.kdq" && direct.Name(1) == root + u"sub\\c.kdq");

    CStrWList<void> all;
    KDQFileGetDependenciesRecursive(&a, nullptr, 0, &all, &e);
    EXPECT_EQ(e, 0);
    // The links of b.kdq come before the remaining ones of a.kdq, so the order is b, a, sub\c. The
    // start is not in the list at first and enters it through b; files already listed are not
    // added again, which ends the cycle.
    ASSERT_EQ(all.count, 3);
    EXPECT_TRUE(all.Name(0) == root + u"b.kdq") << ToUtf8(all.Name(0));
    EXPECT_TRUE(all.Name(1) == root + u"a.kdq") << "the cycle brings the start back once";
    EXPECT_TRUE(all.Name(2) == root + u"sub\\c.kdq") << "listed although it does not exist";

    StrW b = temp.W("b.kdq");
    CStrWList<void> cycle;
    KDQFileGetDependenciesRecursive(&b, nullptr, 0, &cycle, &e);
    ASSERT_GE(cycle.count, 2);
    // Starting from b, its link a comes first, and the links of a then bring back b.
    EXPECT_TRUE(cycle.Name(0) == root + u"a.kdq" && cycle.Name(1) == root + u"b.kdq");

    MakeText("climb.kdq", u"L: filelink = <x.kdq>;\r\nM: filelink = <..\\secret.kdq>;\r\n");
    StrW climb = temp.W("climb.kdq");
    CStrWList<void> partial;
    KDQFileGetDependencies(&climb, nullptr, 0, &partial, &e);
    EXPECT_EQ(e, kErrorKDQRead) << "a link out of the folder is an error, not followed";
    // The link read before the bad one stays in the list, so a caller can get an error and a
    // partly filled list together.
    ASSERT_EQ(partial.count, 1);
    EXPECT_TRUE(partial.Name(0) == root + u"x.kdq");
}

} // namespace
