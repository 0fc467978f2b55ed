// INI files driven through IMervaleIniFile, as a C++ host calls them.
#include "HostSupport.h"

#include "korvanel/IniFiles.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::u16string IniFileInterfaceHostText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

// A StrW record over a literal, for read-only arguments.
StrW Arg(const char16_t* text) {
    return StrW{int32_t(std::char_traits<char16_t>::length(text)), const_cast<char16_t*>(text)};
}

class HostIniInterface : public HostStartedTest {
protected:
    IMervaleIniFile* Open(bool readOnly) {
        StrW* name = HostStr(path);
        IMervaleIniFile* file = KvInterfaceOf<IMervaleIniFile>(MervaleIniFileOpen(name, readOnly));
        StrWDelete(name);
        return file;
    }
    HostTempFolder temp;
    const std::string path = temp.root + "/host.ini";
};

TEST_F(HostIniInterface, TypedValuesWrittenThroughTheInterfaceReadBackAfterASave) {
    StrW* name = HostStr(path);
    StrW* header = HostStr("Host");
    IMervaleIniFile* file = KvInterfaceOf<IMervaleIniFile>(MervaleIniFileCreate(name, header));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(IniFileInterfaceHostText(file->GetFileName()), std::u16string(path.begin(), path.end()));
    const StrW section = Arg(u"Boat");
    file->WriteString(section, Arg(u"Name"), Arg(u"Zeeslang"));
    file->WriteInteger(section, Arg(u"Crew"), -7);
    file->WriteDouble2(section, Arg(u"Position"), SDouble2{52.5, -4.25});
    const KvGUID id = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    file->WriteGUID(section, Arg(u"Id"), id);
    const double depths[3] = {1.5, 2.25, -3};
    file->WriteDoubleArray(section, Arg(u"Depths"), 3, depths);
    file->WriteBool(Arg(u"Afloat"), Arg(u"Yes"), true);
    int32_t error = -1;
    EXPECT_TRUE(file->Save(&error));
    EXPECT_EQ(error, 0);
    delete file;
    StrWDelete(header);
    StrWDelete(name);

    IMervaleIniFile* read = Open(true);
    ASSERT_NE(read, nullptr);
    StrW* text = StrWCreate(nullptr, 0);
    read->ReadString(section, Arg(u"Name"), *text, Arg(u""));
    EXPECT_EQ(IniFileInterfaceHostText(*text), u"Zeeslang");
    int32_t crew = 0;
    read->ReadInteger(section, Arg(u"Crew"), crew, 0);
    EXPECT_EQ(crew, -7);
    SDouble2 position = {};
    read->ReadDouble2(section, Arg(u"Position"), position, SDouble2{0, 0});
    EXPECT_EQ(position.x, 52.5);
    EXPECT_EQ(position.y, -4.25);
    KvGUID readId = {};
    read->ReadGUID(section, Arg(u"Id"), readId, KvGUID{});
    EXPECT_EQ(std::memcmp(&readId, &id, sizeof id), 0);
    int32_t count = 0;
    double* elements = nullptr;
    read->ReadDoubleArray(section, Arg(u"Depths"), count, elements, 0, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(elements[1], 2.25);
    EXPECT_EQ(elements[2], -3);
    bool afloat = false;
    read->ReadBool(Arg(u"Afloat"), Arg(u"Yes"), afloat, false);
    EXPECT_TRUE(afloat);
    // A missing value gives the default.
    int32_t missing = 0;
    read->ReadInteger(section, Arg(u"Mast"), missing, 42);
    EXPECT_EQ(missing, 42);
    EXPECT_TRUE(read->ValueExists(section, Arg(u"Crew")));
    EXPECT_FALSE(read->SectionExists(Arg(u"Harbour")));
    StrWDelete(text);
    ObjectDelete(reinterpret_cast<KvObject*>(read));
}

TEST_F(HostIniInterface, SectionNamesFillAHostListInNameOrder) {
    IMervaleIniFile* file = Open(false);
    ASSERT_NE(file, nullptr);
    file->WriteInteger(Arg(u"b"), Arg(u"v"), 1);
    file->WriteInteger(Arg(u"Z"), Arg(u"v"), 2);
    file->WriteInteger(Arg(u"a"), Arg(u"v"), 3);
    file->DeleteSection(Arg(u"b"));
    KvStrWList* list = StrWListCreate();
    ASSERT_NE(list, nullptr);
    StrWListAdd(list, u"stale", 5);
    file->ReadSectionNames(*KvStrWListOf(list));
    ASSERT_EQ(StrWListGetCount(list), 2);
    EXPECT_EQ(IniFileInterfaceHostText(*StrWListGetStr(list, 0)), u"Z");
    EXPECT_EQ(IniFileInterfaceHostText(*StrWListGetStr(list, 1)), u"a");
    ObjectDelete(reinterpret_cast<KvObject*>(list));
    delete file;
}

TEST_F(HostIniInterface, ScrambledFlagAndRefusedWritesReachTheHost) {
    IMervaleIniFile* file = Open(false);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsScrambled());
    file->SetScrambled(true);
    EXPECT_TRUE(file->IsScrambled());
    // A value name with "=" would not read back: the engine throws, a C++ host catches.
    EXPECT_ANY_THROW(file->WriteInteger(Arg(u"s"), Arg(u"a=b"), 1));
    delete file;

    IMervaleIniFile* read = Open(true);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsScrambled());
    EXPECT_ANY_THROW(read->WriteInteger(Arg(u"s"), Arg(u"v"), 1));
    delete read;
}

} // namespace
