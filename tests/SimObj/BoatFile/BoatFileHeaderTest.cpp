// The boat file header: written and read back byte for byte, the race-class numbering both ways, the
// values that are refused or kept, other kinds and versions, and the built-in test boat.
#include "SimObj/BoatFile/BoatFileHeader.h"

#include "kdqfile/KDQFileWriter.h"
#include "korvanel/SimObj.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The header's values as they stand in a file, in file numbering; written key by key so that a test
// can put what the header class would never write.
struct RawHeader {
    // Spelled out instead of using kBoatFileKind: the round-trip test compares a file with this
    // text to one written with the constant, so a change to the constant shows up there.
    const char16_t* kind = u"Mervale KDQ Ship";
    uint32_t fileVersion = kBoatFileVersion;
    // The bytes run from 1 to 16 without a repeat, so any swapped or shifted byte gives a
    // different GUID.
    KvGUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    uint32_t boatVersion = 0x02000001;
    // Differs from the 1 that an empty header starts with, so a ship type that was never read
    // cannot pass for one that was.
    int32_t shipType = 2;
    std::vector<const char16_t*> names = {u"Sloep", u"Ketch"};
    // The second description is empty, so the tests cover an empty text inside an array.
    std::vector<const char16_t*> descriptions = {u"Eerste", u""};
    int32_t raceClass = 4;
    // Would be -2 as a signed number, so it catches a reader or writer that treats the ID as
    // signed.
    uint32_t productID = 0xFFFFFFFE;
    // Kept apart from the length of masses, so a test can announce more masses than the file
    // holds.
    int32_t crewCount = 2;
    std::vector<float> masses = {72.5f, 90.25f};
};

// WriteRaw makes a file without the header class, WriteHeader makes one through it, and Load reads
// either back. Comparing the files of the two writers is how the tests find a key that the class
// loses, reorders or changes.
class BoatFileHeaderTest : public StartedLibrary {
protected:
    StrW Path(const std::string& name) const { return folder.W(name); }

    static void AddAll(CStrWList<void>& list, const std::vector<const char16_t*>& texts) {
        for (const char16_t* text : texts)
            list.Add(StrW(text), nullptr);
    }

    // mode 0 binary, 2 text.
    void WriteRaw(const std::string& name, const RawHeader& raw, int32_t mode = 0) {
        const StrW path = Path(name);
        int32_t error = 0;
        CKDQFileWriter writer(&path, mode, nullptr, 0, &error);
        // A failed ASSERT leaves only this helper, not the test that called it. The test then runs
        // on and normally fails at its own load.
        ASSERT_EQ(error, 0);
        const StrW kind(raw.kind);
        CStrWList<void> names, descriptions;
        AddAll(names, raw.names);
        AddAll(descriptions, raw.descriptions);
        // The order of the calls is the key order of the file and has to match what
        // SimBoatWriteHeader produces, since the tests compare whole files. The chain stops at the
        // first write that fails.
        ASSERT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error) &&
                    writer.WriteVersion(u"FileVersion", raw.fileVersion, &error) &&
                    writer.WriteGUID(u"GUID", &raw.guid, &error) &&
                    writer.WriteVersion(u"BoatVersion", raw.boatVersion, &error) &&
                    writer.WriteInt32(u"ShipType", raw.shipType, &error) &&
                    writer.WriteStrArray(u"Names", &names, &error) &&
                    writer.WriteStrArray(u"Descriptions", &descriptions, &error) &&
                    writer.WriteInt32(u"RaceClass", raw.raceClass, &error) &&
                    writer.WriteUInt32(u"ProductID", raw.productID, &error) &&
                    writer.WriteInt16(u"CrewCount", raw.crewCount, &error));
        // Every mass goes under the same key, one after the other. Only the CrewCount written
        // before tells a reader how many to expect.
        for (float mass : raw.masses)
            ASSERT_TRUE(writer.WriteFloat(u"MassCrewMember", mass, &error));
        ASSERT_TRUE(writer.Finish(&error)) << error;
    }

    // Kind and version are written here, and SimBoatWriteHeader adds the rest from the GUID on.
    // The version is the constant, whatever header.FileVersion holds.
    void WriteHeader(const std::string& name, CBoatFileHeader& header) {
        const StrW path = Path(name);
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        ASSERT_EQ(error, 0);
        const StrW kind(kBoatFileKind);
        ASSERT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error));
        ASSERT_TRUE(writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error));
        SimBoatWriteHeader(&writer, &header, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(writer.Finish(&error));
    }

    int32_t Load(const std::string& name, CBoatFileHeader& header, bool refuseText = true) {
        // Starts at -1 so that a load that never sets the code cannot be taken for a success.
        int32_t error = -1;
        SimBoatLoadFileHeader(Path(name), refuseText, &header, &error);
        return error;
    }

    TempFolder folder;
};

