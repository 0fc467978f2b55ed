// The hull sections: hulls with their keels, rudders (foil, joystick) and wheels, and the rudder
// crossbar. Limits go to the parts maximum first, then minimum, then the rest value.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnHull.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

namespace {

// The five keel classes in the order the reader tries them.
enum EBoatFileKeelKind : int32_t { kKeelCanting, kKeelFixed, kKeelSwing, kKeelLeeboard, kKeelDaggerboard, kKeelKinds };
// Indexed by EBoatFileKeelKind, so the names must stay in the order of the enum. The reader finds
// the kind from the name and the writer the name from the kind; a swapped pair would make both use
// the wrong keys.
const char16_t* const kBoatFileKeelClasses[kKeelKinds] = {u"CSimCantingKeel", u"CSimFixedKeel", u"CSimSwingKeel",
                                                          u"CSimLeeboard", u"CSimDaggerboard"};

// Gives the index of the matching class name, or -1 for a class that is not a keel. The caller
// must test for -1 before using the kind, because the switch in BoatFileReadKeelValues would take
// it for a daggerboard.
int32_t BoatFileKeelKindOf(const StrW& className) {
    for (int32_t kind = 0; kind < kKeelKinds; ++kind)
        if (className.EqualsChars(kBoatFileKeelClasses[kind]))
            return kind;
    return -1;
}

// Reads three floats in file order into value[0..2].
bool BoatFileReadFloats(IKDQFileReader* reader, const char16_t* const keys[3], float value[3], int32_t* error) {
    // Stops at the first key that fails. The later values are then unset, so on false the caller
    // must not use the array.
    for (int32_t i = 0; i < 3; ++i)
        if (!reader->ReadFloat(keys[i], &value[i], error))
            return false;
    return true;
}

// Counterpart of BoatFileReadFloats: keys[i] names value[i], so the caller has to fill both arrays
// in the same order, which is rest value, maximum, minimum throughout this code.
bool BoatFileWriteFloats(IKDQFileWriter* writer, const char16_t* const keys[3], const float value[3], int32_t* error) {
    for (int32_t i = 0; i < 3; ++i)
        if (!writer->WriteFloat(keys[i], value[i], error))
            return false;
    return true;
}

// The keel's own keys, read and applied; the part is made first from the record's GUID.
CSimFrame* BoatFileReadKeelValues(IKDQFileReader* reader, CSimHull* hull, int32_t kind,
                                  const SBoatFileFrameRecord& record, int32_t* error) {
    // Slot 0 is the rest value, slot 1 the maximum and slot 2 the minimum. That is why the setters
    // below take v[1], v[2] and then v[0].
    static const char16_t* const kRx[3] = {u"Rx0", u"RxMax", u"RxMin"};
    static const char16_t* const kRy[3] = {u"Ry0", u"RyMax", u"RyMin"};
    float v[3];
    switch (kind) {
    case kKeelCanting: {
        CSimCantingKeel* keel = hull->CreateCantingKeel(record.guid);
        // The keel is tested before its keys are read, and the setters run only when all three
        // floats have arrived. Null tells SimBoatReadKeels to stop.
        if (!SimBoatPartMade(keel, error) || !BoatFileReadFloats(reader, kRx, v, error))
            return nullptr;
        SimBoatNamePart(keel, record, true);
        keel->SetRxMax(v[1]);
        keel->SetRxMin(v[2]);
        keel->SetRx0(v[0]);
        return keel;
    }
    // A fixed keel has no keys of its own; after the frame record its meshes follow directly.
    case kKeelFixed: {
        CSimFixedKeel* keel = hull->CreateFixedKeel(record.guid);
        if (!SimBoatPartMade(keel, error))
            return nullptr;
        SimBoatNamePart(keel, record, true);
        return keel;
    }
    case kKeelSwing: {
        CSimSwingKeel* keel = hull->CreateSwingKeel(record.guid);
        if (!SimBoatPartMade(keel, error) || !BoatFileReadFloats(reader, kRy, v, error))
            return nullptr;
        SimBoatNamePart(keel, record, true);
        keel->SetRyMax(v[1]);
        keel->SetRyMin(v[2]);
        keel->SetRy0(v[0]);
        return keel;
    }
    case kKeelLeeboard: {
        CSimLeeboard* keel = hull->CreateLeeboard(record.guid);
        float posRel0;
        // PosRel0 stands before the three angles, the order in which BoatFileWriteKeelValues
        // writes them.
        if (!SimBoatPartMade(keel, error) || !reader->ReadFloat(u"PosRel0", &posRel0, error) ||
            !BoatFileReadFloats(reader, kRy, v, error))
            return nullptr;
        SimBoatNamePart(keel, record, true);
        keel->SetRyMax(v[1]);
        keel->SetRyMin(v[2]);
        keel->SetRy0(v[0]);
        // One file value sets both the rest position and the current position, so the board starts
        // at rest.
        keel->SetPosRel0(posRel0);
        keel->SetPosRel(posRel0);
        return keel;
    }
    // Only the daggerboard is left here, since SimBoatReadKeels has already refused the kind -1. A
    // sixth kind would need a case of its own, or it would be made as a daggerboard.
    default: {
        CSimDaggerboard* keel = hull->CreateDaggerboard(record.guid);
        SFloat3 posDelta;
        float posRel0;
        if (!SimBoatPartMade(keel, error) || !reader->ReadFloat3(u"PosDelta", &posDelta, error) ||
            !reader->ReadFloat(u"PosRel0", &posRel0, error))
            return nullptr;
        SimBoatNamePart(keel, record, true);
        // The board starts at its rest position, as the leeboard does.
        keel->SetPosRel0(posRel0);
        keel->SetPosRel(posRel0);
        keel->SetPosDelta(posDelta);
        return keel;
    }
    }
}

// Finds the kind from the runtime type of the design part. Whatever fails the four casts counts as
// a fixed keel, so a new keel class needs its own test here as well as an entry in the enum, the
// name table and both switches.
int32_t BoatFileDesignKeelKind(CDsgnFrame* keel) {
    if (dynamic_cast<CDsgnCantingKeel*>(keel))
        return kKeelCanting;
    if (dynamic_cast<CDsgnSwingKeel*>(keel))
        return kKeelSwing;
    if (dynamic_cast<CDsgnLeeboard*>(keel))
        return kKeelLeeboard;
    if (dynamic_cast<CDsgnDaggerboard*>(keel))
        return kKeelDaggerboard;
    return kKeelFixed;
}

// Writes the keys that belong to one kind of keel, between the frame record and the meshes. The
// static casts are unchecked: kind must come from BoatFileDesignKeelKind for this same frame.
bool BoatFileWriteKeelValues(IKDQFileWriter* writer, CDsgnFrame* design, int32_t kind, int32_t* error) {
    static const char16_t* const kRx[3] = {u"Rx0", u"RxMax", u"RxMin"};
    static const char16_t* const kRy[3] = {u"Ry0", u"RyMax", u"RyMin"};
    switch (kind) {
    case kKeelCanting: {
        auto* keel = static_cast<CDsgnCantingKeel*>(design);
        // The array follows the order of kRx: rest, maximum, minimum.
        const float v[3] = {keel->GetRx0(), keel->GetRxMax(), keel->GetRxMin()};
        return BoatFileWriteFloats(writer, kRx, v, error);
    }
    case kKeelSwing: {
        auto* keel = static_cast<CDsgnSwingKeel*>(design);
        const float v[3] = {keel->GetRy0(), keel->GetRyMax(), keel->GetRyMin()};
        return BoatFileWriteFloats(writer, kRy, v, error);
    }
    case kKeelLeeboard: {
        auto* keel = static_cast<CDsgnLeeboard*>(design);
        const float v[3] = {keel->GetRy0(), keel->GetRyMax(), keel->GetRyMin()};
        // The position goes out before the angles because the reader asks for it first.
        return writer->WriteFloat(u"PosRel0", keel->GetPosRel0(), error) && BoatFileWriteFloats(writer, kRy, v, error);
    }
    case kKeelDaggerboard: {
        auto* keel = static_cast<CDsgnDaggerboard*>(design);
        return writer->WriteFloat3(u"PosDelta", keel->GetPosDelta(), error) &&
               writer->WriteFloat(u"PosRel0", keel->GetPosRel0(), error);
    }
    // The fixed keel ends here. Having nothing to write counts as success, so the caller goes on
    // to the meshes.
    default:
        return true;
    }
}

} // namespace

