// Structured data files written and read through IKDQFileWriter and IKDQFileReader, as a C++ host
// calls them, in each of the three variants.
#include "HostSupport.h"

#include "korvanel/KDQFile.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Records are packed: the members one after the other, without padding.
#pragma pack(push, 1)
struct Leg {
    double bearing;
    int32_t minutes;
};
#pragma pack(pop)
static_assert(sizeof(Leg) == 12);
const SKDQStructMember kLegMembers[] = {{u"bearing", kKDQDouble}, {u"minutes", kKDQInt32}, {nullptr, kKDQStructDefEnd}};

std::u16string KDQFileInterfaceHostText(const StrW* s) {
    return std::u16string(s->chars, size_t(s->length));
}

StrW KDQFileInterfaceHostArg(const char16_t* text) {
    return StrW{int32_t(std::char_traits<char16_t>::length(text)), const_cast<char16_t*>(text)};
}

class HostKDQInterface : public HostStartedTest, public testing::WithParamInterface<int32_t> {
protected:
    HostTempFolder temp;
    StrW* path = nullptr;
    const char key[16] = {'h', 'o', 's', 't', '-', 'k', 'e', 'y', '-', '1', '2', '3', '4', '5', '6', '7'};

    void SetUp() override {
        HostStartedTest::SetUp();
        path = HostStr(temp.root + "/boat.kdq");
    }
    void TearDown() override {
        StrWDelete(path);
        HostStartedTest::TearDown();
    }
    const void* Key() const { return GetParam() == 1 ? key : nullptr; }
    int32_t KeyLength() const { return GetParam() == 1 ? int32_t(sizeof key) : 0; }
};

TEST_P(HostKDQInterface, WhatTheWriterWroteTheReaderReadsBack) {
    int boat = 0, sail = 0; // the host's objects: their addresses identify them in the file
    int32_t e = -1;
    IKDQFileWriter* w =
        KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(path, GetParam(), Key(), KeyLength(), &e));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(e, 0);
    const StrW boatClass = KDQFileInterfaceHostArg(u"CBoat"), sailClass = KDQFileInterfaceHostArg(u"CSail"),
               name = KDQFileInterfaceHostArg(u"Zeeslang");
    const SDouble3 origin = {1.5, -2, 1e300};
    const float depths[3] = {0.5f, -1, 3.25f};
    const Leg legs[2] = {{45.5, 30}, {-90, 12}};
    const KvGUID id = {0xdeadbeef, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_TRUE(w->WriteObjectBegin(&boat, &boatClass, &e));
    EXPECT_TRUE(w->WriteStr(u"Name", &name, &e));
    EXPECT_TRUE(w->WriteInt32(u"Crew", -4, &e));
    EXPECT_TRUE(w->WriteDouble3(u"Origin", &origin, &e));
    EXPECT_TRUE(w->WriteGUID(u"Id", &id, &e));
    EXPECT_TRUE(w->WriteFloatArray(u"Depths", 3, depths, &e));
    EXPECT_TRUE(w->WriteStructDef(u"Leg", kLegMembers, &e));
    EXPECT_TRUE(w->WriteStructArray(u"Legs", kLegMembers, 2, legs, &e));
    ASSERT_TRUE(w->WriteObjectBegin(&sail, &sailClass, &e));
    EXPECT_TRUE(w->WriteObjRef(u"Owner", &boat, &e));
    EXPECT_TRUE(w->WriteObjectEnd(&e));
    EXPECT_TRUE(w->WriteObjectEnd(&e));
    EXPECT_TRUE(w->Finish(&e)) << KDQFileInterfaceHostText(w->GetErrorText()).size();
    EXPECT_EQ(e, 0);
    delete w;

    IKDQFileReader* r =
        KvInterfaceOf<IKDQFileReader>(KDQFileReaderCreate(path, false, Key(), KeyLength(), &e));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(r->GetMode(), GetParam());
    int readBoat = 0, readSail = 0;
    ASSERT_TRUE(r->ReadObjectBegin(u"CBoat", &e) && r->RegisterObject(&readBoat, &e));
    StrW* text = StrWCreate(nullptr, 0);
    EXPECT_TRUE(r->ReadStr(u"Name", text, &e));
    EXPECT_EQ(KDQFileInterfaceHostText(text), u"Zeeslang");
    int32_t crew = 0;
    EXPECT_TRUE(r->ReadInt32(u"Crew", &crew, &e));
    EXPECT_EQ(crew, -4);
    SDouble3 readOrigin = {};
    EXPECT_TRUE(r->ReadDouble3(u"Origin", &readOrigin, &e));
    EXPECT_EQ(std::memcmp(&readOrigin, &origin, sizeof origin), 0);
    KvGUID readId = {};
    EXPECT_TRUE(r->ReadGUID(u"Id", &readId, &e));
    EXPECT_EQ(std::memcmp(&readId, &id, sizeof id), 0);
    int32_t count = 0;
    float* readDepths = nullptr;
    ASSERT_TRUE(r->ReadFloatArray(u"Depths", &count, &readDepths, &e));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(readDepths, depths, sizeof depths), 0);
    ASSERT_TRUE(r->ReadStructDef(u"Leg", kLegMembers, &e));
    void* records = nullptr;
    ASSERT_TRUE(r->ReadStructArray(u"Legs", kLegMembers, &count, &records, &e));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(records, legs, sizeof legs), 0);
    ASSERT_TRUE(r->ReadObjectClass(text, &e));
    EXPECT_EQ(KDQFileInterfaceHostText(text), u"CSail");
    ASSERT_TRUE(r->RegisterObject(&readSail, &e));
    void* owner = nullptr;
    EXPECT_TRUE(r->ReadObjRef(u"Owner", &owner, &e));
    EXPECT_EQ(owner, &readBoat);
    EXPECT_TRUE(r->ReadObjectEnd(&e));
    EXPECT_TRUE(r->ReadObjectEnd(&e));
    StrWDelete(text);
    ObjectDelete(reinterpret_cast<KvObject*>(r));
}

TEST_P(HostKDQInterface, AReadUnderTheWrongNameFailsWithItsMessage) {
    int32_t e = -1;
    IKDQFileWriter* w =
        KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(path, GetParam(), Key(), KeyLength(), &e));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->WriteUInt16(u"Mast", 7, &e));
    delete w; // finishes the file

    IKDQFileReader* r =
        KvInterfaceOf<IKDQFileReader>(KDQFileReaderCreate(path, false, Key(), KeyLength(), &e));
    ASSERT_NE(r, nullptr);
    uint16_t value = 0;
    EXPECT_FALSE(r->ReadUInt16(u"Keel", &value, &e));
    EXPECT_EQ(e, 60);
    EXPECT_GT(r->GetErrorText()->length, 0);
    EXPECT_EQ(r->ClassTypeMismatch(), 60);
    EXPECT_TRUE(KDQFileInterfaceHostText(r->GetErrorText()).ends_with(u"Class type mismatch."));
    delete r;
}

INSTANTIATE_TEST_SUITE_P(Variants, HostKDQInterface, testing::Values(0, 1, 2));

} // namespace