// The path is raw file a, header, file b, second header, file c. Equal a and b show that the class
// keeps every value and the key order; equal b and c show that a second pass changes nothing.
TEST_F(BoatFileHeaderTest, AFileReadsIntoEveryFieldAndWritesBackTheSameBytes) {
    WriteRaw("a.mvshp", RawHeader{});
    CBoatFileHeader header;
    ASSERT_EQ(Load("a.mvshp", header), 0);
    EXPECT_EQ(header.guid.data1, 0x01020304u);
    EXPECT_EQ(header.guid.data4[7], 16);
    EXPECT_EQ(header.FileVersion, kBoatFileVersion);
    EXPECT_EQ(header.BoatVersion, 0x02000001u);
    EXPECT_EQ(header.ShipType, 2);
    ASSERT_EQ(header.GetNameCount(), 2);
    EXPECT_TRUE(header.GetName(1)->EqualsChars(u"Ketch"));
    // With two names, 2 is the first index past the end and -1 lies before the start; both have to
    // answer null.
    EXPECT_EQ(header.GetName(2), nullptr);
    EXPECT_EQ(header.GetName(-1), nullptr);
    ASSERT_EQ(header.GetDescriptions()->count, 2);
    EXPECT_EQ(header.GetDescriptions()->items[1].name->length, 0);
    EXPECT_EQ(header.RaceClass, 4);
    EXPECT_EQ(header.ProductID, 0xFFFFFFFEu);
    ASSERT_EQ(header.crewMasses.count, 2);
    EXPECT_EQ(header.crewMasses[1], 90.25f);

    WriteHeader("b.mvshp", header);
    CBoatFileHeader again;
    ASSERT_EQ(Load("b.mvshp", again), 0);
    WriteHeader("c.mvshp", again);
    EXPECT_EQ(folder.Read("a.mvshp"), folder.Read("b.mvshp"));
    EXPECT_EQ(folder.Read("b.mvshp"), folder.Read("c.mvshp"));
}

TEST_F(BoatFileHeaderTest, RaceClassesTenToThirteenAreRenumberedBothWaysAndOthersOutsideBecomeZero) {
    // Index is the number in the file, value the number in memory: 10 becomes 13, while 11, 12 and
    // 13 each move down by one. Entry 16 stands for a number outside the range and gives 0.
    const int32_t memory[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 10, 11, 12, 14, 15, 0};
    for (int32_t file = 0; file <= 16; ++file) {
        EXPECT_EQ(BoatRaceClassFromFile(file), memory[file]) << file;
        // The way back, for example file 10, memory 13, file 10 again. At both ends of the loop
        // the memory number is 0, which is written as 0.
        EXPECT_EQ(BoatRaceClassToFile(memory[file]), file >= 1 && file <= 15 ? file : 0) << file;
    }
    EXPECT_EQ(BoatRaceClassFromFile(-1), 0);
    // Through the files: 10 reads as 13 and is written as 10 again.
    RawHeader raw;
    raw.raceClass = 10;
    WriteRaw("ten.mvshp", raw);
    CBoatFileHeader header;
    ASSERT_EQ(Load("ten.mvshp", header), 0);
    EXPECT_EQ(header.RaceClass, 13);
    WriteHeader("ten-again.mvshp", header);
    EXPECT_EQ(folder.Read("ten.mvshp"), folder.Read("ten-again.mvshp"));
    for (int32_t outside : {0, 16}) {
        raw.raceClass = outside;
        WriteRaw("out.mvshp", raw);
        CBoatFileHeader h;
        // Preset to a valid class, so the 0 expected below must come from the load and cannot be a
        // value left untouched.
        h.RaceClass = 7;
        ASSERT_EQ(Load("out.mvshp", h), 0);
        EXPECT_EQ(h.RaceClass, 0) << outside;
    }
}

