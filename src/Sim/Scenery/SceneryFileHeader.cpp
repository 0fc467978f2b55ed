// Reading and writing the header block of a scenery file.
#include "Sim/Scenery/SceneryFileHeader.h"

#include "kdqfile/KDQFileReader.h"

#include "foundation/core/NullArgs.h"

#include <iterator>

// Reads and writes the header block of a scenery file: the fixed fields first, then a count and
// that many boat start positions. Loading checks the kind and the version before the block is
// read, so a refused file leaves the header as it was. Reader and writer go through the items in
// the same order and must change together. Each chain of calls stops at its first failure, with
// the reason left in error.
const char16_t kSceneryFileKind[] = u"Mervale KDQ Scn";

void CSceneryFileHeader::AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) {
    if (AnyNull(name, position))
        return;
    // Positions are kept in the order they are added, and equal names are not merged.
    auto* record = new SBoatStartPosition;
    record->Position = *position;
    record->Rz = rz;
    record->Name = *name;
    startPositions.Append(record);
}

void CSceneryFileHeader::GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) {
    // An index out of range leaves the outputs untouched, so the caller must not read them then.
    // Each output may be null when it is not wanted.
    if (index < 0 || index >= startPositions.count)
        return;
    const SBoatStartPosition* record = startPositions.items[index];
    if (name)
        *name = record->Name;
    if (position)
        *position = record->Position;
    if (rz)
        *rz = record->Rz;
}

void CSceneryFileHeader::SetName(const StrW* name) {
    // Skips a pointer to the header's own name, which would be assigned to itself.
    if (name && name != &Name)
        Name = *name;
}

void SceneryFileHeaderRead(IKDQFileReader* reader, ISceneryFileHeader* header, int32_t* error) {
    *error = 0;
    // The fixed fields are read into locals, and the header is set only when all of them have been
    // read.
    StrW name;
    GUID guid;
    SDouble3 origin;
    uint32_t version, product;
    int32_t count;
    if (!reader->ReadStr(u"Name", &name, error) || !reader->ReadGUID(u"GUID", &guid, error) ||
        !reader->ReadGeo3(u"Origin", &origin, error) || !reader->ReadVersion(u"Version", &version, error) ||
        !reader->ReadUInt32(u"ProductID", &product, error) ||
        !reader->ReadInt32(u"BoatStartPositionCount", &count, error))
        return;
    header->SetName(&name);
    header->SetOrigin(&origin);
    header->SetProductID(product);
    header->SetGUID(&guid);
    header->SetVersion(&version);
    // Takes the current version, not one from the reader: SimSceneryLoadFileHeader lets no other
    // version get this far.
    const uint32_t fileVersion = kSceneryFileVersion;
    header->SetFileVersion(&fileVersion);
    // Unlike the fixed fields, positions go into the header one by one: if the second of three
    // fails, the first stays. A count of 0 or less adds none.
    for (int32_t i = 0; i < count; ++i) {
        SDouble2 position;
        float rz;
        StrW positionName;
        if (!reader->ReadGeo2(u"Position", &position, error) || !reader->ReadFloat(u"Rz", &rz, error) ||
            !reader->ReadStr(u"Name", &positionName, error))
            return;
        header->AddBoatStartPosition(&positionName, &position, rz);
    }
}

void SceneryFileHeaderWrite(IKDQFileWriter* writer, ISceneryFileHeader* header, int32_t* error) {
    *error = 0;
    uint32_t version;
    header->GetVersion(&version);
    // Written ahead of the positions, because the reader needs it to know how many follow.
    const int32_t count = header->GetBoatStartPositionCount();
    if (!writer->WriteStr(u"Name", header->GetName(), error) || !writer->WriteGUID(u"GUID", header->GetGUID(), error) ||
        !writer->WriteGeo3(u"Origin", header->GetOrigin(), error) || !writer->WriteVersion(u"Version", version, error) ||
        !writer->WriteUInt32(u"ProductID", header->GetProductID(), error) ||
        !writer->WriteInt32(u"BoatStartPositionCount", count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        StrW name;
        SDouble2 position;
        float rz;
        header->GetBoatStartPosition(i, &name, &position, &rz);
        if (!writer->WriteGeo2(u"Position", &position, error) || !writer->WriteFloat(u"Rz", rz, error) ||
            !writer->WriteStr(u"Name", &name, error))
            return;
    }
}

void SimSceneryLoadFileHeader(const StrW& fileName, bool refuseText, ISceneryFileHeader* header, int32_t* error) {
    *error = 0;
    CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
    if (*error != 0)
        return;
    StrW kind;
    if (!reader.ReadStr(u"FileHeader", &kind, error))
        return;
    // The array's size counts its closing zero, so its 16 elements mean a length of 15.
    if (!kind.EqualsChars(kSceneryFileKind) || kind.length != int32_t(std::size(kSceneryFileKind) - 1)) {
        *error = kSceneryFileWrongKind;
        return;
    }
    uint32_t version;
    if (!reader.ReadVersion(u"FileVersion", &version, error))
        return;
    // Only an exact match is read; older versions are refused as well as newer ones, each with its
    // own error.
    if (version == kSceneryFileVersion)
        SceneryFileHeaderRead(&reader, header, error);
    else
        *error = version > kSceneryFileVersion ? kSceneryFileTooNew : kSceneryFileTooOld;
}
