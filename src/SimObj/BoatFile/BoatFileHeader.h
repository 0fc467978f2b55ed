// CBoatFileHeader: the identity block of a boat file (names, GUID, versions, race class, crew masses),
// its reading and writing through the structured data files, and the built-in test boat.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/SimObj.hpp"

#include <cstdint>

class IKDQFileReader;
class IKDQFileWriter;

inline constexpr uint32_t kBoatFileVersion = 0x01000006; // 1.0.0.6, the only version read and written
extern const char16_t kBoatFileKind[];                   // "Mervale KDQ Ship"
// The boat that is filled in without a file: {B305E823-25FA-4902-AA7F-8766315EE75E}.
inline constexpr GUID kTestBoatGUID = {0xB305E823, 0x25FA, 0x4902, {0xAA, 0x7F, 0x87, 0x66, 0x31, 0x5E, 0xE7, 0x5E}};

class CBoatFileHeader : public IBoatFileHeader {
public:
    CBoatFileHeader() = default;
    ~CBoatFileHeader() override = default;

    CStrWList<void>* GetDescriptions() override { return &Descriptions; }
    void GetFileVersion(uint32_t* version) override {
        if (version)
            *version = FileVersion;
    }
    const KvGUID* GetGUID() override { return &guid; }
    const StrW* GetName(int32_t index) override;
    int32_t GetNameCount() override { return Names.count; }
    uint32_t GetProductID() override { return ProductID; }
    int32_t GetRaceClass() override { return RaceClass; }
    int32_t GetShipType() override { return ShipType; }
    void GetBoatVersion(uint32_t* version) override {
        if (version)
            *version = BoatVersion;
    }

    // The built-in test boat: "Test Boat", crew 70 and 80 kg, product 29, versions 1.0.0.0.
    void FillTestBoat();

    CStrWList<void> Descriptions; // file order
    uint32_t FileVersion = 0;
    GUID guid = kGUIDNull;
    CItemArray<float> crewMasses; // kg, one per crew member
    CStrWList<void> Names;        // file order
    uint32_t ProductID = 0;
    int32_t RaceClass = 0; // in-memory numbering
    int32_t ShipType = 1;
    uint32_t BoatVersion = 0;
};

// The file numbers race classes 10 to 13 otherwise than memory; anything outside 1..15 is 0.
int32_t BoatRaceClassFromFile(int32_t fileValue);
int32_t BoatRaceClassToFile(int32_t memoryValue);

// Keys "GUID" to the crew masses from an open reader. The values are stored only when all read; the
// crew masses are appended as they come.
void SimBoatReadHeader(IKDQFileReader* reader, CBoatFileHeader* header, int32_t* error);
// The same keys to a writer; a crew of more than 32767 is refused (0x3d) before anything is written.
void SimBoatWriteHeader(IKDQFileWriter* writer, CBoatFileHeader* header, int32_t* error);
// Opens the file, checks its kind and version and reads the header block.
void SimBoatLoadFileHeader(const StrW& fileName, bool refuseText, CBoatFileHeader* header, int32_t* error);
