// INI files: bytes on disk, parsing and its errors, encodings, order, lookups, refusals, saving
// safely and the scrambled form.
#include "kdqfile/MervaleIniFile.h"

#include "kdqfile/IniOrder.h"
#include "kdqfile/IniScramble.h"

#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"
#include "foundation/io/FileStream.h"
#include "support/ChildWithin.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;

// UTF-16 little-endian bytes of an ASCII text.
std::string U16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        // The low byte comes first. The zero behind it is the whole high byte, which holds for
        // ASCII.
        out += c;
        out += '\0';
    }
    return out;
}

// The byte order mark of UTF-16 little-endian, which every saved file starts with.
const std::string kMark = "\xFF\xFE";

// The helpers look at an object in two ways. Sections and Read go through its public lookups,
// while Entries walks the lists themselves and so also shows duplicates and the stored order.
class IniFile : public FileTest {
protected:
    StrW Name(const std::string& leaf = "test.ini") const { return temp.W(leaf); }

    // Loads `bytes` as a file and hands the object to `check`; the object is deleted afterwards.
    template <typename Check>
    void Loaded(const std::string& bytes, Check check, bool readOnly = false) {
        // The file is named in.ini each time. Deleting the object saves it if the check changed
        // it, so tests compare in.ini after Loaded has returned.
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
        // The name is taken up to its first NUL here; tests that care about NUL units use Entries.
        for (int32_t i = 0; i < list.count; ++i)
            names.emplace_back(list.Name(i).chars);
        return names;
    }
    // Every section, name and text in order, NUL units and all.
    using Entry = std::tuple<std::u16string, std::u16string, std::u16string>;
    static std::vector<Entry> Entries(CMervaleIniFile& file) {
        // The length is passed along because a conversion from the pointer alone would stop at a
        // NUL unit.
        auto units = [](const StrW& text) { return std::u16string(text.chars, size_t(text.length)); };
        std::vector<Entry> entries;
        for (int32_t s = 0; s < file.sections.count; ++s) {
            const CIniSection* section = file.sections.Object(s);
            // A section is listed as an entry with an empty value name. No value can look the
            // same, since neither the parser nor WriteString takes an empty name.
            entries.emplace_back(units(section->name), u"", u"");
            for (int32_t v = 0; v < section->values.count; ++v) {
                const CIniValue* value = section->values.Object(v);
                entries.emplace_back(units(section->name), units(value->name), units(value->text));
            }
        }
        return entries;
    }
    static StrW W(const std::u16string& text) { return StrW(text.data(), int32_t(text.size())); }
    static std::u16string Read(CMervaleIniFile& file, const char16_t* section, const char16_t* name) {
        StrW out;
        // The fallback tells a missing value from one that is there but empty.
        file.ReadString(StrW(section), StrW(name), out, StrW(u"<none>"));
        return out.chars;
    }
};

TEST_F(IniFile, NewFileWithHeaderIsSavedByItsDestructorInTheDocumentedBytes) {
    // Nothing calls Save here: deleting the object is what writes the file, and the bytes are
    // compared only afterwards.
    delete MervaleIniFileNew(Name(), StrW(u"Demo"));
    EXPECT_EQ(temp.Read("test.ini"), kMark + U16("[Header]\r\nHeader = Demo\r\n\r\n"));
    delete MervaleIniFileNew(Name("empty.ini"), StrW());
    EXPECT_EQ(temp.Read("empty.ini"), kMark) << "no header, no writes: only the mark";
}

TEST_F(IniFile, OpeningAMissingFileGivesNothingAndWritesNothing) {
    // Loading a missing file still returns an object, empty and with the error set, so callers
    // have to ask GetLoadError instead of testing for null.
    CMervaleIniFile* file = MervaleIniFileLoad(Name("missing.ini"), false);
    EXPECT_TRUE(Sections(*file).empty());
    EXPECT_EQ(file->GetLoadError(), 0x10000);
    // The object was not changed, so deleting it must not create the file.
    delete file;
    EXPECT_FALSE(temp.Exists("missing.ini"));
}

