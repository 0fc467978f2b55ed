// INI files: bytes on disk, parsing and its errors, encodings, order, lookups, refusals, saving
// safely and the scrambled form.
#include "kdqfile/MervaleIniFile.h"

#include "kdqfile/IniScramble.h"

#include "foundation/core/Exception.h"
#include "foundation/io/FileStream.h"
#include "support/ChildWithin.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// UTF-16 little-endian bytes of an ASCII text.
std::string U16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kMark = "\xFF\xFE";

class IniFile : public FileTest {
protected:
    StrW Name(const std::string& leaf = "test.ini") const { return temp.W(leaf); }

    // Loads `bytes` as a file and hands the object to `check`; the object is deleted afterwards.
    template <typename Check>
    void Loaded(const std::string& bytes, Check check, bool readOnly = false) {
        temp.Write("in.ini", bytes);
        CMervaleIniFile* file = MervaleIniFileLoad(Name("in.ini"), readOnly);
        ASSERT_NE(file, nullptr);
        check(*file);
        delete file;
    }

    static std::vector<std::u16string> Sections(CMervaleIniFile& file) {
        CStrWList<void> list;
        file.ReadSectionNames(list);
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < list.count; ++i)
            names.emplace_back(list.Name(i).chars);
        return names;
    }
    static std::u16string Read(CMervaleIniFile& file, const char16_t* section, const char16_t* name) {
        StrW out;
        file.ReadString(StrW(section), StrW(name), out, StrW(u"<none>"));
        return out.chars;
    }
};

TEST_F(IniFile, NewFileWithHeaderIsSavedByItsDestructorInTheDocumentedBytes) {
    delete MervaleIniFileNew(Name(), StrW(u"Demo"));
    EXPECT_EQ(temp.Read("test.ini"), kMark + U16("[Header]\r\nHeader = Demo\r\n\r\n"));
    delete MervaleIniFileNew(Name("empty.ini"), StrW());
    EXPECT_EQ(temp.Read("empty.ini"), kMark) << "no header, no writes: only the mark";
}

TEST_F(IniFile, OpeningAMissingFileGivesNothingAndWritesNothing) {
    CMervaleIniFile* file = MervaleIniFileLoad(Name("missing.ini"), false);
    EXPECT_TRUE(Sections(*file).empty());
    EXPECT_EQ(file->GetLoadError(), 0x10000);
    delete file;
    EXPECT_FALSE(temp.Exists("missing.ini"));
}

TEST_F(IniFile, SavedOrderIsCodeUnitOrderAndValuesAreTrimmed) {
    Loaded(kMark + U16("[B]\r\nx=1\r\n[a]\r\ny=2\r\n"), [&](CMervaleIniFile& file) {
        file.SetFileName(Name("out.ini"));
        int32_t error = -1;
        ASSERT_TRUE(file.Save(&error));
        EXPECT_EQ(error, 0);
    });
    EXPECT_EQ(temp.Read("out.ini"), kMark + U16("[B]\r\nx = 1\r\n\r\n[a]\r\ny = 2\r\n\r\n"));

    Loaded(kMark + U16("  [ Sect ]  \r\n\r\n   key =  some = text  \r\n"), [&](CMervaleIniFile& file) {
        EXPECT_EQ(Sections(file), std::vector<std::u16string>{u"Sect"});
        EXPECT_EQ(Read(file, u"Sect", u"key"), u"some = text");
        EXPECT_TRUE(file.GetErrorText().length == 0);
    });
}

