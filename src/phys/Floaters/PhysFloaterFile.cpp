// Reading and writing the floater physics file, value by value through one table in file order.
#include "phys/Floaters/PhysFloaterFile.h"

#include "phys/Floaters/PhysFloater.h"

#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQKindSave.h"

#include <cstddef>

// Moves the floater's physics values between a keyed file object and a live CPhysFloaterImpl or a
// design source. Both directions go through a flat record and walk the same key table, so reading
// and writing agree on keys, order and float counts. Loading checks the file kind, reads the whole
// record and only then copies values to the floater. Saving fills the record from the design first
// and then writes it. The first step that fails ends the walk and leaves its code in the caller's
// error.
const char16_t kFloaterPhysFileKind[] = u"Mervale KDQ PhyF";

namespace {

// All values of the object, the attitude at rest after the design's.
struct SFloaterPhysRecord {
    SFloaterPhysValues values;
    float State0Rx, State0Ry, State0Z;
};

struct SFloaterPhysKey {
    const char16_t* key;
    int32_t floats; // 1, 2 or 3
    size_t offset;
};

// The member name doubles as the file key: AeroArea becomes u"AeroArea" with the offset of
// values.AeroArea. Renaming a member of SFloaterPhysValues therefore changes the file format, and
// the count given here must match the member's type.
#define FLOATER_KEY(name, n) {u## #name, n, offsetof(SFloaterPhysRecord, values.name)}
const SFloaterPhysKey kFloaterPhysKeys[] = {
    FLOATER_KEY(AeroArea, 3), FLOATER_KEY(AeroCenter, 3), FLOATER_KEY(AeroCd, 3), FLOATER_KEY(CG, 3),
    FLOATER_KEY(EFactor, 1), FLOATER_KEY(HydroArea, 1), FLOATER_KEY(HydroAreaProj, 3),
    FLOATER_KEY(HydroCenter, 3), FLOATER_KEY(HydroCd, 3), FLOATER_KEY(HydroCdRz, 1), FLOATER_KEY(HydroDR, 2),
    FLOATER_KEY(HydroDz, 1), FLOATER_KEY(HydroKR, 2), FLOATER_KEY(HydroKz, 1), FLOATER_KEY(Inertia, 3),
    FLOATER_KEY(Mass, 1), FLOATER_KEY(MatE, 1), FLOATER_KEY(MatStrainMax, 1), FLOATER_KEY(MatStressMax, 1),
    FLOATER_KEY(PosFloater, 3), FLOATER_KEY(Radius, 1),
    {u"State0Rx", 1, offsetof(SFloaterPhysRecord, State0Rx)},
    {u"State0Ry", 1, offsetof(SFloaterPhysRecord, State0Ry)},
    {u"State0Z", 1, offsetof(SFloaterPhysRecord, State0Z)},
};
#undef FLOATER_KEY

// Turns a table offset into a pointer to the first float of the value. The callers view it as
// SFloat2 or SFloat3 according to key.floats, so a wrong count would reach into the neighbouring
// member.
float* FloaterPhysField(SFloaterPhysRecord& record, const SFloaterPhysKey& key) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(&record) + key.offset);
}

} // namespace

bool PhysFileReadKind(CKDQFileReader& reader, const char16_t* kind, int32_t* error) {
    return KDQReadFileKind(reader, kKDQFileHeaderName, kind, 0, 0xFFFFFFFFu, nullptr, error);
}

void PhysFloaterLoad(const StrW& fileName, bool refuseText, CPhysFloaterImpl* floater, int32_t* error) {
    *error = 0;
    CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
    if (*error == 0)
        PhysFloaterRead(reader, floater, error);
}

void PhysFloaterRead(CKDQFileReader& reader, CPhysFloaterImpl* floater, int32_t* error) {
    if (PhysFileReadKind(reader, kFloaterPhysFileKind, error))
        PhysFloaterReadSection(&reader, floater, error);
}

void PhysFloaterReadSection(IKDQFileReader* reader, CPhysFloaterImpl* floater, int32_t* error) {
    *error = 0;
    // Not initialised: nothing reads it until the loop has filled every entry of the table, and a
    // missing or bad value returns before that.
    SFloaterPhysRecord record;
    if (!reader->ReadObjectBegin(u"CPhysFloater", error))
        return;
    for (const SFloaterPhysKey& key : kFloaterPhysKeys) {
        float* field = FloaterPhysField(record, key);
        const bool ok = key.floats == 1   ? reader->ReadFloat(key.key, field, error)
                        : key.floats == 2 ? reader->ReadFloat2(key.key, reinterpret_cast<SFloat2*>(field), error)
                                          : reader->ReadFloat3(key.key, reinterpret_cast<SFloat3*>(field), error);
        if (!ok)
            return;
    }
    // From here the floater changes; a failure in the loop above has not touched it. EFactor,
    // MatE, MatStrainMax, MatStressMax, PosFloater and Radius are read to keep to the table but
    // are not passed on to the floater.
    const SFloaterPhysValues& v = record.values;
    floater->AeroArea = v.AeroArea;
    floater->AeroCenter = v.AeroCenter;
    floater->AeroCd = v.AeroCd;
    floater->CG = v.CG;
    floater->HydroAreaProj = v.HydroAreaProj;
    floater->HydroCenter = v.HydroCenter;
    floater->HydroCd = v.HydroCd;
    floater->HydroCdRz = v.HydroCdRz;
    floater->HydroDR = v.HydroDR;
    floater->HydroDz = v.HydroDz;
    floater->HydroKR = v.HydroKR;
    floater->HydroKz = v.HydroKz;
    floater->Inertia = v.Inertia;
    floater->Mass = v.Mass;
    floater->State0Rx = record.State0Rx;
    floater->State0Ry = record.State0Ry;
    floater->State0Z = record.State0Z;
    // Goes through the setter rather than the field because the setter also derives the yaw
    // damping, for which the frame needs its waterline box.
    floater->SetHydroArea(v.HydroArea);
    if (reader->RegisterObject(floater, error))
        reader->ReadObjectEnd(error);
}

void PhysFloaterSave(const StrW& fileName, IFloaterPhysDesignSource* design, int32_t* error) {
    KDQSaveKind(
        fileName, kFloaterPhysFileKind, kFloaterPhysFileVersion,
        [design](IKDQFileWriter* writer, int32_t* e) { PhysFloaterWriteSection(writer, design, e); }, error);
}

void PhysFloaterWriteSection(IKDQFileWriter* writer, IFloaterPhysDesignSource* design, int32_t* error) {
    *error = 0;
    SFloaterPhysRecord record;
    design->GetPhysValues(&record.values);
    // The rest state comes from two places: roll and pitch from R0, heave from the z of Pos0. The
    // other components are not written.
    const SFloat3 r0 = design->GetR0(), pos0 = design->GetPos0();
    record.State0Rx = r0.x;
    record.State0Ry = r0.y;
    record.State0Z = pos0.z;
    const StrW floaterClass(u"CPhysFloater");
    if (!writer->WriteObjectBegin(design, &floaterClass, error))
        return;
    for (const SFloaterPhysKey& key : kFloaterPhysKeys) {
        float* field = FloaterPhysField(record, key);
        const bool ok = key.floats == 1 ? writer->WriteFloat(key.key, *field, error)
                        : key.floats == 2
                            ? writer->WriteFloat2(key.key, reinterpret_cast<const SFloat2*>(field), error)
                            : writer->WriteFloat3(key.key, reinterpret_cast<const SFloat3*>(field), error);
        if (!ok)
            return;
    }
    writer->WriteObjectEnd(error);
}