TEST_F(IniFile, SavedOrderIsCodeUnitOrderAndValuesAreTrimmed) {
    // B is 0x42 and a is 0x61, so B stays first; an order that ignored case would swap the two.
    Loaded(kMark + U16("[B]\r\nx=1\r\n[a]\r\ny=2\r\n"), [&](CMervaleIniFile& file) {
        file.SetFileName(Name("out.ini"));
        // Starting from -1 shows that a successful Save sets the error to 0 itself.
        int32_t error = -1;
        ASSERT_TRUE(file.Save(&error));
        EXPECT_EQ(error, 0);
    });
    EXPECT_EQ(temp.Read("out.ini"), kMark + U16("[B]\r\nx = 1\r\n\r\n[a]\r\ny = 2\r\n\r\n"));

    Loaded(kMark + U16("  [ Sect ]  \r\n\r\n   key =  some = text  \r\n"), [&](CMervaleIniFile& file) {
        EXPECT_EQ(Sections(file), std::vector<std::u16string>{u"Sect"});
        // The line is split at its first equals sign, so the second one belongs to the text.
        // Blanks around the name and at both ends of the text are dropped, those inside it stay.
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
    // There are no comment lines in this format: a line that starts with a semicolon is read as a
    // value name, and the equals sign is then missing. In the fourth case the header is never
    // closed, so no section is added.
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
    // Values read before the bad line can still be looked up, although the load counts as failed.
    Loaded(kMark + U16("[S]\r\na=1\r\nbroken\r\n"), [&](CMervaleIniFile& file) {
        EXPECT_EQ(Read(file, u"S", u"a"), u"1");
    });
}

// A FIFO named like the file once blocked the load forever.
TEST_F(IniFile, FifoInPlaceOfTheFileGivesALoadErrorWithoutBlocking) {
    // Opening a FIFO for reading waits until some process opens it for writing, and here none ever
    // does.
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
    // The write marks the object as changed, so its destructor has a reason to save. Doing so
    // would drop section T, which stands behind the bad line and was never read.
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
        // The reader has to stay open until the object is deleted: both the explicit Save and the
        // one in the destructor must meet the locked file. The inner block closes it before the
        // bytes are compared.
        CFileStream reader(Name("in.ini"), kFileOpenRead, &error); // shares reading only
        ASSERT_EQ(error, 0);
        EXPECT_FALSE(file->Save(&error));
        EXPECT_NE(error, 0);
        // The change is still pending after a failed save, so a later attempt would write it.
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
    // In big-endian order the zero high byte comes first. The bytes \xE9 are U+00E9, the same
    // character that the UTF-8 case spells as C3 A9.
    for (char c : std::string("[S]\r\nv=\xE9t\xE9\r\n")) {
        bigEndian += '\0';
        bigEndian += c;
    }
    // The three files hold the same text, so they must also give the same saved bytes. The last
    // one has no mark at all, which is what makes it ANSI.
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
        // The length 6 is needed because the literal contains NULs and would otherwise end after
        // its first byte.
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
    // A count of one shows that the second write replaced the first text and did not add a second
    // k.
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

    // Duplicates that a file holds are kept and saved again in the order the file had them.
    Loaded(kMark + U16("[S]\r\nk=1\r\nk=2\r\n[S]\r\nm=3\r\n"), [&](CMervaleIniFile& loaded) {
        loaded.SetFileName(Name("dup.ini"));
        int32_t error = 0;
        loaded.Save(&error);
    });
    EXPECT_EQ(temp.Read("dup.ini"), kMark + U16("[S]\r\nk = 1\r\nk = 2\r\n\r\n[S]\r\nm = 3\r\n\r\n"));
}

TEST_F(IniFile, TextsThatWouldInjectEntriesOnTheNextLoadAreRefused) {
    CMervaleIniFile* file = MervaleIniFileNew(Name(), StrW());
    struct Case {
        const char16_t* section;
        const char16_t* name;
        const char16_t* text;
    };
    // Line ends in any of the three parts, a closing bracket in a section, an equals sign in a
    // name, a name that starts with a bracket, and blank or empty names would all be read back as
    // something else.
    const Case cases[] = {
        {u"S", u"k", u"1\r\n[Admin]\r\nx=1"}, {u"S", u"k\n[T]", u"1"}, {u"S]\r\n[T", u"k", u"1"},
        {u"S]", u"k", u"1"},                  {u"S", u"a=b", u"1"},    {u"S", u"[T]", u"1"},
        {u"S", u"  ", u"1"},                  {u"", u"k", u"1"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(file->WriteString(StrW(c.section), StrW(c.name), StrW(c.text)), CException);
    }
    // The check comes before any change: even the valid section name S, paired with a bad name or
    // text, leaves no empty section behind.
    EXPECT_TRUE(Sections(*file).empty());
    delete file;
    // The header text given to a new file passes the same check, so the creation itself throws.
    EXPECT_THROW(MervaleIniFileNew(Name("h.ini"), StrW(u"a\r\n[b]")), CException);
}

// Whatever a write accepts reads back the same after a save and a load, with nothing lost behind it;
// the rest is refused and changes nothing. Each refused case below was once taken and then broke the
// next load.
TEST_F(IniFile, WrittenEntriesReadBackExactlyOrAreRefused) {
    struct Case {
        std::u16string section, name, text;
        bool refused;
    };
    // Two rules meet here. Trimming removes blanks alone, so a tab at either end is kept, but the
    // parser skips wider white space before a name, so a name must not hide a bracket behind it or
    // consist of nothing else. The s suffix keeps the units behind a NUL in the literal.
    const Case cases[] = {
        // a NUL ended the next load there, dropping every later section without an error
        {u"S", u"k", u"a\0b"s, true},
        {u"S", u"k\0x"s, u"1", true},
        {u"S\0T"s, u"k", u"1", true},
        // white space before a name is skipped, so a "[" behind it opened a section
        {u"S", u"\t[Admin]\tuser", u"1", true},
        {u"S", u"\u0001[Admin]", u"1", true},
        {u"S", u"\u2028[Admin]", u"1", true},
        // a name of white space only stopped the next load with a parse error
        {u"S", u"\t\t", u"1", true},
        {u"S", u"\u2029", u"1", true},
        // blanks at either end were trimmed away by the load
        {u"S", u" k", u"1", true},
        {u"S", u"k ", u"1", true},
        {u" S", u"k", u"1", true},
        {u"S ", u"k", u"1", true},
        {u"S", u"k", u" 1", true},
        {u"S", u"k", u"1 ", true},
        // what the load keeps is taken
        {u"\tS\t", u"k\t", u"\t1\t", false},
        {u"[S", u"a]b;c", u"[x] = y", false},
        {u"S", u"k\u2028", u"\u2028\u0001", false},
        {u"S", u"k", u"", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The case is given by its index, as the texts hold characters that cannot be printed.
        SCOPED_TRACE("case " + std::to_string(i));
        CMervaleIniFile* file = MervaleIniFileNew(Name("case.ini"), StrW(u"Demo"));
        // Entries on both sides of the case's, the last one behind everything else.
        file->WriteString(StrW(u"S"), StrW(u"\uFFFF"), StrW(u"after"));
        file->WriteString(StrW(u"\uFFFF"), StrW(u"last"), StrW(u"kept"));
        // Taken after the neighbours are in place, so a refused write can be compared with the
        // exact state before it.
        std::vector<Entry> before = Entries(*file);
        bool refused = false;
        try {
            // W passes the length; the conversion used for the neighbours above would cut the text
            // at a NUL and hide what these cases test.
            file->WriteString(W(c.section), W(c.name), W(c.text));
        } catch (CException& e) {
            refused = true;
            EXPECT_EQ(std::u16string(e.GetMessage()), u"Invalid INI name or text");
        }
        EXPECT_EQ(refused, c.refused);
        // The entries are copied before the delete, which saves the file and ends the object.
        std::vector<Entry> written = Entries(*file);
        if (refused) {
            EXPECT_EQ(written, before);
        }
        delete file;
        // Opened read-only, so that the second object cannot rewrite the file it is checking.
        CMervaleIniFile* loaded = MervaleIniFileLoad(Name("case.ini"), true);
        EXPECT_EQ(loaded->GetLoadError(), 0);
        EXPECT_EQ(Entries(*loaded), written);
        delete loaded;
    }
}

// A NUL that another program left in a file ends the parse; behind it, padding of NULs and white
// space is nothing lost, but anything else would be, so that load fails and keeps the file.
TEST_F(IniFile, NulInAForeignFileIsAnErrorUnlessOnlyPaddingFollows) {
    // Two zero bytes are one UTF-16 unit, a single NUL directly behind the 1. The value k still
    // keeps its text, and the x behind the NUL is what turns the load into an error.
    std::string utf16Hidden = kMark + U16("[A]\r\nk=1") + std::string(2, '\0') + U16("x\r\n[B]\r\nm=2\r\n");
    // Eight zero bytes are four NUL units, followed by nothing but a line end.
    std::string utf16Padded = kMark + U16("[A]\r\nk=1\r\n") + std::string(8, '\0') + U16("\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
    };
    const Case cases[] = {
        {"UTF-16, text behind", utf16Hidden, 0x10005},
        {"ANSI, section behind", "[A]\r\nk=1\r\n"s + '\0' + "[B]\r\nm=2\r\n", 0x10005},
        {"UTF-8, text behind", "\xEF\xBB\xBF[A]\r\nk=1\r\n\0\0\0\r\nm=2"s, 0x10005},
        {"UTF-16, padding", utf16Padded, 0},
        {"ANSI, padding", "[A]\r\nk=1\r\n\0\0 \t\0"s, 0},
    };
    for (const Case& c : cases) {
        Loaded(c.bytes, [&](CMervaleIniFile& file) {
            EXPECT_EQ(file.GetLoadError(), c.error) << c.what;
            EXPECT_EQ(std::u16string(file.GetErrorText().chars), c.error ? u"Unexpected NUL character" : u"") << c.what;
            EXPECT_EQ(Sections(file), std::vector<std::u16string>{u"A"}) << c.what;
            EXPECT_EQ(Read(file, u"A", u"k"), u"1") << c.what;
            // The write gives the destructor something to save. With a failed load the file must
            // nevertheless keep its bytes, which is compared below.
            file.WriteString(StrW(u"A"), StrW(u"new"), StrW(u"2"));
        });
        if (c.error) {
            EXPECT_EQ(temp.Read("in.ini"), c.bytes) << c.what << ": a partly read file is not overwritten";
        }
    }
}

// Loading appends in file order and sorts once; the sort must give what inserting one by one in
// name order would, with equal names in file order.
TEST_F(IniFile, LoadedEntriesAreInNameOrderWithEqualNamesInFileOrder) {
    // A fixed seed, so that the file and the expected order are the same on every run.
    std::mt19937 random(5);
    std::vector<Entry> entries; // (section, name, text) in file order
    std::string text;
    for (int s = 0; s < 40; ++s) {
        // 40 headers drawn from 25 names must repeat some of them, so sections with equal names
        // are sure to occur.
        std::string section = "s" + std::to_string(random() % 25);
        text += "[" + section + "]\r\n";
        entries.emplace_back(std::u16string(section.begin(), section.end()), u"", u"");
        for (int v = 0; v < 30; ++v) {
            std::string name = "v" + std::to_string(random() % 40);
            // The text is different for each value, for example 305 for the sixth value of the
            // fourth section (3 x 100 + 5). Two equal names in the wrong order therefore show up.
            std::string value = std::to_string(s * 100 + v);
            text += name + "=" + value + "\r\n";
            entries.emplace_back(std::u16string(section.begin(), section.end()),
                                 std::u16string(name.begin(), name.end()),
                                 std::u16string(value.begin(), value.end()));
        }
    }
    // Sections first by name, stably; the values stay behind the header of the section they came in.
    std::vector<std::vector<Entry>> groups;
    // An entry with an empty value name is a header and starts a new group, so two sections of the
    // same name remain two groups.
    for (const Entry& e : entries) {
        if (std::get<1>(e).empty())
            groups.emplace_back();
        groups.back().push_back(e);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a[0]) < std::get<0>(b[0]); });
    std::vector<Entry> expected;
    for (auto& group : groups) {
        // The header entry in front is left out of the sort. Names compare by code unit, so v10
        // comes before v2.
        std::stable_sort(group.begin() + 1, group.end(),
                         [](const Entry& a, const Entry& b) { return std::get<1>(a) < std::get<1>(b); });
        expected.insert(expected.end(), group.begin(), group.end());
    }
    Loaded(kMark + U16(text), [&](CMervaleIniFile& file) {
        EXPECT_EQ(file.GetLoadError(), 0);
        EXPECT_EQ(Entries(file), expected);
        // With a section name met once, every value is found by the binary searches.
        for (const Entry& e : entries) {
            auto sameSection = [&](const auto& g) { return std::get<0>(g[0]) == std::get<0>(e); };
            // Where a section name repeats, a lookup may land in another section of that name than
            // the one holding the value. Just the names met once are therefore looked up, and the
            // header entries are skipped.
            if (std::count_if(groups.begin(), groups.end(), sameSection) == 1 && !std::get<1>(e).empty()) {
                EXPECT_TRUE(file.ValueExists(W(std::get<0>(e)), W(std::get<1>(e))));
            }
        }
    });
}

// The sort is stable for any order of names: shuffled, falling (turned round first) and runs of
// both, equal names among them; without a spare block from the heap it works in place alike.
TEST_F(IniFile, NameSortIsStableAndNeedsNoHeap) {
    std::mt19937 random(9);
    std::vector<std::vector<int>> orders(3);
    for (int i = 0; i < 300; ++i) {
        orders[0].push_back(int(random() % 100));
        orders[1].push_back(299 - i - i % 3); // falling, with equal neighbours
        // Every seventh number is 50, which gives 43 equal names spread over the whole list. The
        // stretches between them run upwards and downwards in turn.
        orders[2].push_back(i % 7 == 0 ? 50 : (i / 7) % 2 ? 1000 - i : i);
    }
    for (const std::vector<int>& order : orders) {
        for (bool heap : {true, false}) {
            CSortedStrWList<void> list;
            std::vector<std::pair<std::u16string, intptr_t>> expected;
            for (size_t i = 0; i < order.size(); ++i) {
                std::string name = std::to_string(order[i]);
                std::u16string wide(name.begin(), name.end());
                // The qualified call uses the Add of the base list, so the names stay in the order
                // given until IniSortByName runs. The object holds the position plus one, which
                // makes equal names distinguishable and is never null.
                list.CStrWList<void>::Add(wide.data(), int32_t(wide.size()), reinterpret_cast<void*>(i + 1));
                expected.emplace_back(wide, intptr_t(i + 1));
            }
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Set only now, after the list and the expected result are built, so that the failure
            // meets the sort and not the preparation.
            if (!heap)
                MemMgrFailNextAllocations(1);
            IniSortByName(list);
            // Failing is switched off again before the results are collected.
            MemMgrFailNextAllocations(0);
            std::vector<std::pair<std::u16string, intptr_t>> sorted;
            for (int32_t i = 0; i < list.count; ++i)
                sorted.emplace_back(list.Name(i).chars, reinterpret_cast<intptr_t>(list.Object(i)));
            // The pairs include the positions, so equal names that changed places count as a
            // difference.
            EXPECT_EQ(sorted, expected) << (heap ? "merge" : "in place") << ", order " << &order - &orders[0];
        }
    }
}

TEST_F(IniFile, ReadOnlyObjectsRefuseChangesAndNeverWrite) {
    std::string original = kMark + U16("[S]\r\nk=1\r\n");
    Loaded(
        original,
        [&](CMervaleIniFile& file) {
            // The exception is caught by hand because its message is compared too; FAIL leaves the
            // check if no exception came.
            try {
                file.WriteString(StrW(u"S"), StrW(u"k"), StrW(u"2"));
                FAIL() << "a read-only object took a write";
            } catch (CException& e) {
                EXPECT_EQ(std::u16string(e.GetMessage()), u"File is read-only.");
            }
            EXPECT_THROW(file.DeleteSection(StrW(u"S")), CException);
            int32_t error = 0;
            // On a read-only object Save throws. It does not report through its return value and
            // error as it does when the file cannot be written.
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
        // The file holds no text for language 2, so the inexact lookup goes on to the Swedish one.
        file.GetDescription(2, false, text);
        EXPECT_EQ(text, u"Beskrivning");
        // text still holds the Swedish description from the call above; an exact lookup without a
        // result has to empty it.
        file.GetDescription(2, true, text);
        EXPECT_EQ(text.length, 0);
        file.SetDescription(2, StrW(u"Omschrijving"));
        file.GetDescription(2, true, text);
        EXPECT_EQ(text, u"Omschrijving");
        // Setting an empty description removes the value altogether; it does not leave one with an
        // empty text.
        file.SetDescription(2, StrW());
        EXPECT_FALSE(file.ValueExists(StrW(u"Description"), StrW(u"Dutch")));
    });
}

// Compares plain and scrambled files byte by byte. Both come from the same SaveWith call, so the
// flag is the only difference between them.
class IniScrambled : public IniFile {
protected:
    void TearDown() override {
        // The start value outlives a single object, so it goes back to its default here; otherwise
        // a test that failed halfway would pass its own value on to the next one.
        IniScrambleSetStart(-1);
        IniFile::TearDown();
    }
    // Writes a file with one section of `values` values, plain or scrambled, and returns its bytes.
    std::string SaveWith(bool scramble, int values, const std::string& leaf) {
        CMervaleIniFile* file = MervaleIniFileNew(Name(leaf), StrW());
        for (int i = 0; i < values; ++i)
            file->WriteInteger(StrW(u"Section"), IntToStrW(i), i * 7);
        // The flag takes effect when the delete saves the file, so it can be set after the values
        // are written.
        file->SetScrambled(scramble);
        delete file;
        return temp.Read(leaf);
    }
    static StrW IntToStrW(int i) {
        // The names are v0, v1 and so on; v39 holds 39 x 7, the 273 read back below.
        std::u16string s = u"v";
        for (char c : std::to_string(i))
            s += char16_t(c);
        return StrW(s.c_str());
    }
};

TEST_F(IniScrambled, RoundTripsAndDiffersFromPlainOnlyByTheTagAndMask) {
    std::string plain = SaveWith(false, 40, "plain.ini");
    std::string scrambled = SaveWith(true, 40, "scrambled.ini");
    // More than 300 bytes also make sure that index 256, used below, exists.
    ASSERT_GT(plain.size(), 300u) << "the counter must wrap";
    ASSERT_EQ(scrambled.size(), plain.size() + 16);
    EXPECT_EQ(scrambled.substr(0, 16), "EncrMvIniFile1.0");
    std::string unmasked = scrambled.substr(16);
    // The mask is an exclusive or, so applying it a second time takes it off. It starts behind the
    // 16 bytes of the tag and covers the byte order mark as well.
    IniScrambleBytes(reinterpret_cast<uint8_t*>(unmasked.data()), unmasked.size());
    EXPECT_EQ(unmasked, plain);
    // The exclusive or of a scrambled and a plain byte is the mask at that place. It is the same
    // at 0 and at 256, so the counter is a single byte.
    EXPECT_EQ(uint8_t(scrambled[16 + 256] ^ plain[256]), uint8_t(scrambled[16] ^ plain[0])) << "counter wraps";
    EXPECT_EQ(uint8_t(scrambled[16] ^ plain[0]), kIniScrambleDefaultStart);

    CMervaleIniFile* loaded = MervaleIniFileLoad(Name("scrambled.ini"), false);
    EXPECT_TRUE(loaded->IsScrambled());
    int32_t value = 0;
    loaded->ReadInteger(StrW(u"Section"), StrW(u"v39"), value, -1);
    EXPECT_EQ(value, 273);
    // The flag read from the file is kept for saving. Clearing it and saving must give the plain
    // file exactly, tag gone.
    loaded->SetScrambled(false);
    int32_t error = 0;
    ASSERT_TRUE(loaded->Save(&error));
    delete loaded;
    EXPECT_EQ(temp.Read("scrambled.ini"), plain);
}

TEST_F(IniScrambled, EmptyFileIsTheTagAndTheMaskedMark) {
    // 16 bytes of tag and 2 of masked mark; the same object saved plain would be the mark alone.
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
    // The first masked byte is the 0xFF of the mark, so it becomes 0xFF ^ 0x11 = 0xEE.
    EXPECT_EQ(uint8_t(scrambled[16]), uint8_t(0xFF ^ 0x11));
    Loaded(scrambled, [&](CMervaleIniFile& file) { EXPECT_EQ(Read(file, u"Section", u"v0"), u"0"); });
    // The start value is not stored in the file. The bytes that loaded a moment ago give no
    // sections once the default is back, so writer and reader have to agree on the setting.
    IniScrambleSetStart(-1);
    Loaded(scrambled, [&](CMervaleIniFile& file) { EXPECT_TRUE(Sections(file).empty()); });
}

} // namespace