TEST_F(IniFile, ParseErrorsStopWithTheirMessageAndKeepWhatCameBefore) {
    struct Case {
        std::string text;
        const char16_t* message;
        std::vector<std::u16string> sections;
    };
    const Case cases[] = {
        {"[S]\r\na=1\r\n;comment\r\nb=2\r\n", u"\"=\" expected", {u"S"}},
        {"key=1\r\n[S]\r\n", u"\"[\" expected", {}},
        {"[S]\r\n[]\r\n", u"Section name expected", {u"S"}},
        {"[S\r\nx=1\r\n", u"\"]\" expected", {}},
        {"[S]\r\n = 3\r\n", u"Value name expected", {u"S"}},
    };
    for (const Case& c : cases) {
        Loaded(kMark + U16(c.text), [&](CMervaleIniFile& file) {
            EXPECT_EQ(std::u16string(file.GetErrorText().chars), c.message) << c.text;
            EXPECT_EQ(file.GetLoadError(), 0x10005);
            EXPECT_EQ(Sections(file), c.sections) << c.text;
        });
    }
    Loaded(kMark + U16("[S]\r\na=1\r\nbroken\r\n"), [&](CMervaleIniFile& file) {
        EXPECT_EQ(Read(file, u"S", u"a"), u"1");
    });
}

// A FIFO named like the file once blocked the load forever.
TEST_F(IniFile, FifoInPlaceOfTheFileGivesALoadErrorWithoutBlocking) {
    ASSERT_EQ(mkfifo(temp.Path("fifo.ini").c_str(), 0600), 0);
    for (bool readOnly : {true, false})
        EXPECT_TRUE(InChildWithin(10, [&] {
            CMervaleIniFile* file = MervaleIniFileLoad(Name("fifo.ini"), readOnly);
            bool refused = file->GetLoadError() != 0 && Sections(*file).empty();
            delete file;
            return refused;
        })) << readOnly;
}

// A file that did not load whole is not replaced by the little that was read.
TEST_F(IniFile, DestructorNeverOverwritesAFileWhoseLoadFailed) {
    std::string original = kMark + U16("[S]\r\na=1\r\nbroken line\r\n[T]\r\nlost=unless kept\r\n");
    Loaded(original, [&](CMervaleIniFile& file) { file.WriteString(StrW(u"S"), StrW(u"b"), StrW(u"2")); });
    EXPECT_EQ(temp.Read("in.ini"), original);
}

TEST_F(IniFile, FailedSaveLeavesTheOldFile) {
    std::string original = kMark + U16("[S]\r\na = 1\r\n\r\n");
    temp.Write("in.ini", original);
    CMervaleIniFile* file = MervaleIniFileLoad(Name("in.ini"), false);
    file->WriteString(StrW(u"S"), StrW(u"a"), StrW(u"2"));
    {
        int32_t error = 0;
        CFileStream reader(Name("in.ini"), kFileOpenRead, &error); // shares reading only
        ASSERT_EQ(error, 0);
        EXPECT_FALSE(file->Save(&error));
        EXPECT_NE(error, 0);
        EXPECT_TRUE(file->IsModified());
        delete file; // its own save fails the same way
    }
    EXPECT_EQ(temp.Read("in.ini"), original);
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        leftovers.push_back(entry.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string>{"in.ini"}) << "no partial file beside it";
}

TEST_F(IniFile, EncodingsAreRecognisedByTheirMarkAndSavedAsUtf16) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string bigEndian = "\xFE\xFF";
    for (char c : std::string("[S]\r\nv=\xE9t\xE9\r\n")) {
        bigEndian += '\0';
        bigEndian += c;
    }
    const Case cases[] = {
        {"UTF-16 big-endian", bigEndian},
        {"UTF-8", "\xEF\xBB\xBF[S]\r\nv=\xC3\xA9t\xC3\xA9\r\n"},
        {"ANSI", "[S]\r\nv=\xE9t\xE9\r\n"},
    };
    for (const Case& c : cases) {
        Loaded(c.bytes, [&](CMervaleIniFile& file) {
            EXPECT_EQ(Read(file, u"S", u"v"), u"\u00E9t\u00E9") << c.what;
            file.SetFileName(Name("out.ini"));
            int32_t error = 0;
            file.Save(&error);
        });
        EXPECT_EQ(temp.Read("out.ini"), kMark + U16("[S]\r\nv = ") + std::string("\xE9\0t\0\xE9\0", 6) + U16("\r\n\r\n"))
            << c.what;
    }
}

