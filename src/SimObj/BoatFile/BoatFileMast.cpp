// The mast section and what nests in it: the bent-mast visual, the boom bracket with its boom and
// main sail, the gaff, the sprit, the vane and the spinnaker pole with its spinnaker.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnMast.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

#include <cmath>

namespace {

// Reads and writes the mast as one object with its parts nested inside it. SimBoatReadMast makes
// the mast, then passes the open reader to one function per part, in the order SimBoatWriteMast
// uses; the two sides must change together. An optional part begins with a Has key, and a false
// one ends that part's function without an error, so the next part follows. The functions share
// one error value. Several set it to 0 on entry, so it has to be tested before going on to the
// next part.
void ReadMastVisual(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    uint8_t has;
    StrW name, fileName;
    if (!reader->ReadBool(u"HasVisual", &has, error) || !has || !reader->ReadObjectBegin(u"CSimMastVisual", error) ||
        !reader->ReadStr(u"Name", &name, error) || !reader->ReadFileLink(u"FileName", &fileName, error))
        return;
    // The mast already holds its visual, so none is created from the file; the values read go into
    // the existing one.
    CSimMastVisual* visual = mast->visual;
    if (!SimBoatPartMade(visual, error))
        return;
    // The visual takes the name it reads, as the rope visual does.
    visual->SetName(name);
    // An empty link leaves the visual without loading a mesh, which is not an error.
    if (fileName.length > 0) {
        visual->LoadMesh(fileName, error);
        if (!SimBoatLinkLoaded(fileName, error))
            return;
    }
    if (reader->RegisterObject(visual, error))
        reader->ReadObjectEnd(error);
}

// True means that writing may go on, which includes a mast with no visual.
bool BoatFileWriteMastVisual(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    CDsgnVisual* visual = mast->GetMastVisual();
    const StrW visualClass(u"CSimMastVisual");
    // The gate gives false both for an absent part and for a failed write. The error tells them
    // apart: 0 means absent, and the caller continues.
    if (!SimBoatWriteGate(writer, u"HasVisual", visual, error))
        return *error == 0;
    return writer->WriteObjectBegin(visual, &visualClass, error) && writer->WriteStr(u"Name", visual->GetName(), error) &&
           writer->WriteFileLink(u"FileName", visual->GetFileName(), error) && writer->WriteObjectEnd(error);
}

// The boom is not created here. It comes with the bracket, which received the boom's GUID in
// CreateBoomBracket, so the bracket must exist first. A false HasBoom returns with no error, and
// the main sail is read next.
void ReadBoom(IKDQFileReader* reader, CSimBoomBracket* bracket, int32_t* error) {
    SBoatFileFrameRecord record;
    float ry0, ryMax, ryMin;
    if (!SimBoatReadGate(reader, u"HasBoom", u"CSimBoom", &record, error) || !reader->ReadFloat(u"Ry0", &ry0, error) ||
        !reader->ReadFloat(u"RyMax", &ryMax, error) || !reader->ReadFloat(u"RyMin", &ryMin, error))
        return;
    CSimBoom* boom = bracket->boom;
    if (!SimBoatPartMade(boom, error))
        return;
    // The boom keeps the bracket's GUID for it and builds its matrix from the rest angle.
    SimBoatNamePart(boom, record, false);
    boom->SetRy0(ry0);
    boom->SetRyMax(ryMax);
    boom->SetRyMin(ryMin);
    if (!reader->RegisterObject(boom, error))
        return;
    SimBoatReadMeshes(reader, boom, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Returns true for a null boom once the flag is written, so a bracket without a boom is still
// completed.
bool BoatFileWriteBoom(IKDQFileWriter* writer, CDsgnBoom* boom, int32_t* error) {
    if (!SimBoatWriteGate(writer, u"HasBoom", boom, error))
        return *error == 0;
    return SimBoatWritePartBegin(writer, boom, u"CSimBoom", error) && writer->WriteFloat(u"Ry0", boom->GetRy0(), error) &&
           writer->WriteFloat(u"RyMax", boom->GetRyMax(), error) && writer->WriteFloat(u"RyMin", boom->GetRyMin(), error) &&
           SimBoatWritePartMeshesEnd(writer, boom, error);
}

// Makes the bracket and then fills it from the nested objects: boom, main sail and last the
// bracket's own meshes. The order is that of BoatFileWriteBoomBracket.
void ReadBoomBracket(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    SBoatFileFrameRecord record;
    GUID boomGuid;
    float rzMax, rzMin;
    if (!SimBoatReadGate(reader, u"HasBoomBracket", u"CSimBoomBracket", &record, error) ||
        !reader->ReadGUID(u"BoomGUID", &boomGuid, error))
        return;
    // Creation needs both GUIDs, so BoomGUID is read before the bracket exists, and the remaining
    // keys only after it.
    CSimBoomBracket* bracket = mast->CreateBoomBracket(record.guid, boomGuid);
    if (!SimBoatPartMade(bracket, error) || !reader->ReadFloat(u"RzMax", &rzMax, error) ||
        !reader->ReadFloat(u"RzMin", &rzMin, error))
        return;
    SimBoatNamePart(bracket, record, true);
    bracket->SetRzMax(rzMax);
    bracket->SetRzMin(rzMin);
    if (!reader->RegisterObject(bracket, error))
        return;
    ReadBoom(reader, bracket, error);
    // ReadBoom reports only through the error, so it is tested here before the main sail is read
    // from the same position.
    if (*error == 0)
        SimBoatReadMainSail(reader, bracket, error);
    if (*error == 0)
        SimBoatReadMeshes(reader, bracket, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

bool BoatFileWriteBoomBracket(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    CDsgnBoomBracket* bracket = mast->GetBoomBracket();
    if (!SimBoatWriteGate(writer, u"HasBoomBracket", bracket, error))
        return *error == 0;
    CDsgnBoom* boom = bracket->GetBoom();
    // Without a boom the null GUID is written, because the reader expects BoomGUID whenever there
    // is a bracket. The qualified call takes the GetGUID of CDsgnFrame itself, whatever the boom
    // class declares under that name.
    const GUID boomGuid = boom ? *boom->CDsgnFrame::GetGUID() : kGUIDNull;
    if (!SimBoatWritePartBegin(writer, bracket, u"CSimBoomBracket", error) ||
        !writer->WriteGUID(u"BoomGUID", &boomGuid, error) || !writer->WriteFloat(u"RzMax", bracket->GetRzMax(), error) ||
        !writer->WriteFloat(u"RzMin", bracket->GetRzMin(), error) || !BoatFileWriteBoom(writer, boom, error))
        return false;
    SimBoatWriteMainSail(writer, bracket->GetMainsail(), error);
    // The main sail writer returns no result, so its error is tested before the meshes and the
    // object end.
    return *error == 0 && SimBoatWritePartMeshesEnd(writer, bracket, error);
}

// A gaff has a rest angle but no limits in the file. With a false HasGaff the mast gets none, and
// the error stays as it was.
void ReadGaff(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    SBoatFileFrameRecord record;
    float ry0;
    if (!SimBoatReadGate(reader, u"HasGaff", u"CSimGaff", &record, error))
        return;
    CSimGaff* gaff = mast->CreateGaff(record.guid);
    if (!SimBoatPartMade(gaff, error) || !reader->ReadFloat(u"Ry0", &ry0, error))
        return;
    SimBoatNamePart(gaff, record, true);
    gaff->SetRy0(ry0);
    if (!reader->RegisterObject(gaff, error))
        return;
    SimBoatReadMeshes(reader, gaff, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// A null gaff counts as success once the gate has written its flag, so the mast goes on to the
// sprit.
bool BoatFileWriteGaff(IKDQFileWriter* writer, CDsgnGaff* gaff, int32_t* error) {
    if (!SimBoatWriteGate(writer, u"HasGaff", gaff, error))
        return *error == 0;
    return SimBoatWritePartBegin(writer, gaff, u"CSimGaff", error) && writer->WriteFloat(u"Ry0", gaff->GetRy0(), error) &&
           SimBoatWritePartMeshesEnd(writer, gaff, error);
}

} // namespace

// The vane has no keys of its own: after the frame record come its meshes and the end of the
// object.
void SimBoatReadVane(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    if (!SimBoatReadGate(reader, u"HasVane", u"CSimVane", &record, error))
        return;
    CSimVane* vane = mast->CreateVane(record.guid);
    if (!SimBoatPartMade(vane, error))
        return;
    SimBoatNamePart(vane, record, true);
    if (!reader->RegisterObject(vane, error))
        return;
    SimBoatReadMeshes(reader, vane, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Null is allowed and means no vane. Nothing more is written after the gate, and the error then
// shows whether that itself went well.
void SimBoatWriteVane(IKDQFileWriter* writer, CDsgnFrame* vane, int32_t* error) {
    *error = 0;
    if (SimBoatWriteGate(writer, u"HasVane", vane, error) && SimBoatWritePartBegin(writer, vane, u"CSimVane", error))
        SimBoatWritePartMeshesEnd(writer, vane, error);
}

// Creates the sprit first, then reads the four values that fix it to gaff and mast. They are set
// only when all four have been read.
void SimBoatReadSprit(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float gaffDistance, mastDistance;
    SFloat3 gaffPos, mastPos;
    if (!SimBoatReadGate(reader, u"HasSprit", u"CSimSprit", &record, error))
        return;
    CSimSprit* sprit = mast->CreateSprit(record.guid);
    if (!SimBoatPartMade(sprit, error) || !reader->ReadFloat(u"GaffDistance", &gaffDistance, error) ||
        !reader->ReadFloat3(u"GaffPos", &gaffPos, error) || !reader->ReadFloat(u"MastDistance", &mastDistance, error) ||
        !reader->ReadFloat3(u"MastPos", &mastPos, error))
        return;
    // The sprit places itself between gaff and mast: its rest matrix is not applied.
    SimBoatNamePart(sprit, record, false);
    sprit->SetGaffDistance(gaffDistance);
    sprit->SetGaffPos(gaffPos);
    sprit->SetMastDistance(mastDistance);
    sprit->SetMastPos(mastPos);
    if (!reader->RegisterObject(sprit, error))
        return;
    SimBoatReadMeshes(reader, sprit, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimBoatWriteSprit(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    // The checked cast turns a null frame, or one of another class, into null, and the gate then
    // treats the sprit as absent.
    auto* sprit = dynamic_cast<CDsgnSprit*>(design);
    if (SimBoatWriteGate(writer, u"HasSprit", sprit, error) && SimBoatWritePartBegin(writer, sprit, u"CSimSprit", error) &&
        writer->WriteFloat(u"GaffDistance", sprit->GetGaffDistance(), error) &&
        writer->WriteFloat3(u"GaffPos", sprit->GetGaffPos(), error) &&
        writer->WriteFloat(u"MastDistance", sprit->GetMastDistance(), error) &&
        writer->WriteFloat3(u"MastPos", sprit->GetMastPos(), error))
        SimBoatWritePartMeshesEnd(writer, sprit, error);
}

// The pole comes as two frames, the pole itself and its gybe frame, each with its own GUID. Both
// GUIDs must be read before CreateSpinnakerPole can be called.
void SimBoatReadSpinnakerPole(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    GUID gybeGuid;
    float rzMax, rzMin, ry0, length;
    if (!SimBoatReadGate(reader, u"HasSpinnakerPole", u"CSimSpinnakerPole", &record, error) ||
        !reader->ReadGUID(u"GUIDGybeFrame", &gybeGuid, error))
        return;
    CSimSpinnakerPole* pole = mast->CreateSpinnakerPole(record.guid, gybeGuid);
    // The gybe frame is tested too, since the meshes further down are read into it and not into
    // the pole.
    if (!SimBoatPartMade(pole, error) || !SimBoatPartMade(pole->gybeFrame, error) ||
        !reader->ReadFloat(u"RzMax", &rzMax, error) || !reader->ReadFloat(u"RzMin", &rzMin, error) ||
        !reader->ReadFloat(u"Ry0", &ry0, error) || !reader->ReadFloat(u"Len", &length, error))
        return;
    SimBoatNamePart(pole, record, false);
    pole->SetRzMax(rzMax);
    pole->SetRzMin(rzMin);
    // SimBoatNamePart was told not to apply the rest matrix, so it is set here, after the limits
    // and before the length and rest angle.
    pole->SetMatrix(&record.matrix0);
    pole->SetLen(length);
    pole->SetRy0(ry0);
    if (!reader->RegisterObject(pole, error))
        return;
    // The pole's fittings turn with the gybe frame.
    SimBoatReadMeshes(reader, pole->gybeFrame, error);
    if (*error == 0)
        SimBoatReadSpinnaker(reader, pole, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Writes the pole's meshes without closing the object, because the spinnaker nests inside it. A
// null frame, or one that is not a spinnaker pole, is treated as an absent pole.
void SimBoatWriteSpinnakerPole(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    auto* pole = dynamic_cast<CDsgnSpinnakerPole*>(design);
    if (!SimBoatWriteGate(writer, u"HasSpinnakerPole", pole, error) ||
        !SimBoatWritePartBegin(writer, pole, u"CSimSpinnakerPole", error) ||
        !writer->WriteGUID(u"GUIDGybeFrame", &pole->GybeFrameGUID(), error) ||
        !writer->WriteFloat(u"RzMax", pole->GetRzMax(), error) || !writer->WriteFloat(u"RzMin", pole->GetRzMin(), error) ||
        !writer->WriteFloat(u"Ry0", pole->GetRy0(), error) || !writer->WriteFloat(u"Len", pole->GetLen(), error) ||
        !SimBoatWritePartMeshes(writer, pole, error))
        return;
    SimBoatWriteSpinnaker(writer, pole->GetSpinnaker(), error);
    // Closes the pole only after the spinnaker was written without an error.
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

// Reads the one mast of the boat; the unnamed number is not used. The mast's own values come
// first, then visual, boom bracket, gaff, sprit, vane and spinnaker pole. It reads no mesh list of
// its own: its look comes from the visual.
void SimBoatReadMast(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 bend;
    float length;
    if (!SimBoatOpenPart(reader, u"CSimMast", &record, error))
        return;
    CSimMast* mast = boat->CreateMast(record.guid);
    if (!SimBoatPartMade(mast, error) || !reader->ReadFloat3(u"BendParams0", &bend, error) ||
        !reader->ReadFloat(u"Length", &length, error))
        return;
    SimBoatNamePart(mast, record, true);
    mast->SetBendParams0(bend);
    // Keeps the length at 0.001 or more, so 0 and -2 become 0.001 while 12.5 stays. NaN needs its
    // own test, because a comparison with NaN is false and it would otherwise be stored.
    mast->length = std::isnan(length) || length < 0.001f ? 0.001f : length;
    if (!reader->RegisterObject(mast, error))
        return;
    ReadMastVisual(reader, mast, error);
    // Each step runs only with the error at 0. The sprit, vane and pole readers reset it on entry
    // and would hide an earlier failure.
    if (*error == 0)
        ReadBoomBracket(reader, mast, error);
    if (*error == 0)
        ReadGaff(reader, mast, error);
    if (*error == 0)
        SimBoatReadSprit(reader, mast, error);
    if (*error == 0)
        SimBoatReadVane(reader, mast, error);
    if (*error == 0)
        SimBoatReadSpinnakerPole(reader, mast, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Writes the mast in the order SimBoatReadMast expects. If the design gives no usable mast, the
// function returns before anything is written.
void SimBoatWriteMast(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* mast = SimBoatDesignPartAs<CDsgnMast>(design->GetMast(), error);
    if (!mast)
        return;
    // These helpers return a result and can be chained. A part that is absent counts as true, so
    // only a real failure ends the chain. The functions after it return nothing and are followed
    // by a test of the error.
    if (!SimBoatWritePartBegin(writer, mast, u"CSimMast", error) ||
        !writer->WriteFloat3(u"BendParams0", mast->GetBendParams0(), error) ||
        !writer->WriteFloat(u"Length", mast->GetLen(), error) || !BoatFileWriteMastVisual(writer, mast, error) ||
        !BoatFileWriteBoomBracket(writer, mast, error) || !BoatFileWriteGaff(writer, mast->GetGaff(), error))
        return;
    SimBoatWriteSprit(writer, mast->GetSprit(), error);
    if (*error == 0)
        SimBoatWriteVane(writer, mast->GetVane(), error);
    if (*error == 0)
        SimBoatWriteSpinnakerPole(writer, mast->GetSpinnakerPole(), error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}