// Each hull is one object in the file: frame record, waterline, clip mesh link, meshes, then
// keels, rudders and wheels nested inside it. The caller supplies the count, unlike the nested
// parts, which read their own. Any failure ends the whole loop, and hulls made before it stay in
// the boat.
void SimBoatReadHulls(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileFrameRecord record;
        float xMax, xMin, yMax, yMin;
        StrW clipMesh;
        if (!SimBoatOpenPart(reader, u"CSimHull", &record, error))
            return;
        CSimHull* hull = boat->CreateHull(record.guid);
        if (!SimBoatPartMade(hull, error))
            return;
        SimBoatNamePart(hull, record, true);
        if (!reader->ReadFloat(u"WaterlineXMax", &xMax, error) || !reader->ReadFloat(u"WaterlineXMin", &xMin, error) ||
            !reader->ReadFloat(u"WaterlineYMax", &yMax, error) || !reader->ReadFloat(u"WaterlineYMin", &yMin, error) ||
            !reader->ReadFileLink(u"WaveFieldClipMesh", &clipMesh, error))
            return;
        // SetWaterline takes minimum before maximum, the reverse of the file order. With 4, -3, 1,
        // -1 in the file the call is SetWaterline(-3, 4, -1, 1); passing the values in the order
        // read would turn the waterline round.
        hull->SetWaterline(xMin, xMax, yMin, yMax);
        // An empty link means the hull has no clip mesh, so nothing is loaded and reading goes on.
        if (clipMesh.length > 0) {
            hull->SetWaveFieldClipMesh(clipMesh, error);
            if (!SimBoatLinkLoaded(clipMesh, error))
                return;
        }
        // Registration comes after the hull's own values and before its nested parts, the order
        // the other parts with children keep too.
        if (!reader->RegisterObject(hull, error))
            return;
        SimBoatReadMeshes(reader, hull, error);
        // The error must be tested between these calls: the keel, rudder and wheel readers set it
        // to 0 on entry, so running on after a failure would wipe it out and read from the wrong
        // place.
        if (*error == 0)
            SimBoatReadKeels(reader, hull, error);
        if (*error == 0)
            SimBoatReadRudders(reader, hull, error);
        if (*error == 0)
            SimBoatReadWheels(reader, hull, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

// Mirror of SimBoatReadHulls: the same keys in the same order, with maximum before minimum. A
// change to one side has to be made on the other.
void SimBoatWriteHulls(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A null result covers a design part that cannot be used as a hull; the loop stops there
        // and the object is not begun.
        auto* hull = SimBoatDesignPartAs<CDsgnHull>(design->GetHull(i), error);
        if (!hull)
            return;
        if (!SimBoatWritePartBegin(writer, hull, u"CSimHull", error) ||
            !writer->WriteFloat(u"WaterlineXMax", hull->GetWaterlineXMax(), error) ||
            !writer->WriteFloat(u"WaterlineXMin", hull->GetWaterlineXMin(), error) ||
            !writer->WriteFloat(u"WaterlineYMax", hull->GetWaterlineYMax(), error) ||
            !writer->WriteFloat(u"WaterlineYMin", hull->GetWaterlineYMin(), error) ||
            !writer->WriteFileLink(u"WaveFieldClipMesh", hull->GetWaveFieldClipMesh(), error))
            return;
        // Only the meshes are written here. The object stays open so that keels, rudders and
        // wheels land inside the hull, and WriteObjectEnd closes it after them.
        SimBoatWriteMeshes(writer, hull->GetSimFrame(), error);
        if (*error == 0)
            SimBoatWriteKeels(writer, hull, error);
        if (*error == 0)
            SimBoatWriteRudders(writer, hull, error);
        if (*error == 0)
            SimBoatWriteWheels(writer, hull, error);
        if (*error != 0 || !writer->WriteObjectEnd(error))
            return;
    }
}

// A keel can be one of five classes, so the class is read first and decides which part is made.
// This is why the frame record is read separately here, whereas parts with a fixed class go
// through SimBoatOpenPart.
void SimBoatReadKeels(IKDQFileReader* reader, CSimHull* hull, int32_t* error) {
    *error = 0;
    int32_t count;
    if (!reader->ReadInt32(u"KeelCount", &count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        StrW className;
        if (!reader->ReadObjectClass(&className, error))
            return;
        const int32_t kind = BoatFileKeelKindOf(className);
        // An unknown class ends the read with the reader's mismatch error instead of being
        // skipped, before any part is made for it.
        if (kind < 0) {
            *error = reader->ClassTypeMismatch();
            return;
        }
        SBoatFileFrameRecord record;
        if (!SimBoatReadFrameRecord(reader, &record.name, &record.guid, &record.matrix0, error))
            return;
        CSimFrame* keel = BoatFileReadKeelValues(reader, hull, kind, record, error);
        // A null keel means that it could not be made or that one of its own keys failed.
        if (!keel || !reader->RegisterObject(keel, error))
            return;
        SimBoatReadMeshes(reader, keel, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

// The design frame must be a CDsgnHull, as the cast is not checked. SimBoatWriteHulls passes the
// hull it has already tested.
void SimBoatWriteKeels(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    auto* hull = static_cast<CDsgnHull*>(design);
    const int32_t count = hull->GetKeelCount();
    if (!writer->WriteInt32(u"KeelCount", count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        CDsgnFrame* keel = hull->KeelAt(i);
        // One kind chooses both the class name and the key set, so the name the reader sees fits
        // the keys that follow it.
        const int32_t kind = BoatFileDesignKeelKind(keel);
        if (!SimBoatWritePartBegin(writer, keel, kBoatFileKeelClasses[kind], error) ||
            !BoatFileWriteKeelValues(writer, keel, kind, error) || !SimBoatWritePartMeshesEnd(writer, keel, error))
            return;
    }
}

// Reads the count and then that many rudders into the hull. A count of zero or less makes none.
// Inside each object the order is angles, meshes, foil, joystick, as SimBoatWriteRudders writes
// them.
void SimBoatReadRudders(IKDQFileReader* reader, CSimHull* hull, int32_t* error) {
    *error = 0;
    static const char16_t* const kRz[3] = {u"Rz0", u"RzMax", u"RzMin"};
    int32_t count;
    if (!reader->ReadInt32(u"RudderCount", &count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileFrameRecord record;
        float v[3];
        if (!SimBoatOpenPart(reader, u"CSimRudder", &record, error))
            return;
        CSimRudder* rudder = hull->CreateRudder(record.guid);
        if (!SimBoatPartMade(rudder, error) || !BoatFileReadFloats(reader, kRz, v, error))
            return;
        SimBoatNamePart(rudder, record, true);
        // v holds rest, maximum, minimum in file order; the limits are set before the rest angle.
        rudder->SetRzMax(v[1]);
        rudder->SetRzMin(v[2]);
        rudder->SetRz0(v[0]);
        if (!reader->RegisterObject(rudder, error))
            return;
        SimBoatReadMeshes(reader, rudder, error);
        // The foil and joystick readers clear the error on entry, so each may run only while it is
        // still 0.
        if (*error == 0)
            SimBoatReadRudderFoil(reader, rudder, error);
        if (*error == 0)
            SimBoatReadJoystick(reader, rudder, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

// The design frame must be a CDsgnHull; the cast is not checked. The count is written even when it
// is 0, because the reader expects the key for every hull.
void SimBoatWriteRudders(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    static const char16_t* const kRz[3] = {u"Rz0", u"RzMax", u"RzMin"};
    auto* hull = static_cast<CDsgnHull*>(design);
    const int32_t count = hull->GetRudderCount();
    if (!writer->WriteInt32(u"RudderCount", count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        CDsgnRudder* rudder = hull->GetRudder(i);
        const float v[3] = {rudder->GetRz0(), rudder->GetRzMax(), rudder->GetRzMin()};
        if (!SimBoatWritePartBegin(writer, rudder, u"CSimRudder", error) || !BoatFileWriteFloats(writer, kRz, v, error))
            return;
        SimBoatWriteMeshes(writer, rudder->GetSimFrame(), error);
        if (*error == 0)
            SimBoatWriteRudderFoil(writer, rudder, error);
        // A rudder without a joystick passes null, which is written as a false HasJoystick.
        if (*error == 0)
            SimBoatWriteJoystick(writer, rudder->GetJoystick(), error);
        if (*error != 0 || !writer->WriteObjectEnd(error))
            return;
    }
}

// The foil is optional. When HasRudderFoil is false the function returns with the error still 0,
// and SimBoatReadRudders goes on to the joystick. The flag is looked at only after ReadBool has
// succeeded, since it has no value before.
void SimBoatReadRudderFoil(IKDQFileReader* reader, CSimRudder* rudder, int32_t* error) {
    *error = 0;
    uint8_t has;
    SBoatFileFrameRecord record;
    float yMax, yMin;
    if (!reader->ReadBool(u"HasRudderFoil", &has, error) || !has ||
        !SimBoatOpenPart(reader, u"CSimRudderFoil", &record, error))
        return;
    CSimRudderFoil* foil = rudder->CreateRudderFoil(record.guid);
    // The foil has only the two limits in the file and no rest angle, so BoatFileReadFloats does
    // not fit here.
    if (!SimBoatPartMade(foil, error) || !reader->ReadFloat(u"RyMax", &yMax, error) ||
        !reader->ReadFloat(u"RyMin", &yMin, error))
        return;
    SimBoatNamePart(foil, record, true);
    foil->SetRyMax(yMax);
    foil->SetRyMin(yMin);
    if (!reader->RegisterObject(foil, error))
        return;
    SimBoatReadMeshes(reader, foil, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// The design frame must be the CDsgnRudder that owns the foil, not the foil itself.
void SimBoatWriteRudderFoil(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    CDsgnRudderFoil* foil = static_cast<CDsgnRudder*>(design)->GetRudderFoil();
    // The flag is written in both cases. Without a foil the function ends here with no error,
    // leaving just the false flag for the reader.
    if (!writer->WriteBool(u"HasRudderFoil", foil != nullptr, error) || !foil)
        return;
    if (SimBoatWritePartBegin(writer, foil, u"CSimRudderFoil", error) &&
        writer->WriteFloat(u"RyMax", foil->GetRyMax(), error) && writer->WriteFloat(u"RyMin", foil->GetRyMin(), error))
        SimBoatWritePartMeshesEnd(writer, foil, error);
}

// Serves both owners of a joystick, the rudder and the rudder crossbar. A false HasJoystick is no
// failure and leaves the parent without one.
void SimBoatReadJoystick(IKDQFileReader* reader, CSimFrame* parent, int32_t* error) {
    *error = 0;
    uint8_t has;
    SBoatFileFrameRecord record;
    if (!reader->ReadBool(u"HasJoystick", &has, error) || !has ||
        !SimBoatOpenPart(reader, u"CSimJoystick", &record, error))
        return;
    // The cast picks the owner at run time. A parent that is not a rudder is taken for a crossbar
    // without a further check, so no other frame class may be passed in.
    auto* rudder = dynamic_cast<CSimRudder*>(parent);
    CSimJoystick* joystick = rudder ? rudder->CreateJoystick(record.guid)
                                    : static_cast<CSimRudderCrossbar*>(parent)->CreateJoystick(record.guid);
    if (!SimBoatPartMade(joystick, error) || !reader->RegisterObject(joystick, error))
        return;
    SimBoatNamePart(joystick, record, true);
    SimBoatReadMeshes(reader, joystick, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Takes the joystick itself, not its parent, and null is allowed: the false flag is then all that
// is written. This lets rudder and crossbar share the function without a cast.
void SimBoatWriteJoystick(IKDQFileWriter* writer, CDsgnFrame* joystick, int32_t* error) {
    *error = 0;
    if (writer->WriteBool(u"HasJoystick", joystick != nullptr, error) && joystick &&
        SimBoatWritePartBegin(writer, joystick, u"CSimJoystick", error))
        SimBoatWritePartMeshesEnd(writer, joystick, error);
}

// Same pattern as the rudders, but with Rx angles and no nested parts, so each wheel object ends
// right after its meshes.
void SimBoatReadWheels(IKDQFileReader* reader, CSimHull* hull, int32_t* error) {
    *error = 0;
    static const char16_t* const kRx[3] = {u"Rx0", u"RxMax", u"RxMin"};
    int32_t count;
    if (!reader->ReadInt32(u"WheelCount", &count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileFrameRecord record;
        float v[3];
        if (!SimBoatOpenPart(reader, u"CSimWheel", &record, error))
            return;
        CSimWheel* wheel = hull->CreateWheel(record.guid);
        if (!SimBoatPartMade(wheel, error) || !BoatFileReadFloats(reader, kRx, v, error))
            return;
        SimBoatNamePart(wheel, record, true);
        wheel->SetRxMax(v[1]);
        wheel->SetRxMin(v[2]);
        wheel->SetRx0(v[0]);
        if (!reader->RegisterObject(wheel, error))
            return;
        SimBoatReadMeshes(reader, wheel, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

// The design frame must be a CDsgnHull, as with the keels and rudders.
void SimBoatWriteWheels(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    static const char16_t* const kRx[3] = {u"Rx0", u"RxMax", u"RxMin"};
    auto* hull = static_cast<CDsgnHull*>(design);
    const int32_t count = hull->GetWheelCount();
    if (!writer->WriteInt32(u"WheelCount", count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        CDsgnFrame* wheel = hull->GetWheel(i);
        // A design wheel is handled as a plain frame whose angles are vectors. Only the x
        // components are written, to match the Rx keys.
        const float v[3] = {wheel->GetR0()->x, wheel->GetRMax()->x, wheel->GetRMin()->x};
        if (!SimBoatWritePartBegin(writer, wheel, u"CSimWheel", error) || !BoatFileWriteFloats(writer, kRx, v, error) ||
            !SimBoatWritePartMeshesEnd(writer, wheel, error))
            return;
    }
}

// The unnamed number is not used: one call reads one crossbar.
void SimBoatReadRudderCrossbar(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 attach;
    if (!SimBoatOpenPart(reader, u"CSimRudderCrossbar", &record, error))
        return;
    CSimRudderCrossbar* crossbar = boat->CreateRudderCrossbar(record.guid);
    if (!SimBoatPartMade(crossbar, error) || !reader->ReadFloat3(u"PosRudderAttach", &attach, error))
        return;
    SimBoatNamePart(crossbar, record, true);
    crossbar->SetPosRudderAttach(attach);
    if (!reader->RegisterObject(crossbar, error))
        return;
    // Here the joystick comes before the meshes, while a rudder has its meshes first.
    // SimBoatWriteRudderCrossbar keeps the same order, so the two calls may not be swapped on one
    // side alone.
    SimBoatReadJoystick(reader, crossbar, error);
    if (*error == 0)
        SimBoatReadMeshes(reader, crossbar, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Writes one crossbar and ignores the unnamed number. If the design gives no usable crossbar,
// nothing is written.
void SimBoatWriteRudderCrossbar(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* crossbar = SimBoatDesignPartAs<CDsgnRudderCrossbar>(design->GetRudderCrossbar(), error);
    if (!crossbar)
        return;
    if (!SimBoatWritePartBegin(writer, crossbar, u"CSimRudderCrossbar", error) ||
        !writer->WriteFloat3(u"PosRudderAttach", crossbar->GetPosRudderAttach(), error))
        return;
    SimBoatWriteJoystick(writer, crossbar->GetJoystick(), error);
    // The joystick writer returns nothing, so its result is seen only in the error. The meshes and
    // the object end may follow only if it is still 0.
    if (*error == 0)
        SimBoatWritePartMeshesEnd(writer, crossbar, error);
}