TEST_F(IniFile, NamesAreCaseSensitiveAndWritingAValueAgainReplacesIt) {
    CMervaleIniFile* file = MervaleIniFileNew(Name(), StrW());
    file->WriteString(StrW(u"Alpha"), StrW(u"k"), StrW(u"1"));
    EXPECT_TRUE(file->SectionExists(StrW(u"Alpha")));
    EXPECT_FALSE(file->SectionExists(StrW(u"alpha")));
    file->WriteString(StrW(u"Alpha"), StrW(u"k"), StrW(u"2"));
    CStrWList<void> texts;
    file->ReadValueTexts(StrW(u"Alpha"), texts);
    ASSERT_EQ(texts.count, 1);
    EXPECT_EQ(texts.Name(0), u"2");
    EXPECT_FALSE(file->ValueExists(StrW(u"Alpha"), StrW(u"K")));
    file->DeleteValue(StrW(u"Alpha"), StrW(u"k"));
    EXPECT_FALSE(file->ValueExists(StrW(u"Alpha"), StrW(u"k")));
    file->DeleteSection(StrW(u"Alpha"));
    EXPECT_FALSE(file->SectionExists(StrW(u"Alpha")));
    delete file;

    // Duplicates that a file holds are kept and saved again (an equal name goes in front of the one
    // the search meets).
    Loaded(kMark + U16("[S]\r\nk=1\r\nk=2\r\n[S]\r\nm=3\r\n"), [&](CMervaleIniFile& loaded) {
        loaded.SetFileName(Name("dup.ini"));
        int32_t error = 0;
        loaded.Save(&error);
    });
    EXPECT_EQ(temp.Read("dup.ini"), kMark + U16("[S]\r\nm = 3\r\n\r\n[S]\r\nk = 2\r\nk = 1\r\n\r\n"));
}

TEST_F(IniFile, TextsThatWouldInjectEntriesOnTheNextLoadAreRefused) {
    CMervaleIniFile* file = MervaleIniFileNew(Name(), StrW());
    struct Case {
        const char16_t* section;
        const char16_t* name;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"S", u"k", u"1\r\n[Admin]\r\nx=1"}, {u"S", u"k\n[T]", u"1"}, {u"S]\r\n[T", u"k", u"1"},
        {u"S]", u"k", u"1"},                  {u"S", u"a=b", u"1"},    {u"S", u"[T]", u"1"},
        {u"S", u"  ", u"1"},                  {u"", u"k", u"1"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(file->WriteString(StrW(c.section), StrW(c.name), StrW(c.text)), CException);
    }
    EXPECT_TRUE(Sections(*file).empty());
    delete file;
    EXPECT_THROW(MervaleIniFileNew(Name("h.ini"), StrW(u"a\r\n[b]")), CException);
}

TEST_F(IniFile, ReadOnlyObjectsRefuseChangesAndNeverWrite) {
    std::string original = kMark + U16("[S]\r\nk=1\r\n");
    Loaded(
        original,
        [&](CMervaleIniFile& file) {
            try {
                file.WriteString(StrW(u"S"), StrW(u"k"), StrW(u"2"));
                FAIL() << "a read-only object took a write";
            } catch (CException& e) {
                EXPECT_EQ(std::u16string(e.GetMessage()), u"File is read-only.");
            }
            EXPECT_THROW(file.DeleteSection(StrW(u"S")), CException);
            int32_t error = 0;
            EXPECT_THROW(file.Save(&error), CException);
            EXPECT_FALSE(file.IsModified());
            EXPECT_EQ(Read(file, u"S", u"k"), u"1");
        },
        true);
    EXPECT_EQ(temp.Read("in.ini"), original);
}

