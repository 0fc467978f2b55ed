// CSceneryFileHeader: the header block of a simulated-scenery file (name, GUID, origin, versions,
// product and boat start positions), and its reading and writing through the structured data files.
#pragma once

#include "Sim/Scenery/SimScenery.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/SimScenery.hpp"

#include <cstdint>

class IKDQFileReader;
class IKDQFileWriter;

inline constexpr uint32_t kSceneryFileVersion = 0x01000002; // 1.0.0.2, the only version read
inline constexpr int32_t kSceneryFileWrongKind = 0x10020;
inline constexpr int32_t kSceneryFileTooOld = 0x10021;
inline constexpr int32_t kSceneryFileTooNew = 0x10022;
extern const char16_t kSceneryFileKind[]; // "Mervale KDQ Scn"

class CSceneryFileHeader : public ISceneryFileHeader {
public:
    CSceneryFileHeader() { startPositions.ownsItems = true; }
    ~CSceneryFileHeader() override = default;

    void AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) override;
    void GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) override;
    int32_t GetBoatStartPositionCount() override { return startPositions.count; }
    void GetFileVersion(uint32_t* version) override {
        if (version)
            *version = FileVersion;
    }
    const KvGUID* GetGUID() override { return &guid; }
    const StrW* GetName() override { return &Name; }
    const SDouble3* GetOrigin() override { return &Origin; }
    uint32_t GetProductID() override { return ProductID; }
    void GetVersion(uint32_t* version) override {
        if (version)
            *version = Version;
    }
    void SetFileVersion(const uint32_t* version) override {
        if (version)
            FileVersion = *version;
    }
    void SetGUID(const KvGUID* value) override {
        if (value)
            guid = *value;
    }
    void SetName(const StrW* name) override;
    void SetOrigin(const SDouble3* origin) override {
        if (origin)
            Origin = *origin;
    }
    void SetProductID(uint32_t id) override { ProductID = id; }
    void SetVersion(const uint32_t* version) override {
        if (version)
            Version = *version;
    }

    CPtrList<SBoatStartPosition> startPositions; // owning, in file order
    uint32_t FileVersion = 0;
    GUID guid = kGUIDNull;
    StrW Name;
    SDouble3 Origin = {0, 0, 0}; // latitude, longitude, height
    uint32_t ProductID = 0;
    uint32_t Version = 0;
};

// Keys "Name" to the boat start positions, from an open reader; the start positions are added to
// those the header holds.
void SceneryFileHeaderRead(IKDQFileReader* reader, ISceneryFileHeader* header, int32_t* error);
void SceneryFileHeaderWrite(IKDQFileWriter* writer, ISceneryFileHeader* header, int32_t* error);
// Opens the file, checks its kind and version and reads the header block.
void SimSceneryLoadFileHeader(const StrW& fileName, bool refuseText, ISceneryFileHeader* header, int32_t* error);
