// Reading and writing the header block of a boat file, and the built-in test boat.
#include "SimObj/BoatFile/BoatFileHeader.h"

#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.hpp"

#include <cstdint>

// Moves a boat's identity block between a KDQ file and a CBoatFileHeader. Loading starts in
// SimBoatLoadFileHeader, which opens the file, checks kind and version, and only then lets
// SimBoatReadHeader take the keys in the order SimBoatWriteHeader puts them. Race classes are
// renumbered at this border, so the object holds the in-memory number and the file its own. A
// failed step ends the read or write, and the caller learns of it through the error value.
const char16_t kBoatFileKind[] = u"Mervale KDQ Ship";

namespace {

// File race classes 10 to 13 hold memory classes 13, 10, 11 and 12.
constexpr int32_t kRaceClassFileToMemory[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 10, 11, 12, 14, 15};

} // namespace

// An index outside 0 to count - 1 gives null, so callers have to test the result before using it.
const StrW* CBoatFileHeader::GetName(int32_t index) {
    return index >= 0 && index < Names.count ? Names.items[index].name : nullptr;
}

void CBoatFileHeader::FillTestBoat() {
    crewMasses.Add(70.0f);
    crewMasses.Add(80.0f);
    FileVersion = 0x01000000;
    BoatVersion = 0x01000000;
    guid = kTestBoatGUID;
    Names.SetCount(0);
    Names.Add(StrW(u"Test Boat"), nullptr);
    RaceClass = 0;
    ShipType = 1;
    ProductID = 29;
}

// The range test comes before the table access, so a bad file value cannot index outside the 16
// entries. File value 10 gives 13, 11 gives 10, and 16 gives 0.
int32_t BoatRaceClassFromFile(int32_t fileValue) {
    return fileValue >= 1 && fileValue <= 15 ? kRaceClassFileToMemory[fileValue] : 0;
}

// Searches the same table backwards, so both directions stay in step when it changes. The entries
// are all different, so at most one matches: memory 13 is found at file value 10. Zero and unknown
// numbers fall through to 0.
int32_t BoatRaceClassToFile(int32_t memoryValue) {
    for (int32_t file = 1; file <= 15; ++file)
        if (kRaceClassFileToMemory[file] == memoryValue)
            return file;
    return 0;
}

void SimBoatReadHeader(IKDQFileReader* reader, CBoatFileHeader* header, int32_t* error) {
    *error = 0;
    GUID guid;
    uint32_t boatVersion, product;
    int32_t shipType, raceClass;
    int16_t crewCount;
    CStrWList<void> names, descriptions;
    if (!reader->ReadGUID(u"GUID", &guid, error) || !reader->ReadVersion(u"BoatVersion", &boatVersion, error) ||
        !reader->ReadInt32(u"ShipType", &shipType, error) || !reader->ReadStrArray(u"Names", &names, error) ||
        !reader->ReadStrArray(u"Descriptions", &descriptions, error) ||
        !reader->ReadInt32(u"RaceClass", &raceClass, error) || !reader->ReadUInt32(u"ProductID", &product, error) ||
        !reader->ReadInt16(u"CrewCount", &crewCount, error))
        return;
    // A count of zero or less reads no masses, and the header is still filled in below.
    for (int32_t i = 0; i < crewCount; ++i) {
        float mass;
        if (!reader->ReadFloat(u"MassCrewMember", &mass, error))
            return;
        header->crewMasses.Add(mass);
    }
    header->guid = guid;
    header->FileVersion = kBoatFileVersion;
    header->Descriptions.SetCount(0);
    header->Descriptions.AddList(descriptions);
    header->Names.SetCount(0);
    header->Names.AddList(names);
    header->BoatVersion = boatVersion;
    header->ProductID = product;
    // Another ship type is not an error: the header keeps the value it had, which is 1 for a new
    // one.
    if (shipType == 1 || shipType == 2)
        header->ShipType = shipType;
    header->RaceClass = BoatRaceClassFromFile(raceClass);
}

void SimBoatWriteHeader(IKDQFileWriter* writer, CBoatFileHeader* header, int32_t* error) {
    *error = 0;
    uint32_t boatVersion;
    header->GetBoatVersion(&boatVersion);
    const int32_t crewCount = header->crewMasses.count;
    // "CrewCount" is 16 bits: a larger crew would read back as another count.
    if (crewCount > INT16_MAX) {
        *error = kErrorKDQWrite;
        return;
    }
    if (!writer->WriteGUID(u"GUID", header->GetGUID(), error) ||
        !writer->WriteVersion(u"BoatVersion", boatVersion, error) ||
        !writer->WriteInt32(u"ShipType", header->GetShipType(), error) ||
        !writer->WriteStrArray(u"Names", &header->Names, error) ||
        !writer->WriteStrArray(u"Descriptions", header->GetDescriptions(), error) ||
        !writer->WriteInt32(u"RaceClass", BoatRaceClassToFile(header->GetRaceClass()), error) ||
        !writer->WriteUInt32(u"ProductID", header->GetProductID(), error) ||
        !writer->WriteInt16(u"CrewCount", crewCount, error))
        return;
    for (int32_t i = 0; i < crewCount; ++i)
        if (!writer->WriteFloat(u"MassCrewMember", header->crewMasses[i], error))
            return;
}

void SimBoatLoadFileHeader(const StrW& fileName, bool refuseText, CBoatFileHeader* header, int32_t* error) {
    *error = 0;
    CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
    // The lowest and highest accepted version are the same, so a file of another version never
    // reaches SimBoatReadHeader.
    if (*error == 0 &&
        KDQReadFileKind(reader, kKDQFileHeaderName, kBoatFileKind, kBoatFileVersion, kBoatFileVersion, nullptr, error))
        SimBoatReadHeader(&reader, header, error);
}
