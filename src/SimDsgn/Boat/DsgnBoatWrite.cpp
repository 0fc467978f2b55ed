// Writing a boat design file: header, the boat's values and its part blocks in their fixed order.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatBlocks.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "SimObj/SimBoat.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileWriter.h"

namespace {

// The "Names" and "Descriptions" lists always hold nine texts.
constexpr int32_t kDsgnHeaderTextCount = 9;

// The writes are chained with &&, so the first failure skips the rest and leaves its code in
// error. Their order is the order of the keys in the file.
bool DsgnWriteHeader(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CStrWList<void> names, descriptions;
    // The name is added before the count is set, so it takes the first place and the list is then
    // filled up to nine. No description is given, so that list has nothing but the filled-up
    // places.
    names.Add(*boat->CDsgnFrame::GetName(), nullptr);
    names.SetCount(kDsgnHeaderTextCount);
    descriptions.SetCount(kDsgnHeaderTextCount);
    // A reader keeps 1 for anything but 1 and 2.
    const int32_t shipType = boat->GetShipType() == 2 ? 2 : 1;
    return writer->WriteGUID(u"GUID", boat->GetBoatGUID(), error) &&
           writer->WriteVersion(u"BoatVersion", *boat->GetBoatVersion(), error) &&
           writer->WriteInt32(u"ShipType", shipType, error) && writer->WriteStrArray(u"Names", &names, error) &&
           writer->WriteStrArray(u"Descriptions", &descriptions, error) &&
           writer->WriteUInt32(u"ProductID", boat->GetProductID(), error);
}

// Opens the boat's object and leaves it open on purpose: the meshes, collision spheres and part
// blocks that follow belong inside it. DsgnWriteBoatBody closes it.
bool DsgnWriteBoatValues(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    const StrW boatClass(u"CDsgnBoat");
    // The three components are not a position: x is written as State0Z, y as State0Rx and z as
    // State0Ry. A state of (0.1, 2, 3) gives State0Z 0.1, State0Rx 2 and State0Ry 3.
    const SFloat3& state0 = *boat->GetState0();
    // Classes 1 to 15 are kept and anything else becomes 0: 15 stays 15, while 16 and -1 are
    // written as 0.
    const int32_t raceClass = boat->GetRaceClass() >= 1 && boat->GetRaceClass() <= 15 ? boat->GetRaceClass() : 0;
    return writer->WriteObjectBegin(static_cast<CDsgnFrame*>(boat), &boatClass, error) &&
           writer->WriteGUID(u"GUID", boat->CDsgnFrame::GetGUID(), error) &&
           DsgnWriteFrameRecord(writer, boat, error) && writer->WriteFloat(u"State0Z", state0.x, error) &&
           writer->WriteFloat(u"State0Rx", state0.y, error) && writer->WriteFloat(u"State0Ry", state0.z, error) &&
           writer->WriteFloat(u"Mass", boat->GetMass(), error) &&
           writer->WriteFloat3(u"Inertia", boat->GetInertia(), error) &&
           writer->WriteFloat3(u"CG", boat->GetCG(), error) &&
           writer->WriteFloat(u"CtrlRudderSensDsgn", boat->GetCtrlRudderSensDsgn(), error) &&
           writer->WriteFileLink(u"SndHorn", boat->GetSndHorn(), error) &&
           writer->WriteFloat(u"RightMomentFactor", boat->GetRightMomentFactor(), error) &&
           writer->WriteInt32(u"RaceClass", raceClass, error);
}

// The spheres are taken from the simulated boat behind the design. Neither that boat nor its
// collision object is tested for null, so both must exist before a save.
bool DsgnWriteCollision(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CSimCollision* collision = boat->SimBoat()->GetCollision();
    // The count is written ahead of the spheres and also bounds the loop, so the number in the
    // file agrees with the objects that follow it.
    const int32_t count = collision->GetSphereCount();
    if (!writer->WriteInt32(u"ColSphereCount", count, error) ||
        !writer->WriteInt32(u"Material", collision->GetMaterial(), error))
        return false;
    const StrW sphereClass(u"CSimCollision");
    for (int32_t i = 0; i < count; ++i) {
        // Held in a local because WriteFloat3 takes an address.
        const SFloat3 centre = collision->GetSphereCenter(i);
        // Every sphere stands for the one collision object.
        if (!writer->WriteObjectBegin(collision, &sphereClass, error) ||
            !writer->WriteFloat3(u"Center", &centre, error) ||
            !writer->WriteFloat(u"Radius", collision->GetSphereRadius(i), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}

// Kinds whose design comes later are written absent.
bool DsgnWriteBlock(IKDQFileWriter* writer, CDsgnBoat* boat, const SDsgnBoatBlock& block, int32_t* error) {
    // A block with its own write function is handled wholly by it; the gate, getter and class name
    // below are then not used.
    if (block.write)
        return block.write(writer, boat, error);
    CDsgnFrame* part = block.get ? block.get(boat) : nullptr;
    // A count gate is an integer key, where the other gates are a Bool, so it has to be dealt with
    // before the Bool is written. The 0 says that no objects follow.
    if (block.gate == kDsgnGateCount)
        return writer->WriteInt32(block.gateKey, 0, error);
    // The flag is written for an absent part too, so the key is there in either case and the
    // object follows just when it is true.
    if (!writer->WriteBool(block.gateKey, part != nullptr, error))
        return false;
    if (!part)
        return true;
    const StrW className(block.className);
    // The GUID comes first, then the frame record, then the meshes if the block has them. A block
    // without meshes counts that step as done, and the object is still closed.
    return writer->WriteObjectBegin(part, &className, error) &&
           writer->WriteGUID(u"GUID", part->GetGUID(), error) && DsgnWriteFrameRecord(writer, part, error) &&
           (!block.withMeshes || DsgnWriteMeshes(writer, part, error)) && writer->WriteObjectEnd(error);
}

// Unlike the parts written by DsgnWriteBlock, the car has no GUID or frame record here: its object
// holds a file link, a name and MaxJibRz.
bool DsgnWriteSelfTackingJibCar(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnSelfTackingJibCar* car = boat->GetSelfTackingJibCar();
    if (!writer->WriteBool(u"HasSelfTackingJibCar", car != nullptr, error))
        return false;
    if (!car)
        return true;
    const StrW carClass(u"CDsgnSelfTackingJibCar");
    return writer->WriteObjectBegin(static_cast<CDsgnFrame*>(car), &carClass, error) &&
           writer->WriteFileLink(u"FileName", car->GetFileName(), error) &&
           writer->WriteStr(u"Name", car->GetName(), error) &&
           writer->WriteFloat(u"MaxJibRz", car->GetMaxJibRz(), error) && writer->WriteObjectEnd(error);
}

// The order of these calls is the layout of the boat's object. Moving a call or a table entry
// changes the file.
bool DsgnWriteBoatBody(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    if (!DsgnWriteBoatValues(writer, boat, error) || !DsgnWriteMeshes(writer, boat, error) ||
        !DsgnWriteCollision(writer, boat, error))
        return false;
    for (const SDsgnBoatBlock& block : kDsgnBoatBlocksBeforeTuner)
        if (!DsgnWriteBlock(writer, boat, block, error))
            return false;
    // These blocks have writers of their own and sit between the two tables, which is why the
    // table is split in two.
    if (!DsgnWriteMainsailTunerBlock(writer, boat, error) || !DsgnWriteTravelerBlock(writer, boat, error) ||
        !DsgnWriteRailBlock(writer, boat, error) || !DsgnWriteSelfTackingJibCar(writer, boat, error) ||
        !DsgnWriteCrewBlock(writer, boat, error))
        return false;
    for (const SDsgnBoatBlock& block : kDsgnBoatBlocksAfterCrew)
        if (!DsgnWriteBlock(writer, boat, block, error))
            return false;
    // Ends the object begun in DsgnWriteBoatValues. On a failure above it stays open, and the
    // caller discards the file.
    return writer->WriteObjectEnd(error);
}

} // namespace

// The outcome is reported through error, where 0 means saved, so that pointer is required.
// errorText may be null, and is left alone on success.
void DsgnBoatSave1_0_0_0(const StrW& fileName, CDsgnBoat* boat, bool asText, int32_t* error,
                         StrW* errorText) {
    *error = 0;
    // Creating the writer can already fail and reports it through error, so the code is tested
    // before anything is written.
    CKDQFileWriter writer(&fileName, asText ? kKDQModeText : kKDQModeBinary, nullptr, 0, error);
    // The file kind and version go first, then the header, then the body. Finish runs when all of
    // them succeed; any failure leads to Discard instead.
    if (*error == 0 && KDQWriteFileKind(writer, kKDQFileHeaderName, kDsgnBoatFileKind, kDsgnBoatFileVersion, error) &&
        DsgnWriteHeader(&writer, boat, error) && DsgnWriteBoatBody(&writer, boat, error))
        writer.Finish(error);
    else
        writer.Discard();
    // Read after Finish, so a failure in that last step is reported as well, and while the writer
    // that supplies the text still exists. The text is copied out because the writer ends with
    // this function.
    if (errorText && *error != 0)
        *errorText = *writer.GetErrorText();
}