TEST_F(IniFile, DescriptionsFallBackThroughTheLanguagesUnlessExact) {
    Loaded(kMark + U16("[Description]\r\nSwedish=Beskrivning\r\n"), [&](CMervaleIniFile& file) {
        StrW text;
        file.GetDescription(2, false, text);
        EXPECT_EQ(text, u"Beskrivning");
        file.GetDescription(2, true, text);
        EXPECT_EQ(text.length, 0);
        file.SetDescription(2, StrW(u"Omschrijving"));
        file.GetDescription(2, true, text);
        EXPECT_EQ(text, u"Omschrijving");
        file.SetDescription(2, StrW());
        EXPECT_FALSE(file.ValueExists(StrW(u"Description"), StrW(u"Dutch")));
    });
}

class IniScrambled : public IniFile {
protected:
    void TearDown() override {
        IniScrambleSetStart(-1);
        IniFile::TearDown();
    }
    // Writes a file with one section of `values` values, plain or scrambled, and returns its bytes.
    std::string SaveWith(bool scramble, int values, const std::string& leaf) {
        CMervaleIniFile* file = MervaleIniFileNew(Name(leaf), StrW());
        for (int i = 0; i < values; ++i)
            file->WriteInteger(StrW(u"Section"), IntToStrW(i), i * 7);
        file->SetScrambled(scramble);
        delete file;
        return temp.Read(leaf);
    }
    static StrW IntToStrW(int i) {
        std::u16string s = u"v";
        for (char c : std::to_string(i))
            s += char16_t(c);
        return StrW(s.c_str());
    }
};

TEST_F(IniScrambled, RoundTripsAndDiffersFromPlainOnlyByTheTagAndMask) {
    std::string plain = SaveWith(false, 40, "plain.ini");
    std::string scrambled = SaveWith(true, 40, "scrambled.ini");
    ASSERT_GT(plain.size(), 300u) << "the counter must wrap";
    ASSERT_EQ(scrambled.size(), plain.size() + 16);
    EXPECT_EQ(scrambled.substr(0, 16), "EncrMvIniFile1.0");
    std::string unmasked = scrambled.substr(16);
    IniScrambleBytes(reinterpret_cast<uint8_t*>(unmasked.data()), unmasked.size());
    EXPECT_EQ(unmasked, plain);
    EXPECT_EQ(uint8_t(scrambled[16 + 256] ^ plain[256]), uint8_t(scrambled[16] ^ plain[0])) << "counter wraps";
    EXPECT_EQ(uint8_t(scrambled[16] ^ plain[0]), kIniScrambleDefaultStart);

    CMervaleIniFile* loaded = MervaleIniFileLoad(Name("scrambled.ini"), false);
    EXPECT_TRUE(loaded->IsScrambled());
    int32_t value = 0;
    loaded->ReadInteger(StrW(u"Section"), StrW(u"v39"), value, -1);
    EXPECT_EQ(value, 273);
    loaded->SetScrambled(false);
    int32_t error = 0;
    ASSERT_TRUE(loaded->Save(&error));
    delete loaded;
    EXPECT_EQ(temp.Read("scrambled.ini"), plain);
}

TEST_F(IniScrambled, EmptyFileIsTheTagAndTheMaskedMark) {
    EXPECT_EQ(SaveWith(true, 0, "empty.ini").size(), 18u);
}

TEST_F(IniScrambled, OnlyAWholeTagCountsAndTheStartValueIsASetting) {
    // Ten bytes that begin like the tag are plain text (here a parse error, but no unmasking).
    Loaded("EncrMvIniF", [&](CMervaleIniFile& file) {
        EXPECT_FALSE(file.IsScrambled());
        EXPECT_EQ(std::u16string(file.GetErrorText().chars), u"\"[\" expected");
    });
    IniScrambleSetStart(0x11);
    std::string scrambled = SaveWith(true, 1, "start.ini");
    EXPECT_EQ(uint8_t(scrambled[16]), uint8_t(0xFF ^ 0x11));
    Loaded(scrambled, [&](CMervaleIniFile& file) { EXPECT_EQ(Read(file, u"Section", u"v0"), u"0"); });
    IniScrambleSetStart(-1);
    Loaded(scrambled, [&](CMervaleIniFile& file) { EXPECT_TRUE(Sections(file).empty()); });
}

} // namespace
