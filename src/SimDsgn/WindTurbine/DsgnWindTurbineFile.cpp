// Reading and writing the wind-turbine design file.
#include "SimDsgn/WindTurbine/DsgnWindTurbineFile.h"

#include "SimDsgn/Floater/DsgnObjectFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

namespace {

// The frame header of a part read for a create operation: its GUID names the new part.
struct SDsgnTurbinePartHeader {
    StrW name;
    GUID guid;
    // Applied to the nacelle and the hub; for the turbine and the blades it is read to keep the
    // place in the file but not used.
    SDouble4x4 matrix0;
};

bool DsgnTurbineReadPartHeader(IKDQFileReader* reader, const char16_t* className, SDsgnTurbinePartHeader& part,
                               int32_t* error) {
    // Opens the object without closing it: the caller reads the part's own values and then calls
    // ReadObjectEnd. After a failure the part may be half filled and must not be used.
    return reader->ReadObjectBegin(className, error) &&
           DsgnReadFrameHeader(reader, &part.name, &part.guid, &part.matrix0, error);
}

bool DsgnTurbineWritePartHeader(IKDQFileWriter* writer, CDsgnFrame* part, const char16_t* className,
                                int32_t* error) {
    // The counterpart of DsgnTurbineReadPartHeader. The object stays open here too, and the caller
    // ends it with WriteObjectEnd after the part's own values.
    const StrW partClass(className);
    return writer->WriteObjectBegin(part, &partClass, error) && DsgnWriteFrameHeader(writer, part, error);
}

bool DsgnTurbineWriteBlades(IKDQFileWriter* writer, CDsgnHub* hub, int32_t* error) {
    // The count comes first, since the reader loops by it. Blades follow in list order, which is
    // also the order in which they are linked to the simulated blades.
    if (!writer->WriteInt32(u"BladeCount", hub->GetBladeCount(), error))
        return false;
    for (int32_t i = 0; i < hub->GetBladeCount(); ++i) {
        CDsgnBlade* blade = hub->GetBlade(i);
        if (!DsgnTurbineWritePartHeader(writer, blade, u"CDsgnBlade", error) ||
            !writer->WriteStr(u"SndTip", blade->GetSndTip(), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}

bool DsgnTurbineWriteHub(IKDQFileWriter* writer, CDsgnHub* hub, int32_t* error) {
    // The flag is written for a missing hub as well, because the reader expects it before it
    // decides whether an object follows.
    if (!writer->WriteBool(u"HasHub", hub != nullptr, error))
        return false;
    if (!hub)
        return true;
    // The order of these calls is the file format and has to match DsgnTurbineReadHub. Of R0 just
    // the y angle is stored. The blades come last, so that a reader knows mesh, radius and x
    // position before it adds the first one.
    return DsgnTurbineWritePartHeader(writer, hub, u"CDsgnHub", error) &&
           writer->WriteFileLink(u"BladeMeshFileName", hub->GetBladeMeshFileName(), error) &&
           writer->WriteFloat(u"BladeRadius", hub->GetBladeRadius(), error) &&
           writer->WriteFloat(u"BladeX", hub->GetBladeX(), error) &&
           writer->WriteFloat(u"Ry0", hub->CDsgnFrame::GetR0()->y, error) &&
           writer->WriteInt32(u"Direction", hub->GetDirection(), error) && DsgnWriteMeshList(writer, hub, error) &&
           DsgnTurbineWriteBlades(writer, hub, error) && writer->WriteObjectEnd(error);
}

bool DsgnTurbineWriteNacelle(IKDQFileWriter* writer, CDsgnNacelle* nacelle, int32_t* error) {
    // Same scheme as for the hub: a flag that is written in either case, then the object if there
    // is one.
    if (!writer->WriteBool(u"HasNacelle", nacelle != nullptr, error))
        return false;
    if (!nacelle)
        return true;
    const CItemArray<SFloat2>& pitch = nacelle->Table(kTurbineLookupPitch);
    const CItemArray<SFloat2>& power = nacelle->Table(kTurbineLookupPower);
    const CItemArray<SFloat2>& rotor = nacelle->Table(kTurbineLookupVRotor);
    // Tables, meshes and then the hub, nested inside the nacelle's object. DsgnTurbineReadNacelle
    // reads them in this order. An empty table is still written, with count 0.
    return DsgnTurbineWritePartHeader(writer, nacelle, u"CDsgnNacelle", error) &&
           writer->WriteFloat2Array(u"LookupPitch", pitch.count, pitch.data, error) &&
           writer->WriteFloat2Array(u"LookupPower", power.count, power.data, error) &&
           writer->WriteFloat2Array(u"LookupVRotor", rotor.count, rotor.data, error) &&
           DsgnWriteMeshList(writer, nacelle, error) && DsgnTurbineWriteHub(writer, nacelle->GetHub(), error) &&
           writer->WriteObjectEnd(error);
}

bool DsgnTurbineWriteBody(IKDQFileWriter* writer, CDsgnWindTurbine* turbine, int32_t* error) {
    // The file header precedes the turbine's object, so it can be read alone, as the header
    // loaders below do. The chain stops at the first failed write, and that step's code stays in
    // error.
    return DsgnWriteObjectFileHeader(writer, kDsgnWindTurbineFileKind, turbine, error) &&
           DsgnTurbineWritePartHeader(writer, turbine, u"CDsgnWindTurbine", error) &&
           DsgnWriteMeshList(writer, turbine, error) &&
           DsgnWriteSphereBlock(writer, turbine->CDsgnFrame::GetSimFrame(), error) &&
           DsgnTurbineWriteNacelle(writer, turbine->GetNacelle(), error) && writer->WriteObjectEnd(error);
}

bool DsgnTurbineReadBlades(IKDQFileReader* reader, CDsgnHub* hub, int32_t* error) {
    int32_t count;
    // The count comes from the file and is checked before the loop relies on it.
    if (!reader->ReadInt32(u"BladeCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        SDsgnTurbinePartHeader part;
        StrW sndTip;
        // The blade's matrix follows from the hub: "Matrix0" is not applied.
        if (!DsgnTurbineReadPartHeader(reader, u"CDsgnBlade", part, error) ||
            !reader->ReadStr(u"SndTip", &sndTip, error))
            return false;
        // With a mesh set, each call rebuilds the whole rotor: a file of three blades makes one,
        // then two, then three simulated blades. Links to simulated blades therefore last just
        // until the next call, while the design blades keep their name and tip sound. A mesh that
        // cannot be loaded throws from here.
        CDsgnBlade* blade = hub->AddBlade(&part.guid);
        blade->CDsgnFrame::SetName(&part.name);
        blade->SetSndTip(&sndTip);
        if (!reader->RegisterObject(blade, error) || !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

bool DsgnTurbineReadHub(IKDQFileReader* reader, CDsgnNacelle* nacelle, int32_t* error) {
    uint8_t has;
    if (!reader->ReadBool(u"HasHub", &has, error))
        return false;
    if (!has)
        return true;
    SDsgnTurbinePartHeader part;
    StrW mesh;
    float radius, x, ry0;
    int32_t direction;
    // Everything up to the direction is read into locals before the hub is created, so a failure
    // here leaves the new nacelle without a hub.
    if (!DsgnTurbineReadPartHeader(reader, u"CDsgnHub", part, error) ||
        !reader->ReadFileLink(u"BladeMeshFileName", &mesh, error) ||
        !reader->ReadFloat(u"BladeRadius", &radius, error) || !reader->ReadFloat(u"BladeX", &x, error) ||
        !reader->ReadFloat(u"Ry0", &ry0, error) || !reader->ReadInt32(u"Direction", &direction, error))
        return false;
    CDsgnHub* hub = nacelle->CreateHub(&part.guid);
    hub->CDsgnFrame::SetName(&part.name);
    // The hub has no blades yet, so the rebuilds started by these setters create nothing and load
    // no mesh. Setting the values after the blades would build the rotor again for each changed
    // value.
    hub->SetBladeMeshFileName(&mesh);
    hub->SetBladeRadius(radius);
    hub->SetBladeX(x);
    hub->SetDirection(direction);
    // The stored matrix goes in before R0 and UpdateMatrix follows both, so that the angles from
    // R0 have the last word.
    hub->SetMatrix(part.matrix0);
    // The file holds one angle, so x and z become 0: a stored Ry0 of 0.1 gives (0, 0.1, 0).
    const SFloat3 r0 = {0, ry0, 0};
    hub->CDsgnFrame::SetR0(&r0);
    // Also when R0 did not change: the matrix read may hold the angles that are not stored.
    hub->UpdateMatrix();
    hub->CDsgnFrame::SetGUID(&part.guid);
    // Meshes and blades belong to the hub's object and are read before its end, in the order
    // DsgnTurbineWriteHub wrote them.
    return reader->RegisterObject(hub, error) && DsgnReadMeshList(reader, hub, error) &&
           DsgnTurbineReadBlades(reader, hub, error) && reader->ReadObjectEnd(error);
}

// The reader's arrays last until its next array read: each table is added before the next is read.
bool DsgnTurbineReadTable(IKDQFileReader* reader, const char16_t* key, CDsgnNacelle* nacelle,
                          void (CDsgnNacelle::*add)(const SFloat2*), int32_t* error) {
    int32_t count = 0;
    SFloat2* pairs = nullptr;
    if (!reader->ReadFloat2Array(key, &count, &pairs, error))
        return false;
    // The add methods copy the pair into the nacelle's table, so nothing points into the reader's
    // array afterwards. A count of 0 leaves the table as it was.
    for (int32_t i = 0; i < count; ++i)
        (nacelle->*add)(&pairs[i]);
    return true;
}

bool DsgnTurbineReadNacelle(IKDQFileReader* reader, CDsgnWindTurbine* turbine, int32_t* error) {
    uint8_t has;
    if (!reader->ReadBool(u"HasNacelle", &has, error))
        return false;
    if (!has)
        return true;
    SDsgnTurbinePartHeader part;
    if (!DsgnTurbineReadPartHeader(reader, u"CDsgnNacelle", part, error))
        return false;
    // Unlike the hub, the nacelle is created before its values are read, because the tables are
    // added straight to it. A later failure leaves a partly filled nacelle on the turbine. A
    // nacelle the turbine already had is replaced.
    CDsgnNacelle* nacelle = turbine->CreateNacelle(&part.guid);
    nacelle->CDsgnFrame::SetName(&part.name);
    // The keys and their order must match the writer. Each key is paired with the add method of
    // its own table.
    if (!DsgnTurbineReadTable(reader, u"LookupPitch", nacelle, &CDsgnNacelle::AddLookupPitch, error) ||
        !DsgnTurbineReadTable(reader, u"LookupPower", nacelle, &CDsgnNacelle::AddLookupPower, error) ||
        !DsgnTurbineReadTable(reader, u"LookupVRotor", nacelle, &CDsgnNacelle::AddLookupVRotor, error) ||
        !reader->RegisterObject(nacelle, error))
        return false;
    nacelle->CDsgnFrame::SetGUID(&part.guid);
    nacelle->SetMatrix(part.matrix0);
    // The hub comes after the nacelle's meshes and inside its object, so the object's end is read
    // last.
    return DsgnReadMeshList(reader, nacelle, error) && DsgnTurbineReadHub(reader, nacelle, error) &&
           reader->ReadObjectEnd(error);
}

void DsgnTurbineReadBody(CKDQFileReader& reader, CDsgnWindTurbine* turbine, int32_t* error) {
    SDsgnObjectFileHeader header;
    SDsgnTurbinePartHeader part;
    // A file of the wrong kind or with a broken header returns here, before the turbine has been
    // changed.
    if (!DsgnReadObjectFileHeader(reader, kDsgnWindTurbineFileKind, &header, error) ||
        !DsgnTurbineReadPartHeader(&reader, u"CDsgnWindTurbine", part, error))
        return;
    turbine->CDsgnFrame::SetName(&part.name);
    turbine->CDsgnFrame::SetGUID(&part.guid);
    // The chain is used for its short circuit: the first failing step stops the rest, and its code
    // is already in error, so the result is not needed. Parts read up to then stay on the turbine.
    reader.RegisterObject(turbine, error) && DsgnReadMeshList(&reader, turbine, error) &&
        DsgnReadSphereBlock(&reader, turbine->CDsgnFrame::GetSimFrame(), error) &&
        DsgnTurbineReadNacelle(&reader, turbine, error) && reader.ReadObjectEnd(error);
}

} // namespace

void DsgnWindTurbineLoad(const StrW& fileName, bool refuseText, CDsgnWindTurbine* turbine, int32_t* error) {
    // The callback returns nothing and reports through the same error slot that is passed to the
    // loader.
    DsgnLoadObjectFile(
        fileName, refuseText, [&](CKDQFileReader& reader) { DsgnTurbineReadBody(reader, turbine, error); }, error);
}

void DsgnWindTurbineLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnWindTurbine* turbine,
                               int32_t* error) {
    // Uses the same body reader as the file version, so both accept the same contents.
    DsgnLoadObjectStream(
        source, folder, refuseText, [&](CKDQFileReader& reader) { DsgnTurbineReadBody(reader, turbine, error); },
        error);
}

void DsgnWindTurbineLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnWindTurbineFileHeader* header,
                                   int32_t* error) {
    // Stops after the header block: no turbine is needed and no part is created.
    DsgnLoadObjectFile(
        fileName, refuseText,
        [&](CKDQFileReader& reader) { DsgnReadObjectFileHeaderInto(reader, kDsgnWindTurbineFileKind, header, error); },
        error);
}

void DsgnWindTurbineLoadFileHeaderStream(CStream* source, const StrW& folder, bool refuseText,
                                         CDsgnWindTurbineFileHeader* header, int32_t* error) {
    DsgnLoadObjectStream(
        source, folder, refuseText,
        [&](CKDQFileReader& reader) { DsgnReadObjectFileHeaderInto(reader, kDsgnWindTurbineFileKind, header, error); },
        error);
}

void DsgnWindTurbineSave1_0_0_0(const StrW& fileName, CDsgnWindTurbine* turbine, bool asText, int32_t* error) {
    // Here the callback returns success and writes to the error slot it is given, unlike the load
    // callbacks, which capture the caller's.
    DsgnSaveObjectFile(
        fileName, asText, kDsgnWindTurbineFileKind,
        [turbine](IKDQFileWriter* writer, int32_t* e) { return DsgnTurbineWriteBody(writer, turbine, e); }, error);
}