// An unknown type is no error: the load succeeds and the fresh header keeps its initial 1.
TEST_F(BoatFileHeaderTest, ShipTypesOtherThanOneAndTwoKeepTheField) {
    for (int32_t shipType : {3, 0, -1}) {
        RawHeader raw;
        raw.shipType = shipType;
        WriteRaw("s.mvshp", raw);
        CBoatFileHeader header;
        ASSERT_EQ(Load("s.mvshp", header), 0);
        EXPECT_EQ(header.ShipType, 1) << shipType;
    }
}

TEST_F(BoatFileHeaderTest, TheCrewCountSaysHowManyMassesFollowAndMassesAreAppended) {
    struct Case {
        int32_t count;
        std::vector<float> masses;
        // Counts the mass that is already in the header before the load: with two masses in the
        // file 1 + 2 = 3, and with a count of 0 or -3 just the 1.
        int32_t expected;
    } cases[] = {{0, {}, 1}, {-3, {}, 1}, {2, {60.0f, 61.0f}, 3}};
    for (const Case& c : cases) {
        RawHeader raw;
        raw.crewCount = c.count;
        raw.masses = c.masses;
        WriteRaw("crew.mvshp", raw);
        CBoatFileHeader header;
        header.crewMasses.Add(1.0f);
        ASSERT_EQ(Load("crew.mvshp", header), 0) << c.count;
        ASSERT_EQ(header.crewMasses.count, c.expected) << c.count;
        EXPECT_EQ(header.crewMasses[c.expected - 1], c.masses.empty() ? 1.0f : c.masses.back());
    }
}

// A crew of 32768 was written as "CrewCount" -32768 and read back as no crew at all.
TEST_F(BoatFileHeaderTest, ACrewBeyondSixteenBitsIsRefusedBeforeAnythingIsWritten) {
    // The largest 16-bit signed number and the one after it, so both sides of the limit are tried.
    for (int32_t crew : {32767, 32768}) {
        SCOPED_TRACE(crew);
        CBoatFileHeader header;
        for (int32_t i = 0; i < crew; ++i)
            header.crewMasses.Add(70.0f);
        const StrW path = Path("crew.mvshp");
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        ASSERT_EQ(error, 0);
        const StrW kind(kBoatFileKind);
        ASSERT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error) &&
                    writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error));
        SimBoatWriteHeader(&writer, &header, &error);
        if (crew > 32767) {
            EXPECT_EQ(error, 0x3d);
            // The refused writer is dropped without Finish; there is no complete file to read
            // back.
            continue;
        }
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(writer.Finish(&error));
        CBoatFileHeader again;
        ASSERT_EQ(Load("crew.mvshp", again), 0);
        EXPECT_EQ(again.crewMasses.count, crew);
    }
}

// Masses enter the header as they are read, while the other fields are set only once the whole
// header has been read. Here two masses arrive, the third is absent, and everything except those
// two still has its initial value.
TEST_F(BoatFileHeaderTest, AFailedReadKeepsTheOtherFieldsButTheMassesReadBeforeIt) {
    RawHeader raw;
    raw.crewCount = 3; // one mass short
    WriteRaw("short.mvshp", raw);
    CBoatFileHeader header;
    EXPECT_NE(Load("short.mvshp", header), 0);
    EXPECT_EQ(header.crewMasses.count, 2);
    EXPECT_EQ(header.GetNameCount(), 0);
    EXPECT_TRUE(GUIDEquals(header.guid, kGUIDNull));
    EXPECT_EQ(header.FileVersion, 0u);
    EXPECT_EQ(header.ShipType, 1);
}

