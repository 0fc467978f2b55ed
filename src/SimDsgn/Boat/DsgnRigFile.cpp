// The rig in the boat design file: the mast with its visual and the parts it carries, the mainsail
// tuner and the gennaker pole.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnCylinder.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "SimObj/Sails/SimMainsailTuner.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.hpp"

#include <algorithm>
#include <vector>

namespace {

// Spar lengths and section radii are never below a millimetre.
constexpr float kDsgnSparMin = 0.001f;

// 0.0004, 0 and negative values become 0.001; 0.05 stays as it is.
float DsgnSparAtLeast(float value) { return std::max(value, kDsgnSparMin); }

// The gate and, when set, the object's "GUID": false with the reader's error, or true with present.
bool DsgnReadGateAndGuid(IKDQFileReader* reader, const char16_t* gate, const char16_t* className, bool* present,
                         GUID* guid, int32_t* error) {
    // The flag is read as a byte and turned into present.
    uint8_t flag;
    if (!reader->ReadBool(gate, &flag, error))
        return false;
    *present = flag != 0;
    // With a false gate no object follows, so nothing more is read and guid stays unset: callers
    // must look at present first. With a true gate the object is left open, and the caller has to
    // close it with ReadObjectEnd after its last key.
    return !*present || (reader->ReadObjectBegin(className, error) && reader->ReadGUID(u"GUID", guid, error));
}

// A part its parent refused to make ends the block.
template <typename Part>
bool DsgnMade(Part* part, int32_t* error) {
    // The reads before this succeeded, so error would still say so; the code set here tells the
    // caller why the block ended.
    if (!part)
        *error = kErrorInvalidData;
    return part != nullptr;
}

// Length, the four radii, mass and drag as spars carry them, the length and radii raised to their floor.
struct SDsgnSparKeys {
    // Nothing is set on construction. The caller reads all seven values, calls Raise and then
    // ApplyTo; using them earlier would pass on indeterminate floats.
    float len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd;

