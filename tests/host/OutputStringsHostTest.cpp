// Texts the library writes go into records from StrWCreate; a record the host built over its own
// characters is refused and left as it was, where writing into it would free the host's buffer.
#include "HostSupport.h"

#include "korvanel/IniFiles.hpp"
#include "korvanel/KDQFile.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test hands a text-writing call a StrW built over the fixture's own array, then
// ExpectUntouched compares pointer, length and characters with their starting values. It also
// makes a call that writes into a record from StrWCreate and succeeds, so the refusal is tied to
// the record and not to the library's state. The structured file and the INI file are both written
// first, so the text the library would have copied does exist.
std::u16string OutputStringsHostText(const StrW* s) {
    return std::u16string(s->chars, size_t(s->length));
}

class HostOutputStrings : public HostStartedTest {
protected:
    // Four characters and the terminator fill the five elements; the record's length counts the
    // four only.
    char16_t own[5] = u"mine";
    StrW hostMade{4, own};

    void ExpectUntouched() {
        // The pointer is compared as well as the text, since a replaced buffer holding the same
        // characters would pass a text check alone.
        EXPECT_EQ(hostMade.chars, own);
        EXPECT_EQ(hostMade.length, 4);
        EXPECT_EQ(std::u16string(own), u"mine");
    }
};

TEST_F(HostOutputStrings, ExportsLeaveAHostMadeRecordAlone) {
    _DayToStr(&hostMade, 1);
    ExpectUntouched();
    int32_t error = 0;
    StrW* path = HostStr("/nonexistent-korvanel/file.txt");
    // The file does not exist either, yet the expected code is 0xc, the one ReadStr gives below
    // for this same record, so the refused record is what gets reported.
    FileReadText(path, &hostMade, 65001, &error);
    StrWDelete(path);
    EXPECT_EQ(error, 0xc);
    ExpectUntouched();

    StrW* made = StrWCreate(nullptr, 0);
    _DayToStr(made, 1);
    EXPECT_GT(made->length, 0);
    StrWDelete(made);
}

TEST_F(HostOutputStrings, StructuredFileReaderRefusesAHostMadeRecord) {
    HostTempFolder temp;
    StrW* path = HostStr(temp.root + "/a.kdq");
    int32_t e = -1;
    IKDQFileWriter* w = KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(path, 0, nullptr, 0, &e));
    ASSERT_NE(w, nullptr);
    int object = 0;
    StrW* className = HostStr("CBoat");
    StrW* name = HostStr("Zeeslang");
    ASSERT_TRUE(w->WriteObjectBegin(&object, className, &e));
    EXPECT_TRUE(w->WriteStr(u"Name", name, &e));
    // A null text fails with 0xc but leaves the writer usable: ending the object and finishing
    // still succeed, and the reader finds Name.
    EXPECT_FALSE(w->WriteStr(u"Other", nullptr, &e));
    EXPECT_EQ(e, 0xc);
    EXPECT_TRUE(w->WriteObjectEnd(&e));
    EXPECT_TRUE(w->Finish(&e));
    ObjectDelete(reinterpret_cast<KvObject*>(w));

    IKDQFileReader* r = KvInterfaceOf<IKDQFileReader>(KDQFileReaderCreate(path, false, nullptr, 0, &e));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->ReadObjectBegin(u"CBoat", &e));
    EXPECT_FALSE(r->ReadStr(u"Name", &hostMade, &e));
    EXPECT_EQ(e, 0xc);
    ExpectUntouched();
    StrW* text = StrWCreate(nullptr, 0);
    EXPECT_TRUE(r->ReadStr(u"Name", text, &e)) << "the refused read consumed nothing";
    EXPECT_EQ(OutputStringsHostText(text), u"Zeeslang");
    ObjectDelete(reinterpret_cast<KvObject*>(r));
    for (StrW* s : {path, className, name, text})
        StrWDelete(s);
}

TEST_F(HostOutputStrings, IniFileReadStringLeavesAHostMadeRecordAlone) {
    HostTempFolder temp;
    StrW* path = HostStr(temp.root + "/a.ini");
    IMervaleIniFile* ini = KvInterfaceOf<IMervaleIniFile>(MervaleIniFileCreate(path, nullptr));
    ASSERT_NE(ini, nullptr);
    StrW* section = HostStr("Boat");
    StrW* key = HostStr("Name");
    StrW* value = HostStr("Zeeslang");
    ini->WriteString(*section, *key, *value);
    ini->ReadString(*section, *key, hostMade, *value);
    ExpectUntouched();
    StrW* text = StrWCreate(nullptr, 0);
    // The default passed here is the key's own text, so Zeeslang can only come from the stored
    // entry and not from the fallback.
    ini->ReadString(*section, *key, *text, *key);
    EXPECT_EQ(OutputStringsHostText(text), u"Zeeslang");
    ObjectDelete(reinterpret_cast<KvObject*>(ini));
    for (StrW* s : {path, section, key, value, text})
        StrWDelete(s);
}

} // namespace
