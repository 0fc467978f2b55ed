// Reading a boat design file: header, the boat's values and its part blocks in their fixed order.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatBlocks.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimMeshManager.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/Stream.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQTypes.h"

#include <algorithm>

namespace {

constexpr int32_t kDsgnSphereReserveMax = 4096;

// withTexts: the names and descriptions are kept in the header; a load reads past them, as the boat
// keeps none of them.
bool DsgnReadHeader(CKDQFileReader& reader, CDsgnBoatFileHeader* header, int32_t* error, bool withTexts = true) {
    // Every version loads: the format has had one layout.
    if (!KDQReadFileKind(reader, kKDQFileHeaderName, kDsgnBoatFileKind, 0, 0xffffffffu, nullptr, error))
        return false;
    GUID guid;
    uint32_t boatVersion, productID;
    int32_t shipType;
    CStrWList<void> names, descriptions;
    const auto texts = [&](const char16_t* key, CStrWList<void>* list) {
        return withTexts ? reader.ReadStrArray(key, list, error) : reader.SkipStrArray(key, error);
    };
    if (!reader.ReadGUID(u"GUID", &guid, error) || !reader.ReadVersion(u"BoatVersion", &boatVersion, error) ||
        !reader.ReadInt32(u"ShipType", &shipType, error) || !texts(u"Names", &names) ||
        !texts(u"Descriptions", &descriptions) || !reader.ReadUInt32(u"ProductID", &productID, error))
        return false;
    header->SetFileVersion(kDsgnBoatFileVersion);
    header->SetGUID(&guid);
    header->SetBoatVersion(boatVersion);
    header->SetShipType(shipType == 1 || shipType == 2 ? shipType : 1);
    if (withTexts) {
        header->SetNames(&names);
        header->SetDescriptions(&descriptions);
    }
    header->SetProductID(productID);
    return true;
}

bool DsgnReadBoatValues(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    GUID frameGuid;
    if (!reader->ReadObjectBegin(u"CDsgnBoat", error) || !reader->ReadGUID(u"GUID", &frameGuid, error) ||
        !DsgnReadFrameRecord(reader, boat, error))
        return false;
    SFloat3 state0, inertia, cg;
    float mass, sensitivity, rightMomentFactor;
    StrW horn;
    int32_t raceClass;
    if (!reader->ReadFloat(u"State0Z", &state0.x, error) || !reader->ReadFloat(u"State0Rx", &state0.y, error) ||
        !reader->ReadFloat(u"State0Ry", &state0.z, error) || !reader->ReadFloat(u"Mass", &mass, error) ||
        !reader->ReadFloat3(u"Inertia", &inertia, error) || !reader->ReadFloat3(u"CG", &cg, error) ||
        !reader->ReadFloat(u"CtrlRudderSensDsgn", &sensitivity, error) ||
        !reader->ReadFileLink(u"SndHorn", &horn, error) ||
        !reader->ReadFloat(u"RightMomentFactor", &rightMomentFactor, error) ||
        !reader->ReadInt32(u"RaceClass", &raceClass, error))
        return false;
    boat->SetState0(&state0);
    boat->SetMassProperties(mass, &cg, &inertia);
    boat->CDsgnFrame::SetGUID(&frameGuid);
    boat->SetCtrlRudderSensDsgn(sensitivity);
    boat->SetSndHorn(&horn);
    boat->SetRightMomentFactor(rightMomentFactor);
    boat->SetRaceClass(raceClass >= 1 && raceClass <= 15 ? raceClass : 0);
    return DsgnRegisterFrame(reader, boat, error);
}

bool DsgnReadCollision(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    int32_t count, material;
    if (!reader->ReadInt32(u"ColSphereCount", &count, error) || !DsgnCheckCount(count, error) ||
        !reader->ReadInt32(u"Material", &material, error))
        return false;
    CSimCollision* collision = boat->SimBoat()->GetCollision();
    collision->SetMaterial(material);
    // The count comes from the file: room for a sane number at once, more grow as they are read.
    collision->ReserveSpheres(std::min(count, kDsgnSphereReserveMax));
    for (int32_t i = 0; i < count; ++i) {
        SFloat3 centre;
        float radius;
        if (!reader->ReadObjectBegin(u"CSimCollision", error) || !reader->ReadFloat3(u"Center", &centre, error) ||
            !reader->ReadFloat(u"Radius", &radius, error) || !reader->ReadObjectEnd(error) ||
            !reader->RegisterObject(collision, error))
            return false;
        collision->AddSphere(centre, radius);
    }
    return true;
}

// A set gate of a kind this build cannot read ends the load: skipping it would lose the part.
bool DsgnRefusePresentPart(int32_t* error) {
    *error = kErrorKDQRead;
    return false;
}

bool DsgnReadBlock(IKDQFileReader* reader, CDsgnBoat* boat, const SDsgnBoatBlock& block, int32_t* error) {
    if (block.read)
        return block.read(reader, boat, error);
    int32_t count = 0;
    if (block.gate == kDsgnGateCount) {
        if (!reader->ReadInt32(block.gateKey, &count, error) || !DsgnCheckCount(count, error))
            return false;
    } else {
        uint8_t flag;
        if (!reader->ReadBool(block.gateKey, &flag, error))
            return false;
        count = flag ? 1 : 0;
    }
    if (count == 0)
        return true;
    if (!block.create)
        return DsgnRefusePresentPart(error);
    GUID guid;
    if (!reader->ReadObjectBegin(block.className, error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    CDsgnFrame* part = block.create(boat, &guid);
    if (!part) {
        *error = kErrorInvalidData;
        return false;
    }
    return DsgnReadFrameRecord(reader, part, error) && reader->RegisterObject(part, error) &&
           (!block.withMeshes || DsgnReadMeshes(reader, part, error)) && reader->ReadObjectEnd(error);
}


bool DsgnReadSelfTackingJibCar(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t flag;
    if (!reader->ReadBool(u"HasSelfTackingJibCar", &flag, error))
        return false;
    if (!flag)
        return true;
    // A new GUID at every load: the file keeps none for the car.
    CDsgnSelfTackingJibCar* car = boat->CreateSelfTackingJibCar(&kGUIDNull);
    if (!car) {
        *error = kErrorInvalidData;
        return false;
    }
    StrW fileName, name;
    float maxJibRz;
    if (!reader->ReadObjectBegin(u"CDsgnSelfTackingJibCar", error) ||
        !reader->ReadFileLink(u"FileName", &fileName, error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFloat(u"MaxJibRz", &maxJibRz, error) || !DsgnRegisterFrame(reader, car, error))
        return false;
    car->SetFileName(&fileName, error);
    if (*error != 0)
        return false;
    car->SetName(&name);
    car->SetMaxJibRz(maxJibRz);
    return reader->ReadObjectEnd(error);
}

bool DsgnReadBoatBody(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    if (!DsgnReadBoatValues(reader, boat, error) || !DsgnReadMeshes(reader, boat, error) ||
        !DsgnReadCollision(reader, boat, error))
        return false;
    for (const SDsgnBoatBlock& block : kDsgnBoatBlocksBeforeTuner)
        if (!DsgnReadBlock(reader, boat, block, error))
            return false;
    if (!DsgnReadMainsailTunerBlock(reader, boat, error) || !DsgnReadTravelerBlock(reader, boat, error) ||
        !DsgnReadRailBlock(reader, boat, error) || !DsgnReadSelfTackingJibCar(reader, boat, error) ||
        !DsgnReadCrewBlock(reader, boat, error))
        return false;
    for (const SDsgnBoatBlock& block : kDsgnBoatBlocksAfterCrew)
        if (!DsgnReadBlock(reader, boat, block, error))
            return false;
    return reader->ReadObjectEnd(error);
}

void DsgnReadBoatFile(CKDQFileReader& reader, CDsgnBoat* boat, int32_t* error) {
    if (*error != 0)
        return;
    CDsgnBoatFileHeader header;
    if (!DsgnReadHeader(reader, &header, error, false))
        return;
    // The parts' meshes come mostly from a few files: each file's stamp is read once per load.
    CSimManager* manager = boat->SimBoat() ? boat->SimBoat()->GetManager() : nullptr;
    CSimMeshStampBatch stamps(manager ? manager->GetMeshManager() : nullptr);
    boat->SetBoatGUID(header.GetGUID());
    boat->SetBoatVersion(header.boatVersion);
    boat->SetProductID(header.productID);
    boat->SetShipType(header.shipType);
    DsgnReadBoatBody(&reader, boat, error);
}

// Loading twice would give every part twice; and no exception leaves the reader.
template <typename Open>
void DsgnLoadGuarded(CDsgnBoat* boat, int32_t* error, Open open) {
    *error = 0;
    if (boat->HasParts()) {
        *error = kErrorInvalidParameter;
        return;
    }
    try {
        open();
    } catch (...) {
        if (*error == 0)
            *error = kErrorFileFormat;
    }
}

} // namespace

void DsgnBoatLoad(const StrW& fileName, bool refuseText, CDsgnBoat* boat, int32_t* error) {
    DsgnLoadGuarded(boat, error, [&] {
        // Its links lie in the file's folder: building or exporting must look there, not in the
        // folder of an unnamed document.
        boat->ReadingFrom(fileName);
        CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
        DsgnReadBoatFile(reader, boat, error);
        // Loading is made of setter calls, each marking the document; what was read is what the file
        // holds. A load that failed halfway holds neither and stays modified.
        if (*error == 0)
            boat->SetModified(false);
    });
}

void DsgnBoatLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnBoat* boat, int32_t* error) {
    if (boat->HasParts()) {
        delete source;
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnLoadGuarded(boat, error, [&] {
        CKDQFileReader reader(source, folder, refuseText, nullptr, 0, error);
        DsgnReadBoatFile(reader, boat, error);
    });
}

void DsgnBoatLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnBoatFileHeader* header, int32_t* error) {
    *error = 0;
    try {
        CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
        if (*error == 0)
            DsgnReadHeader(reader, header, error);
    } catch (...) {
        if (*error == 0)
            *error = kErrorFileFormat;
    }
}