    // Mass and drag are left out on purpose of the loop's list: they have no floor and go on as
    // read.
    void Raise() {
        for (float* v : {&len, &radiusStartY, &radiusStartZ, &radiusEndY, &radiusEndZ})
            *v = DsgnSparAtLeast(*v);
    }
    // A template because the boom, the spinnaker pole and the gennaker pole are separate types
    // that share only the shape of SetParams. The order of the arguments is that of the fields.
    template <typename Part>
    void ApplyTo(Part* part) const {
        part->SetParams(len, radiusStartY, radiusStartZ, radiusEndY, radiusEndZ, mass, cd);
    }
};

// The chain stops at the first key that fails, so error keeps that key's code and the later radii
// stay unset.
bool DsgnReadSparRadii(IKDQFileReader* reader, SDsgnSparKeys& keys, int32_t* error) {
    return reader->ReadFloat(u"RadiusStartY", &keys.radiusStartY, error) &&
           reader->ReadFloat(u"RadiusStartZ", &keys.radiusStartZ, error) &&
           reader->ReadFloat(u"RadiusEndY", &keys.radiusEndY, error) &&
           reader->ReadFloat(u"RadiusEndZ", &keys.radiusEndZ, error);
}

// Keeps the key order of DsgnReadSparRadii; a key added or moved here has to change there too.
template <typename Part>
bool DsgnWriteSparRadii(IKDQFileWriter* writer, Part* part, int32_t* error) {
    return writer->WriteFloat(u"RadiusStartY", part->GetRadiusStartY(), error) &&
           writer->WriteFloat(u"RadiusStartZ", part->GetRadiusStartZ(), error) &&
           writer->WriteFloat(u"RadiusEndY", part->GetRadiusEndY(), error) &&
           writer->WriteFloat(u"RadiusEndZ", part->GetRadiusEndZ(), error);
}

// --- boom bracket and boom ---

bool DsgnReadBoom(IKDQFileReader* reader, CDsgnBoom* boom, int32_t* error) {
    // The boom has no gate, since its bracket has already made it: the caller passes the bracket's
    // boom, and this function only fills it. That is also why its GUID is set afterwards and not
    // given at creation.
    GUID guid;
    SDsgnSparKeys keys;
    float ry0, ryMax, ryMin;
    if (!reader->ReadObjectBegin(u"CDsgnBoom", error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    boom->SetGUID(&guid);
    if (!DsgnReadFrameRecord(reader, boom, error) || !reader->ReadFloat(u"Ry0", &ry0, error) ||
        !reader->ReadFloat(u"RyMax", &ryMax, error) || !reader->ReadFloat(u"RyMin", &ryMin, error) ||
        !reader->ReadFloat(u"Cd", &keys.cd, error) || !reader->ReadFloat(u"Len", &keys.len, error) ||
        !reader->ReadFloat(u"Mass", &keys.mass, error) || !DsgnReadSparRadii(reader, keys, error))
        return false;
    // Reached only when all keys were read, so a block that breaks off earlier changes no length,
    // radius or limit of the boom. The radii are raised before SetParams sees them.
    keys.Raise();
    keys.ApplyTo(boom);
    boom->SetRyMax(ryMax);
    boom->SetRyMin(ryMin);
    boom->SetRy0(ry0);
    // Registration ties the object in the file to this frame, so that a later object reference,
    // such as a cylinder's ParentFrame or AttachFrame, can lead to it.
    return DsgnRegisterFrame(reader, boom, error) && DsgnReadMeshes(reader, boom, error) &&
           reader->ReadObjectEnd(error);
}

// Writes what DsgnReadBoom reads, in the same order. No gate is written, because a bracket comes
// with its boom.
bool DsgnWriteBoom(IKDQFileWriter* writer, CDsgnBoom* boom, int32_t* error) {
    return DsgnWritePartBegin(writer, boom, u"CDsgnBoom", error) && writer->WriteFloat(u"Ry0", boom->GetRy0(), error) &&
           writer->WriteFloat(u"RyMax", boom->GetRyMax(), error) &&
           writer->WriteFloat(u"RyMin", boom->GetRyMin(), error) && writer->WriteFloat(u"Cd", boom->GetCd(), error) &&
           writer->WriteFloat(u"Len", boom->GetLen(), error) && writer->WriteFloat(u"Mass", boom->GetMass(), error) &&
           DsgnWriteSparRadii(writer, boom, error) && DsgnWriteMeshes(writer, boom, error) &&
           writer->WriteObjectEnd(error);
}

bool DsgnReadBoomBracket(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasBoomBracket", u"CDsgnBoomBracket", &present, &guid, error))
        return false;
    // A missing bracket is a valid file, so this is success and the mast simply stays without one.
    if (!present)
        return true;
    // Creating the bracket also makes its boom. The boom gets its own GUID from the file later, in
    // DsgnReadBoom.
    CDsgnBoomBracket* bracket = mast->CreateBoomBracket(&guid, &kGUIDNull);
    float rzMax, rzMin, inertiaAddZ;
    if (!DsgnMade(bracket, error) || !DsgnReadFrameRecord(reader, bracket, error) ||
        !reader->ReadFloat(u"RzMax", &rzMax, error) || !reader->ReadFloat(u"RzMin", &rzMin, error) ||
        !reader->ReadFloat(u"InertiaAddZ", &inertiaAddZ, error))
        return false;
    bracket->SetRzMax(rzMax);
    bracket->SetRzMin(rzMin);
    bracket->SetInertiaAddZ(inertiaAddZ);
    // The bracket is registered before its boom is read, and its object stays open around the boom
    // and the mainsail block. Its own meshes come after both; DsgnWriteBoomBracket writes them in
    // that order.
    return DsgnRegisterFrame(reader, bracket, error) && DsgnReadBoom(reader, bracket->GetBoom(), error) &&
           DsgnReadMainsailBlock(reader, bracket, error) && DsgnReadMeshes(reader, bracket, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteBoomBracket(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    // The gate is written even without a bracket, because the reader expects the key in either
    // case. After a false gate nothing else may be written for this part.
    CDsgnBoomBracket* bracket = mast->GetBoomBracket();
    if (!writer->WriteBool(u"HasBoomBracket", bracket != nullptr, error))
        return false;
    return !bracket || (DsgnWritePartBegin(writer, bracket, u"CDsgnBoomBracket", error) &&
                        writer->WriteFloat(u"RzMax", bracket->GetRzMax(), error) &&
                        writer->WriteFloat(u"RzMin", bracket->GetRzMin(), error) &&
                        writer->WriteFloat(u"InertiaAddZ", bracket->GetInertiaAddZ(), error) &&
                        DsgnWriteBoom(writer, bracket->GetBoom(), error) &&
                        DsgnWriteMainsailBlock(writer, bracket, error) && DsgnWriteMeshes(writer, bracket, error) &&
                        writer->WriteObjectEnd(error));
}

// --- gaff, sprit, vane, spinnaker pole ---

bool DsgnReadGaff(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasGaff", u"CDsgnGaff", &present, &guid, error))
        return false;
    if (!present)
        return true;
    // The gaff can only be made once its GUID is known, which is why the gate helper reads the
    // GUID along with the object's start.
    CDsgnGaff* gaff = mast->CreateGaff(&guid);
    float ry0;
    if (!DsgnMade(gaff, error) || !DsgnReadFrameRecord(reader, gaff, error) || !reader->ReadFloat(u"Ry0", &ry0, error))
        return false;
    // Ry0 is the gaff's one key of its own; the rest of its state comes with the frame record and
    // the meshes.
    gaff->SetRy0(ry0);
    return DsgnRegisterFrame(reader, gaff, error) && DsgnReadMeshes(reader, gaff, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteGaff(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    // A null gaff gives a false gate and nothing more, which DsgnReadGaff takes as success.
    CDsgnGaff* gaff = mast->GetGaff();
    if (!writer->WriteBool(u"HasGaff", gaff != nullptr, error))
        return false;
    return !gaff || (DsgnWritePartBegin(writer, gaff, u"CDsgnGaff", error) &&
                     writer->WriteFloat(u"Ry0", gaff->GetRy0(), error) && DsgnWriteMeshes(writer, gaff, error) &&
                     writer->WriteObjectEnd(error));
}

bool DsgnReadSprit(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasSprit", u"CDsgnSprit", &present, &guid, error))
        return false;
    if (!present)
        return true;
    CDsgnSprit* sprit = mast->CreateSprit(&guid);
    // These locals take in all four keys before the first setter runs, so the sprit never gets a
    // distance without its point.
    float gaffDistance, mastDistance;
    SFloat3 gaffPos, mastPos;
    if (!DsgnMade(sprit, error) || !DsgnReadFrameRecord(reader, sprit, error) ||
        !reader->ReadFloat(u"GaffDistance", &gaffDistance, error) ||
        !reader->ReadFloat3(u"GaffPos", &gaffPos, error) ||
        !reader->ReadFloat(u"MastDistance", &mastDistance, error) || !reader->ReadFloat3(u"MastPos", &mastPos, error))
        return false;
    sprit->SetGaffDistance(gaffDistance);
    sprit->SetGaffPos(&gaffPos);
    sprit->SetMastDistance(mastDistance);
    sprit->SetMastPos(&mastPos);
    return DsgnRegisterFrame(reader, sprit, error) && DsgnReadMeshes(reader, sprit, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteSprit(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    // Each distance is followed by its point, gaff first and mast second, as DsgnReadSprit expects
    // them.
    CDsgnSprit* sprit = mast->GetSprit();
    if (!writer->WriteBool(u"HasSprit", sprit != nullptr, error))
        return false;
    return !sprit || (DsgnWritePartBegin(writer, sprit, u"CDsgnSprit", error) &&
                      writer->WriteFloat(u"GaffDistance", sprit->GetGaffDistance(), error) &&
                      writer->WriteFloat3(u"GaffPos", sprit->GetGaffPos(), error) &&
                      writer->WriteFloat(u"MastDistance", sprit->GetMastDistance(), error) &&
                      writer->WriteFloat3(u"MastPos", sprit->GetMastPos(), error) &&
                      DsgnWriteMeshes(writer, sprit, error) && writer->WriteObjectEnd(error));
}

bool DsgnReadVane(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasVane", u"CDsgnVane", &present, &guid, error))
        return false;
    if (!present)
        return true;
    CDsgnVane* vane = mast->CreateVane(&guid);
    // The vane has no keys of its own, so there is nothing to apply between the frame record and
    // the registration. If the mast makes no vane, DsgnMade ends the chain before the null pointer
    // is used.
    return DsgnMade(vane, error) && DsgnReadFrameRecord(reader, vane, error) &&
           DsgnRegisterFrame(reader, vane, error) && DsgnReadMeshes(reader, vane, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteVane(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    CDsgnVane* vane = mast->GetVane();
    if (!writer->WriteBool(u"HasVane", vane != nullptr, error))
        return false;
    // The null test comes first, so a mast without a vane is done after its gate.
    return !vane || (DsgnWritePartBegin(writer, vane, u"CDsgnVane", error) && DsgnWriteMeshes(writer, vane, error) &&
                     writer->WriteObjectEnd(error));
}

// The spinnaker's block ends the pole's object.
bool DsgnReadSpinnakerPole(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    bool present;
    GUID guid, gybeGuid;
    if (!DsgnReadGateAndGuid(reader, u"HasSpinnakerPole", u"CDsgnSpinnakerPole", &present, &guid, error))
        return false;
    if (!present)
        return true;
    // The pole takes two GUIDs at creation, so the second must be read before the pole exists. In
    // the file it stands right after the pole's own GUID and ahead of the frame record.
    if (!reader->ReadGUID(u"GUIDGybeFrame", &gybeGuid, error))
        return false;
    CDsgnSpinnakerPole* pole = mast->CreateSpinnakerPole(&guid, &gybeGuid);
    SDsgnSparKeys keys;
    float rzMax, rzMin, ry0, inertiaAddZ;
    if (!DsgnMade(pole, error) || !DsgnReadFrameRecord(reader, pole, error) ||
        !reader->ReadFloat(u"RzMax", &rzMax, error) || !reader->ReadFloat(u"RzMin", &rzMin, error) ||
        !reader->ReadFloat(u"Ry0", &ry0, error) || !reader->ReadFloat(u"Cd", &keys.cd, error) ||
        !reader->ReadFloat(u"Len", &keys.len, error) || !reader->ReadFloat(u"Mass", &keys.mass, error) ||
        !DsgnReadSparRadii(reader, keys, error) || !reader->ReadFloat(u"InertiaAddZ", &inertiaAddZ, error))
        return false;
    // As with the boom, the values are raised and applied only after the last key was read.
    // InertiaAddZ comes after the radii in the file, so it is part of the same condition.
    keys.Raise();
    keys.ApplyTo(pole);
    pole->SetRzMax(rzMax);
    pole->SetRzMin(rzMin);
    pole->SetRy0(ry0);
    pole->SetInertiaAddZ(inertiaAddZ);
    // The spinnaker's block is read from inside the pole's object, after the pole was registered
    // and its meshes read. ReadObjectEnd closes the pole only then.
    return DsgnRegisterFrame(reader, pole, error) && DsgnReadMeshes(reader, pole, error) &&
           DsgnReadSpinnakerBlock(reader, pole, error) && reader->ReadObjectEnd(error);
}

bool DsgnWriteSpinnakerPole(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    CDsgnSpinnakerPole* pole = mast->GetSpinnakerPole();
    if (!writer->WriteBool(u"HasSpinnakerPole", pole != nullptr, error))
        return false;
    if (!pole)
        return true;
    // The start of the object is spelled out here because GUIDGybeFrame has to stand between the
    // GUID and the frame record, where the reader looks for it. The other gated parts in this code
    // use DsgnWritePartBegin for that stretch.
    const StrW className(u"CDsgnSpinnakerPole");
    // The inner cast picks the address of the CDsgnFrame base before the type is dropped. With
    // several bases, the addresses of one object's bases can differ, and the cylinders refer to
    // their frames by the frame's address. Casting the pole itself to void could give an address
    // that no reference matches.
    return writer->WriteObjectBegin(static_cast<const void*>(static_cast<CDsgnFrame*>(pole)), &className, error) &&
           writer->WriteGUID(u"GUID", pole->CDsgnFrame::GetGUID(), error) &&
           writer->WriteGUID(u"GUIDGybeFrame", &pole->GybeFrameGUID(), error) &&
           DsgnWriteFrameRecord(writer, pole, error) && writer->WriteFloat(u"RzMax", pole->GetRzMax(), error) &&
           writer->WriteFloat(u"RzMin", pole->GetRzMin(), error) && writer->WriteFloat(u"Ry0", pole->GetRy0(), error) &&
           writer->WriteFloat(u"Cd", pole->GetCd(), error) && writer->WriteFloat(u"Len", pole->GetLen(), error) &&
           writer->WriteFloat(u"Mass", pole->GetMass(), error) && DsgnWriteSparRadii(writer, pole, error) &&
           writer->WriteFloat(u"InertiaAddZ", pole->GetInertiaAddZ(), error) && DsgnWriteMeshes(writer, pole, error) &&
           DsgnWriteSpinnakerBlock(writer, pole, error) && writer->WriteObjectEnd(error);
}

// --- mast ---

bool DsgnReadMastVisual(IKDQFileReader* reader, CDsgnMast* mast, int32_t* error) {
    // The visual has no gate and is not created here: the mast supplies it, and this object is
    // read for each mast in the file.
    StrW name, fileName, source;
    if (!reader->ReadObjectBegin(u"CDsgnMastVisual", error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFileLink(u"FileName", &fileName, error) || !reader->ReadStr(u"SourceFileName", &source, error))
        return false;
    CDsgnMastVisual* visual = mast->GetMastVisual();
    visual->SetName(&name);
    // The outcome is taken from error, not from a return value, so error must be tested before the
    // block goes on. The name has been set by then even if the files are refused.
    visual->SetFileNames(&fileName, &source, error);
    // Registered by the address of its IDsgnVisual base, the same base that DsgnWriteMastVisual
    // uses to identify the object.
    return *error == 0 && reader->RegisterObject(static_cast<IDsgnVisual*>(visual), error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteMastVisual(IKDQFileWriter* writer, CDsgnMast* mast, int32_t* error) {
    CDsgnMastVisual* visual = mast->GetMastVisual();
    const StrW className(u"CDsgnMastVisual");
    // The address passed is that of the IDsgnVisual base, not of the whole object, to match the
    // registration on reading.
    return writer->WriteObjectBegin(static_cast<const void*>(static_cast<IDsgnVisual*>(visual)), &className, error) &&
           writer->WriteStr(u"Name", visual->GetName(), error) &&
           writer->WriteFileLink(u"FileName", visual->GetFileName(), error) &&
           writer->WriteStr(u"SourceFileName", visual->GetSourceFileName(), error) && writer->WriteObjectEnd(error);
}

} // namespace

// Reads the mast from the outside in: the mast's own keys are applied and the mast registered
// before its visual and the parts it carries are read, since each of those is made by or set on
// this mast. The mast's object stays open until the spinnaker pole is done. On failure the
// function returns false and leaves in the boat what was made so far.
bool DsgnReadMastBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasMast", u"CDsgnMast", &present, &guid, error))
        return false;
    if (!present)
        return true;
    CDsgnMast* mast = boat->CreateMast(&guid);
    SFloat3 bend;
    float cd, len, mass;
    SFloat2 foot, top;
    if (!DsgnMade(mast, error) || !DsgnReadFrameRecord(reader, mast, error) ||
        !reader->ReadFloat3(u"BendParams0", &bend, error) || !reader->ReadFloat(u"Cd", &cd, error) ||
        !reader->ReadFloat(u"Len", &len, error) || !reader->ReadFloat(u"Mass", &mass, error) ||
        !reader->ReadFloat2(u"RadiusFoot", &foot, error) || !reader->ReadFloat2(u"RadiusTop", &top, error))
        return false;
    // The mast holds its radii as two pairs, so it does the work of SDsgnSparKeys::Raise itself. A
    // foot of (0.08, 0.0002) becomes (0.08, 0.001).
    len = DsgnSparAtLeast(len);
    for (float* v : {&foot.x, &foot.y, &top.x, &top.y})
        *v = DsgnSparAtLeast(*v);
    // The argument order differs from the file's: mass and drag come last here, while the file has
    // Cd first.
    mast->SetParams(len, &foot, &top, mass, cd);
    mast->SetBendParams0(&bend);
    if (!DsgnRegisterFrame(reader, mast, error))
        return false;
    // The tuner gets the simulated mast, not the design frame. Without a mast in the file the
    // function has returned above, and the tuner is not touched.
    boat->GetMainsailTuner()->SetMast(mast->Sim());
    // The file's order, which DsgnWriteMastBlock repeats. Each gate stands directly after the
    // previous part's end, so leaving out or swapping a call would make the next one look for the
    // wrong key.
    return DsgnReadMastVisual(reader, mast, error) && DsgnReadBoomBracket(reader, mast, error) &&
           DsgnReadGaff(reader, mast, error) && DsgnReadSprit(reader, mast, error) &&
           DsgnReadVane(reader, mast, error) && DsgnReadSpinnakerPole(reader, mast, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteMastBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    // The parts are written inside the mast's object, so a boat without a mast gets just the false
    // gate and none of their gates.
    CDsgnMast* mast = boat->GetMast();
    if (!writer->WriteBool(u"HasMast", mast != nullptr, error))
        return false;
    // The chain stops at the first failed write and returns false with that write's error; what
    // was written up to there is not taken back.
    return !mast || (DsgnWritePartBegin(writer, mast, u"CDsgnMast", error) &&
                     writer->WriteFloat3(u"BendParams0", mast->GetBendParams0(), error) &&
                     writer->WriteFloat(u"Cd", mast->GetCd(), error) &&
                     writer->WriteFloat(u"Len", mast->GetLen(), error) &&
                     writer->WriteFloat(u"Mass", mast->GetMass(), error) &&
                     writer->WriteFloat2(u"RadiusFoot", mast->GetRadiusFoot(), error) &&
                     writer->WriteFloat2(u"RadiusTop", mast->GetRadiusTop(), error) &&
                     DsgnWriteMastVisual(writer, mast, error) && DsgnWriteBoomBracket(writer, mast, error) &&
                     DsgnWriteGaff(writer, mast, error) && DsgnWriteSprit(writer, mast, error) &&
                     DsgnWriteVane(writer, mast, error) && DsgnWriteSpinnakerPole(writer, mast, error) &&
                     writer->WriteObjectEnd(error));
}

// The tuner's seven stored values, in key order with their setters and getters.
#define DSGN_TUNER_KEYS(X)                                                                          \
    X(F_Backstay_MastBending)                                                                       \
    X(F_BoomMy_BoomRy)                                                                              \
    X(F_BoomRy_MastBending)                                                                         \
    X(F_BoomRy_TwistAbs)                                                                            \
    X(F_Cunningham_CurvatureTop)                                                                    \
    X(F_Downhaul_BoomRy)                                                                            \
    X(F_MastBending_CurvatureTop)

bool DsgnReadMainsailTunerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    // This block has no gate. Without a tuner nothing is read, and the writer writes nothing
    // either, so a file reads back only into a boat that has a tuner exactly when the saved one
    // did.
    CSimMainsailTuner* tuner = boat->GetMainsailTuner();
    if (!tuner)
        return true;
// Declares one local for each listed key, for example vF_BoomMy_BoomRy. The read macro below then
// adds one "&& ReadFloat" for each, so the keys are read in list order and the first failure stops
// the chain.
#define DSGN_TUNER_VALUE(Name) float v##Name;
    DSGN_TUNER_KEYS(DSGN_TUNER_VALUE)
#undef DSGN_TUNER_VALUE
#define DSGN_TUNER_READ(Name) && reader->ReadFloat(u"" #Name, &v##Name, error)
    if (!(reader->ReadObjectBegin(u"CSimMainsailTuner", error) DSGN_TUNER_KEYS(DSGN_TUNER_READ)) ||
        !reader->RegisterObject(tuner, error))
        return false;
#undef DSGN_TUNER_READ
// Runs after the whole chain and the registration succeeded, so a broken block leaves the tuner's
// values as they were. Each name in the list needs a matching Set and Get on the tuner.
#define DSGN_TUNER_SET(Name) tuner->Set##Name(v##Name);
    DSGN_TUNER_KEYS(DSGN_TUNER_SET)
#undef DSGN_TUNER_SET
    return reader->ReadObjectEnd(error);
}

bool DsgnWriteMainsailTunerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    // Mirrors the reader: no tuner, no output, and still success.
    CSimMainsailTuner* tuner = boat->GetMainsailTuner();
    if (!tuner)
        return true;
    const StrW className(u"CSimMainsailTuner");
// The empty u"" literal joins with the quoted name and makes the key a UTF-16 string,
// u"F_BoomRy_TwistAbs" for instance. Renaming an entry in the list therefore renames the key in
// the file too, along with the getter and setter it calls.
#define DSGN_TUNER_WRITE(Name) &&writer->WriteFloat(u"" #Name, tuner->Get##Name(), error)
    return writer->WriteObjectBegin(tuner, &className, error) DSGN_TUNER_KEYS(DSGN_TUNER_WRITE) &&
           writer->WriteObjectEnd(error);
#undef DSGN_TUNER_WRITE
}

#undef DSGN_TUNER_KEYS

// The travel and start stand twice: in the frame record and among the pole's keys, applied last.
bool DsgnReadGennakerPoleBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasGennakerPole", u"CDsgnGennakerPole", &present, &guid, error))
        return false;
    if (!present)
        return true;
    // The boat makes this pole, not the mast, so it can be read without a mast.
    CDsgnGennakerPole* pole = boat->CreateGennakerPole(&guid);
    SDsgnSparKeys keys;
    SFloat3 posDelta;
    float posRel0;
    // PosDelta and PosRel0 stand between Mass and the radii, so the keys can't be read in one go
    // with the other spar values. The writer has the same order.
    if (!DsgnMade(pole, error) || !DsgnReadFrameRecord(reader, pole, error) ||
        !reader->ReadFloat(u"Cd", &keys.cd, error) || !reader->ReadFloat(u"Len", &keys.len, error) ||
        !reader->ReadFloat(u"Mass", &keys.mass, error) || !reader->ReadFloat3(u"PosDelta", &posDelta, error) ||
        !reader->ReadFloat(u"PosRel0", &posRel0, error) || !DsgnReadSparRadii(reader, keys, error))
        return false;
    keys.Raise();
    keys.ApplyTo(pole);
    // These come after the frame record was applied and so replace its travel and start.
    pole->SetPosDelta(&posDelta);
    pole->SetPosRel0(posRel0);
    return DsgnRegisterFrame(reader, pole, error) && DsgnReadMeshes(reader, pole, error) &&
           reader->ReadObjectEnd(error);
}

bool DsgnWriteGennakerPoleBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnGennakerPole* pole = boat->GetGennakerPole();
    // A boat without the pole still gets the gate, and the reader then returns at once.
    if (!writer->WriteBool(u"HasGennakerPole", pole != nullptr, error))
        return false;
    // GetPosDelta and GetPosRel0 are called on the CDsgnFrame base by name, so the values come
    // from the frame's own getters, the same state that the frame record carries.
    return !pole || (DsgnWritePartBegin(writer, pole, u"CDsgnGennakerPole", error) &&
                     writer->WriteFloat(u"Cd", pole->GetCd(), error) &&
                     writer->WriteFloat(u"Len", pole->GetLen(), error) &&
                     writer->WriteFloat(u"Mass", pole->GetMass(), error) &&
                     writer->WriteFloat3(u"PosDelta", pole->CDsgnFrame::GetPosDelta(), error) &&
                     writer->WriteFloat(u"PosRel0", pole->CDsgnFrame::GetPosRel0(), error) &&
                     DsgnWriteSparRadii(writer, pole, error) && DsgnWriteMeshes(writer, pole, error) &&
                     writer->WriteObjectEnd(error));
}

// The rail: a block that fails after its gate leaves no rail behind.
bool DsgnReadRailBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasRail", u"CDsgnRail", &present, &guid, error))
        return false;
    if (!present)
        return true;
    // Unlike the other gated parts, the rail gets the file's GUID in a second step, once it has
    // been made.
    CDsgnRail* rail = boat->CreateRail(&kGUIDNull);
    if (!DsgnMade(rail, error))
        return false;
    rail->SetGUID(&guid);
    SFloat3 posDelta;
    float posRel0, sensitivity;
    // The result is kept instead of returned, because a failure still has to pass the clean-up
    // below.
    const bool read = DsgnReadFrameRecord(reader, rail, error) && DsgnRegisterFrame(reader, rail, error) &&
                      reader->ReadFloat3(u"PosDelta", &posDelta, error) &&
                      reader->ReadFloat(u"PosRel0", &posRel0, error) &&
                      reader->ReadFloat(u"CtrlSensDsgn", &sensitivity, error);
    // The locals hold values only if the whole chain went through; after an early stop some of
    // them are unset and must not reach the setters.
    if (read) {
        rail->SetPosDelta(&posDelta);
        rail->SetPosRel0(posRel0);
        rail->SetPosRel(posRel0); // it starts where its travel starts
        rail->SetCtrlSensDsgn(sensitivity);
    }
    // One exit for failures in the keys, the meshes and the object's end. The test of read comes
    // first, so no mesh is read from a block that already failed. After DeleteRail the rail
    // pointer must not be used.
    if (!read || !DsgnReadMeshes(reader, rail, error) || !reader->ReadObjectEnd(error)) {
        boat->DeleteRail();
        return false;
    }
    return true;
}

bool DsgnWriteRailBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    // The sensitivity follows the travel and the start; the current position is not written, since
    // the reader derives it from PosRel0.
    CDsgnRail* rail = boat->GetRail();
    if (!writer->WriteBool(u"HasRail", rail != nullptr, error))
        return false;
    return !rail || (DsgnWritePartBegin(writer, rail, u"CDsgnRail", error) &&
                     writer->WriteFloat3(u"PosDelta", rail->CDsgnFrame::GetPosDelta(), error) &&
                     writer->WriteFloat(u"PosRel0", rail->CDsgnFrame::GetPosRel0(), error) &&
                     writer->WriteFloat(u"CtrlSensDsgn", rail->GetCtrlSensDsgn(), error) &&
                     DsgnWriteMeshes(writer, rail, error) && writer->WriteObjectEnd(error));
}

bool DsgnReadDualBackstayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    bool present;
    GUID guid;
    if (!DsgnReadGateAndGuid(reader, u"HasDualBackstay", u"CDsgnDualBackstay", &present, &guid, error))
        return false;
    if (!present)
        return true;
    CDsgnDualBackstay* backstay = boat->CreateDualBackstay(&guid);
    SFloat3 boatPosP, boatPosS;
    // Count and pointer have defined start values, so an empty array gives an empty list of
    // points.
    int32_t count = 0, faceCount;
    SFloat3* positions = nullptr;
    float radius, repeat;
    // The file's segment count is 16 bits wide and widens without loss when it is passed to
    // SetRopeSegmentCount.
    int16_t segments;
    StrW texture;
    if (!DsgnMade(backstay, error) || !DsgnReadFrameRecord(reader, backstay, error) ||
        !reader->ReadFloat3(u"BoatPosP", &boatPosP, error) || !reader->ReadFloat3(u"BoatPosS", &boatPosS, error) ||
        !reader->ReadFloat3Array(u"MastPositions", &count, &positions, error))
        return false;
    // The reader reuses its buffer for the next array.
    const std::vector<SFloat3> points(positions, positions + count);
    if (!reader->ReadInt32(u"RopeFaceCount", &faceCount, error) || !reader->ReadFloat(u"RopeRadius", &radius, error) ||
        !reader->ReadInt16(u"RopeSegmentCount", &segments, error) ||
        !reader->ReadFileLink(u"RopeTexture", &texture, error) ||
        !reader->ReadFloat(u"RopeTextureRepeat", &repeat, error))
        return false;
    // The boat points and the rope values go in before the mast positions. Each AddMastPosition
    // resets the ropes, and by then these values are in place.
    backstay->SetBoatPosP(&boatPosP);
    backstay->SetBoatPosS(&boatPosS);
    backstay->SetRopeFaceCount(faceCount);
    backstay->SetRopeRadius(radius);
    backstay->SetRopeSegmentCount(segments);
    backstay->SetRopeTexture(&texture);
    backstay->SetRopeTextureRepeat(repeat);
    // Added in file order, which keeps the design's own list in the order it was saved. The
    // simulated backstay sorts its list for itself.
    for (const SFloat3& point : points)
        backstay->AddMastPosition(&point);
    // The backstay's block has no meshes, so the object ends right after the registration.
    return DsgnRegisterFrame(reader, backstay, error) && reader->ReadObjectEnd(error);
}

bool DsgnWriteDualBackstayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnDualBackstay* backstay = boat->GetDualBackstay();
    if (!writer->WriteBool(u"HasDualBackstay", backstay != nullptr, error))
        return false;
    if (!backstay)
        return true;
    // The array is passed as the address of its first point plus the count. With no points
    // GetMastPosition(0) would be out of range, so null goes with a count of 0.
    const int32_t count = backstay->GetMastPositionCount();
    // The file holds the segment count in 16 bits: out-of-range counts saturate.
    const int16_t segments = int16_t(std::clamp(backstay->GetRopeSegmentCount(), -32768, 32767));
    // The segment count written is the clamped one: 40000 is stored as 32767, where a bare cast to
    // 16 bits would give -25536.
    return DsgnWritePartBegin(writer, backstay, u"CDsgnDualBackstay", error) &&
           writer->WriteFloat3(u"BoatPosP", backstay->GetBoatPosP(), error) &&
           writer->WriteFloat3(u"BoatPosS", backstay->GetBoatPosS(), error) &&
           writer->WriteFloat3Array(u"MastPositions", count, count > 0 ? backstay->GetMastPosition(0) : nullptr,
                                    error) &&
           writer->WriteInt32(u"RopeFaceCount", backstay->GetRopeFaceCount(), error) &&
           writer->WriteFloat(u"RopeRadius", backstay->GetRopeRadius(), error) &&
           writer->WriteInt16(u"RopeSegmentCount", segments, error) &&
           writer->WriteFileLink(u"RopeTexture", backstay->GetRopeTexture(), error) &&
           writer->WriteFloat(u"RopeTextureRepeat", backstay->GetRopeTextureRepeat(), error) &&
           writer->WriteObjectEnd(error);
}

namespace {

// A reference that must name a design frame of this boat (60 otherwise) with a simulated twin (0x1001f
// otherwise); null stays null when allowed.
bool DsgnResolveCylinderFrame(CDsgnBoat* boat, void* reference, bool nullAllowed, CDsgnFrame** frame,
                              int32_t* error) {
    *frame = reference ? DsgnFrameAt(boat, reference) : nullptr;
    // A null frame means either that there was no reference or that DsgnFrameAt found no frame for
    // it. Only the first may pass, and only with nullAllowed; the caller then goes on with a null
    // frame.
    if (!*frame) {
        if (!reference && nullAllowed)
            return true;
        *error = kErrorKDQRead;
        return false;
    }
    // The frame belongs to the boat but has no simulated frame to link the cylinder to, which gets
    // an error code of its own.
    if (!(*frame)->GetSimFrame()) {
        *error = kErrorFileFormat;
        return false;
    }
    return true;
}

bool DsgnReadCylinder(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    GUID guid;
    void* parentReference = nullptr;
    void* attachReference = nullptr;
    CDsgnFrame* parent;
    // The parent has to be known before anything else, because it makes the cylinder; so its
    // reference stands ahead of the frame record, and null is refused. The frame it names must
    // already be in the boat.
    if (!reader->ReadObjectBegin(u"CDsgnCylinder", error) || !reader->ReadGUID(u"GUID", &guid, error) ||
        !reader->ReadObjRef(u"ParentFrame", &parentReference, error) ||
        !DsgnResolveCylinderFrame(boat, parentReference, false, &parent, error))
        return false;
    // Written last to first: each goes first, so that the file's order comes back on every save.
    auto* cylinder = static_cast<CDsgnCylinder*>(parent->AddCylinderFrame(&guid));
    // Takes the new cylinder to the front of its parent's list. A parent with A, B and C is saved
    // as C, B, A; reading gives C, then B C, then A B C. Without the move each load would turn the
    // order round.
    parent->MoveCylinderFirst(cylinder);
    CDsgnFrame* attach;
    SFloat3 attachPos;
    int16_t rotation;
    // A null AttachFrame is allowed here, unlike the parent. The condition resolves the reference
    // before it reads the next key, so a bad reference ends the block at once.
    if (!DsgnReadFrameRecord(reader, cylinder, error) || !reader->ReadObjRef(u"AttachFrame", &attachReference, error) ||
        !DsgnResolveCylinderFrame(boat, attachReference, true, &attach, error) ||
        !reader->ReadFloat3(u"AttachPos", &attachPos, error) || !reader->ReadInt16(u"Rotation", &rotation, error))
        return false;
    // SetAttachFrame reports through error, so the test that follows decides whether the position
    // and rotation are applied.
    cylinder->SetAttachFrame(CDsgnFrame::FaceOf(attach), error);
    if (*error != 0)
        return false;
    cylinder->SetAttachPos(&attachPos);
    cylinder->SetRotation(rotation);
    // Two sets of meshes follow each other, the cylinder's own and then its telescope's. Nothing
    // here tells them apart but their order, so the writer has to keep it.
    return DsgnRegisterFrame(reader, cylinder, error) && DsgnReadMeshes(reader, cylinder, error) &&
           DsgnReadMeshes(reader, cylinder->Telescope(), error) && reader->ReadObjectEnd(error);
}

// Each frame's own cylinders from the last to the first, then its children's, depth first.
void DsgnGatherCylinders(CDsgnFrame* frame, std::vector<CDsgnCylinder*>& out) {
    // Starts at count - 1, so a frame without cylinders skips the loop. The descending order is
    // what MoveCylinderFirst undoes on reading.
    for (int32_t i = frame->GetCylinderCount() - 1; i >= 0; --i)
        out.push_back(static_cast<CDsgnCylinder*>(frame->CylinderAt(i)));
    // Only the order among cylinders of one parent matters when the file is read, since each is
    // moved within its own parent's list.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        DsgnGatherCylinders(frame->Child(i), out);
}

} // namespace

bool DsgnReadCylindersBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    // The count is checked before the loop uses it. If a cylinder fails, the block ends there, and
    // the ones read before it stay in the boat.
    int32_t count;
    if (!reader->ReadInt32(u"CylinderCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!DsgnReadCylinder(reader, boat, error))
            return false;
    return true;
}

bool DsgnWriteCylindersBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    // All cylinders are gathered first because their number has to be written ahead of them. The
    // walk starts at the boat itself, so cylinders that hang directly on it are included.
    std::vector<CDsgnCylinder*> cylinders;
    DsgnGatherCylinders(boat, cylinders);
    if (!writer->WriteInt32(u"CylinderCount", int32_t(cylinders.size()), error))
        return false;
    const StrW className(u"CDsgnCylinder");
    for (CDsgnCylinder* cylinder : cylinders) {
        // Converted once to the frame base, whose address identifies the object in the file;
        // references to frames are written by frame address too.
        CDsgnFrame* frame = cylinder;
        // The file holds the rotation in 16 bits: out-of-range values saturate.
        const int16_t rotation = int16_t(std::clamp(cylinder->GetRotation(), -32768, 32767));
        // ParentFrame comes before the frame record because the reader needs it to make the
        // cylinder. AttachFrame may be null, and the reader accepts that. The first failed write
        // ends the block and leaves the remaining cylinders unwritten.
        if (!writer->WriteObjectBegin(static_cast<const void*>(frame), &className, error) ||
            !writer->WriteGUID(u"GUID", frame->GetGUID(), error) ||
            !writer->WriteObjRef(u"ParentFrame", static_cast<const void*>(frame->Parent()), error) ||
            !DsgnWriteFrameRecord(writer, frame, error) ||
            !writer->WriteObjRef(u"AttachFrame", static_cast<const void*>(cylinder->AttachFrame()), error) ||
            !writer->WriteFloat3(u"AttachPos", cylinder->GetAttachPos(), error) ||
            !writer->WriteInt16(u"Rotation", rotation, error) || !DsgnWriteMeshes(writer, frame, error) ||
            !DsgnWriteMeshes(writer, cylinder->Telescope(), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}