// Each case departs from a good file in one respect. The kind is compared with regard to case,
// older and newer versions have codes of their own, and a refused header receives neither names
// nor masses.
TEST_F(BoatFileHeaderTest, OtherKindsVersionsAndTheRefusedTextFormLeaveTheHeaderEmpty) {
    struct Case {
        const char* file;
        int32_t mode;
        const char16_t* kind;
        uint32_t version;
        bool refuseText;
        int32_t error;
    } cases[] = {
        {"phys.mvshp", 0, u"Mervale KDQ PhyB", kBoatFileVersion, true, 0x10020},
        {"lower.mvshp", 0, u"mervale KDQ Ship", kBoatFileVersion, true, 0x10020},
        {"old.mvshp", 0, u"Mervale KDQ Ship", 0x01000005, true, 0x10021},
        {"new.mvshp", 0, u"Mervale KDQ Ship", 0x01000007, true, 0x10022},
        {"text.mvshp", 2, u"Mervale KDQ Ship", kBoatFileVersion, true, 0x1001F},
    };
    for (const Case& c : cases) {
        RawHeader raw;
        raw.kind = c.kind;
        raw.fileVersion = c.version;
        WriteRaw(c.file, raw, c.mode);
        CBoatFileHeader header;
        EXPECT_EQ(Load(c.file, header, c.refuseText), c.error) << c.file;
        EXPECT_EQ(header.GetNameCount(), 0) << c.file;
        EXPECT_EQ(header.crewMasses.count, 0) << c.file;
    }
    CBoatFileHeader text;
    // Reads the text file that the last case above left in the folder, now with text allowed, so
    // this has to stay behind the loop.
    EXPECT_EQ(Load("text.mvshp", text, false), 0);
    EXPECT_EQ(text.GetNameCount(), 2);
    CBoatFileHeader missing;
    EXPECT_NE(Load("missing.mvshp", missing), 0);
}

// The two lists are treated differently: the old name gives way to the test boat's single one,
// while the description that was there stays.
TEST_F(BoatFileHeaderTest, TheTestBoatIsFilledWithoutAFileAndKeepsItsDescriptions) {
    CBoatFileHeader header;
    header.Names.Add(StrW(u"Old"), nullptr);
    header.Descriptions.Add(StrW(u"kept"), nullptr);
    header.FillTestBoat();
    ASSERT_EQ(header.GetNameCount(), 1);
    EXPECT_TRUE(header.GetName(0)->EqualsChars(u"Test Boat"));
    EXPECT_EQ(header.GetDescriptions()->count, 1);
    EXPECT_TRUE(GUIDToStr(header.guid).EqualsChars(u"{B305E823-25FA-4902-AA7F-8766315EE75E}"));
    ASSERT_EQ(header.crewMasses.count, 2);
    EXPECT_EQ(header.crewMasses[0], 70.0f);
    EXPECT_EQ(header.crewMasses[1], 80.0f);
    EXPECT_EQ(header.ProductID, 29u);
    EXPECT_EQ(header.FileVersion, 0x01000000u);
    EXPECT_EQ(header.BoatVersion, 0x01000000u);
    EXPECT_EQ(header.RaceClass, 0);
    EXPECT_EQ(header.ShipType, 1);
}

TEST_F(BoatFileHeaderTest, TheExportsMakeAnEmptyHeaderAndAnswerNullArgumentsWithAnError) {
    // Create returns a handle that the load function takes; the fields are read through the
    // interface obtained from that handle. Both refer to the same header, so a load through the
    // handle shows in the interface.
    KvBoatFileHeader* handle = SimBoatFileHeaderCreate();
    ASSERT_NE(handle, nullptr);
    IBoatFileHeader* header = KvInterfaceOf<IBoatFileHeader>(handle);
    EXPECT_EQ(header->GetShipType(), 1);
    EXPECT_EQ(header->GetNameCount(), 0);
    WriteRaw("e.mvshp", RawHeader{});
    const StrW path = Path("e.mvshp");
    int32_t error = -1;
    SimBoatLoadFileHeader(&path, true, handle, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(header->GetProductID(), 0xFFFFFFFEu);
    SimBoatLoadFileHeader(nullptr, true, handle, &error);
    EXPECT_EQ(error, 0xC);
    SimBoatLoadFileHeader(&path, true, nullptr, &error);
    EXPECT_EQ(error, 0xC);
    // With nowhere to put a code there is nothing to compare; the check is that the call returns.
    SimBoatLoadFileHeader(&path, true, handle, nullptr);
    // The caller owns the created header and releases it through the interface; the handle must
    // not be used after this.
    delete header;
}

} // namespace
