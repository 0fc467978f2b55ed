// The hulls with their rudders and wheels, and the rudder crossbar, in the boat design file.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"


namespace {

// Saves and restores a boat's hulls and rudder crossbar as nested objects, with each reader taking
// the fields in the order its writer puts them. Lists start with a count and optional parts with a
// presence flag. Readers create every part through its owner with the GUID from the file, so the
// simulated twins come into being along with the design parts. Any failed step returns false at
// once and leaves the reason in the error slot; parts created before that point are not removed
// here. A field added to a writer therefore needs its counterpart at the same place in the reader.
template <typename Owner>
bool DsgnReadJoystick(IKDQFileReader* reader, Owner* owner, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasJoystick", &present, error))
        return false;
    if (!present)
        return true;
    // The lambda lets the shared opening step create the joystick on either kind of owner, a
    // rudder or the crossbar.
    CDsgnJoystick* joystick = DsgnReadPartBegin(reader, u"CDsgnJoystick", error,
                                                [&](const GUID* guid) { return owner->CreateJoystick(guid); });
    // A null joystick stops the chain before the meshes are read into it.
    return joystick && DsgnReadMeshes(reader, joystick, error) && reader->ReadObjectEnd(error);
}

// A null joystick is a valid case: the flag is written as false, nothing follows it, and the
// result is true.
bool DsgnWriteJoystick(IKDQFileWriter* writer, CDsgnJoystick* joystick, int32_t* error) {
    if (!writer->WriteBool(u"HasJoystick", joystick != nullptr, error))
        return false;
    return !joystick || (DsgnWritePartBegin(writer, joystick, u"CDsgnJoystick", error) &&
                         DsgnWriteMeshes(writer, joystick, error) && writer->WriteObjectEnd(error));
}

// The opening steps are spelled out here instead of going through DsgnReadPartBegin, because the
// angle limits are read and set between the frame record and DsgnRegisterFrame.
bool DsgnReadRudderFoil(IKDQFileReader* reader, CDsgnRudder* rudder, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasRudderFoil", &present, error))
        return false;
    if (!present)
        return true;
    GUID guid;
    if (!reader->ReadObjectBegin(u"CDsgnRudderFoil", error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    CDsgnRudderFoil* foil = rudder->CreateRudderFoil(&guid);
    // CreateRudderFoil has no error slot, so a refusal is turned into an error code here;
    // otherwise the caller would see false with no reason.
    if (!foil) {
        *error = kErrorInvalidData;
        return false;
    }
    float upper, lower;
    if (!DsgnReadFrameRecord(reader, foil, error) || !reader->ReadFloat(u"RyMax", &upper, error) ||
        !reader->ReadFloat(u"RyMin", &lower, error))
        return false;
    // Both limits have been read by now, so a file that ends between them leaves the foil with the
    // limits it was created with.
    foil->SetRyMax(upper);
    foil->SetRyMin(lower);
    // The chain runs from left to right and stops at the first failure, so its order is the order
    // of the fields in the file.
    return DsgnRegisterFrame(reader, foil, error) && DsgnReadFoilKeys(reader, foil, error) &&
           DsgnReadMeshes(reader, foil, error) && reader->ReadObjectEnd(error);
}

bool DsgnWriteRudderFoil(IKDQFileWriter* writer, CDsgnRudderFoil* foil, int32_t* error) {
    if (!writer->WriteBool(u"HasRudderFoil", foil != nullptr, error))
        return false;
    // The two limits follow directly after the opening part, which is where DsgnReadRudderFoil
    // expects them, ahead of the foil keys and meshes.
    return !foil || (DsgnWritePartBegin(writer, foil, u"CDsgnRudderFoil", error) &&
                     writer->WriteFloat(u"RyMax", foil->GetRyMax(), error) &&
                     writer->WriteFloat(u"RyMin", foil->GetRyMin(), error) && DsgnWriteFoilKeys(writer, foil, error) &&
                     DsgnWriteMeshes(writer, foil, error) && writer->WriteObjectEnd(error));
}

// Creates the rudders in file order, so the index of each one survives saving and loading on a new
// hull. A count of 0 succeeds and adds none.
bool DsgnReadRudders(IKDQFileReader* reader, CDsgnHull* hull, int32_t* error) {
    int32_t count;
    // The count is checked before the loop, so a refused one creates no rudder at all.
    if (!reader->ReadInt32(u"RudderCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        GUID guid;
        if (!reader->ReadObjectBegin(u"CDsgnRudder", error) || !reader->ReadGUID(u"GUID", &guid, error))
            return false;
        CDsgnRudder* rudder = hull->CreateRudder(&guid);
        if (!rudder) {
            *error = kErrorInvalidData;
            return false;
        }
        float rest, upper, lower;
        if (!DsgnReadFrameRecord(reader, rudder, error) || !reader->ReadFloat(u"Rz0", &rest, error) ||
            !reader->ReadFloat(u"RzMax", &upper, error) || !reader->ReadFloat(u"RzMin", &lower, error))
            return false;
        // The file holds Rz0 first, but it is applied last, once both limits are in place.
        rudder->SetRzMax(upper);
        rudder->SetRzMin(lower);
        rudder->SetRz0(rest);
        // The rudder's foil and joystick are nested inside its object, so both are read before the
        // object is closed.
        if (!DsgnRegisterFrame(reader, rudder, error) || !DsgnReadMeshes(reader, rudder, error) ||
            !DsgnReadRudderFoil(reader, rudder, error) || !DsgnReadJoystick(reader, rudder, error) ||
            !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

// The count must match the number of objects that follow, since the reader relies on it alone to
// know when to stop.
bool DsgnWriteRudders(IKDQFileWriter* writer, CDsgnHull* hull, int32_t* error) {
    if (!writer->WriteInt32(u"RudderCount", hull->GetRudderCount(), error))
        return false;
    for (int32_t i = 0; i < hull->GetRudderCount(); ++i) {
        CDsgnRudder* rudder = hull->GetRudder(i);
        if (!DsgnWritePartBegin(writer, rudder, u"CDsgnRudder", error) ||
            !writer->WriteFloat(u"Rz0", rudder->GetRz0(), error) ||
            !writer->WriteFloat(u"RzMax", rudder->GetRzMax(), error) ||
            !writer->WriteFloat(u"RzMin", rudder->GetRzMin(), error) || !DsgnWriteMeshes(writer, rudder, error) ||
            !DsgnWriteRudderFoil(writer, rudder->GetRudderFoil(), error) ||
            !DsgnWriteJoystick(writer, rudder->GetJoystick(), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}

// A wheel has no values of its own in the file, so the shared opening step and its meshes are the
// whole record.
bool DsgnReadWheels(IKDQFileReader* reader, CDsgnHull* hull, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"WheelCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CDsgnWheel* wheel = DsgnReadPartBegin(reader, u"CDsgnWheel", error,
                                              [&](const GUID* guid) { return hull->CreateWheel(guid); });
        if (!wheel || !DsgnReadMeshes(reader, wheel, error) || !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

// Each wheel is closed before the next begins, which matches the ReadObjectEnd call in the
// reader's loop.
bool DsgnWriteWheels(IKDQFileWriter* writer, CDsgnHull* hull, int32_t* error) {
    if (!writer->WriteInt32(u"WheelCount", hull->GetWheelCount(), error))
        return false;
    for (int32_t i = 0; i < hull->GetWheelCount(); ++i) {
        CDsgnWheel* wheel = hull->GetWheel(i);
        if (!DsgnWritePartBegin(writer, wheel, u"CDsgnWheel", error) || !DsgnWriteMeshes(writer, wheel, error) ||
            !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}

// Reads everything between the hull's opening part and its meshes. Values go through the hull's
// setters, so their checks apply to a loaded file as well.
bool DsgnReadHullValues(IKDQFileReader* reader, CDsgnHull* hull, int32_t* error) {
    SFloat3 acStatic, hcStatic, cdAero;
    float xMax, xMin, yMax, yMin, cw;
    StrW clipMesh;
    if (!reader->ReadFloat3(u"ACStatic", &acStatic, error) || !reader->ReadFloat3(u"HCStatic", &hcStatic, error) ||
        !reader->ReadFloat(u"WaterlineXMax", &xMax, error) || !reader->ReadFloat(u"WaterlineXMin", &xMin, error) ||
        !reader->ReadFloat(u"WaterlineYMax", &yMax, error) || !reader->ReadFloat(u"WaterlineYMin", &yMin, error) ||
        !reader->ReadFileLink(u"WaveFieldClipMesh", &clipMesh, error))
        return false;
    hull->SetACStatic(&acStatic);
    hull->SetHCStatic(&hcStatic);
    // The file stores each maximum before its minimum, while SetWaterline takes the minimum first.
    // It also widens a box that is too narrow, so a stored xMin of 2 and xMax of 1 load as 2 and
    // 2.01, and it throws on a bound that is not finite.
    hull->SetWaterline(xMin, xMax, yMin, yMax);
    // An empty link means no clip mesh, so the simulated hull is not asked to take one.
    if (clipMesh.length > 0) {
        hull->SetWaveFieldClipMesh(&clipMesh, error);
        // SetWaveFieldClipMesh returns nothing, so the error slot is the only sign that it failed.
        if (*error != 0)
            return false;
    }
    if (!reader->ReadFloat3(u"CdAero", &cdAero, error) || !reader->ReadFloat(u"Cw", &cw, error))
        return false;
    hull->SetCdAero(&cdAero);
    hull->SetCw(cw);
    return DsgnReadHydroArrays(reader, hull, u"HydroMeshIndicesHull", u"HydroMeshVerticesHull", error);
}

// One chain of && gives the field order: the hull's own values, its hydro arrays and meshes, then
// keels, rudders and wheels. Moving a term changes the file layout and needs the same move in
// DsgnReadHullsBlock or DsgnReadHullValues.
bool DsgnWriteHull(IKDQFileWriter* writer, CDsgnHull* hull, int32_t* error) {
    return DsgnWritePartBegin(writer, hull, u"CDsgnHull", error) &&
           writer->WriteFloat3(u"ACStatic", hull->GetACStatic(), error) &&
           writer->WriteFloat3(u"HCStatic", hull->GetHCStatic(), error) &&
           writer->WriteFloat(u"WaterlineXMax", hull->GetWaterlineXMax(), error) &&
           writer->WriteFloat(u"WaterlineXMin", hull->GetWaterlineXMin(), error) &&
           writer->WriteFloat(u"WaterlineYMax", hull->GetWaterlineYMax(), error) &&
           writer->WriteFloat(u"WaterlineYMin", hull->GetWaterlineYMin(), error) &&
           writer->WriteFileLink(u"WaveFieldClipMesh", hull->GetWaveFieldClipMesh(), error) &&
           writer->WriteFloat3(u"CdAero", hull->GetCdAero(), error) && writer->WriteFloat(u"Cw", hull->GetCw(), error) &&
           DsgnWriteHydroArrays(writer, hull->HydroArrays(), u"HydroMeshIndicesHull", u"HydroMeshVerticesHull",
                                error) &&
           DsgnWriteMeshes(writer, hull, error) && DsgnWriteKeels(writer, hull, error) &&
           DsgnWriteRudders(writer, hull, error) && DsgnWriteWheels(writer, hull, error) &&
           writer->WriteObjectEnd(error);
}

} // namespace

// Reads each hull with all its parts before the next one is created. Hulls are added in file
// order, which also decides the number an unnamed hull gets in check messages.
bool DsgnReadHullsBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"HullCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CDsgnHull* hull = DsgnReadPartBegin(reader, u"CDsgnHull", error,
                                            [&](const GUID* guid) { return boat->AddHull(guid); });
        // The hull's keels, rudders and wheels are created on it as they are read, so the hull has
        // to exist first; a null hull ends the read here.
        if (!hull || !DsgnReadHullValues(reader, hull, error) || !DsgnReadMeshes(reader, hull, error) ||
            !DsgnReadKeels(reader, hull, error) || !DsgnReadRudders(reader, hull, error) ||
            !DsgnReadWheels(reader, hull, error) || !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

// A boat without hulls still writes its count of 0, which the reader needs in order to go on to
// what follows.
bool DsgnWriteHullsBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    if (!writer->WriteInt32(u"HullCount", boat->GetHullCount(), error))
        return false;
    for (int32_t i = 0; i < boat->GetHullCount(); ++i)
        if (!DsgnWriteHull(writer, boat->GetHull(i), error))
            return false;
    return true;
}

bool DsgnReadCrossbarBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasRudderCrossbar", &present, error))
        return false;
    // Without a crossbar the block is just the flag, and the boat is left as it was.
    if (!present)
        return true;
    CDsgnRudderCrossbar* crossbar = nullptr;
    GUID guid;
    if (!reader->ReadObjectBegin(u"CDsgnRudderCrossbar", error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    crossbar = boat->CreateRudderCrossbar(&guid);
    // As with the rudder foil, the create call gives no reason for a null result, so the error
    // code is set here.
    if (!crossbar) {
        *error = kErrorInvalidData;
        return false;
    }
    SFloat3 attach;
    // The attach point is applied only once the whole object has been read.
    if (!DsgnReadFrameRecord(reader, crossbar, error) || !reader->ReadFloat3(u"PosRudderAttach", &attach, error) ||
        !DsgnRegisterFrame(reader, crossbar, error) || !DsgnReadMeshes(reader, crossbar, error) ||
        !DsgnReadJoystick(reader, crossbar, error) || !reader->ReadObjectEnd(error))
        return false;
    crossbar->SetPosRudderAttach(&attach);
    return true;
}

// The attach point is written right after the opening part, although the reader holds it back
// until the object is closed.
bool DsgnWriteCrossbarBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnRudderCrossbar* crossbar = boat->GetRudderCrossbar();
    if (!writer->WriteBool(u"HasRudderCrossbar", crossbar != nullptr, error))
        return false;
    return !crossbar || (DsgnWritePartBegin(writer, crossbar, u"CDsgnRudderCrossbar", error) &&
                         writer->WriteFloat3(u"PosRudderAttach", crossbar->GetPosRudderAttach(), error) &&
                         DsgnWriteMeshes(writer, crossbar, error) &&
                         DsgnWriteJoystick(writer, crossbar->GetJoystick(), error) && writer->WriteObjectEnd(error));
}
