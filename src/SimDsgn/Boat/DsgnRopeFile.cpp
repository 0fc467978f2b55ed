// The ropes, sheets and traveler in the boat design file.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.hpp"

#include <algorithm>
#include <cstdint>

namespace {

// Stores a code of the reader's own and returns false, so a caller can give up in one statement.
// It serves the faults that the reading calls do not report themselves: a missing reference, a
// frame outside the boat, a refused point.
bool DsgnRopeFail(int32_t code, int32_t* error) {
    *error = code;
    return false;
}

// Each point is added as soon as its keys are read.
bool DsgnReadRopePoints(IKDQFileReader* reader, CDsgnRopeCore* rope, int32_t* error) {
    int32_t count;
    // The count is looked at only after a successful read, because it is uninitialised until then.
    if (!reader->ReadInt32(u"PointCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    // The search for a point's frame starts at the root of the rope's document, since a rope is
    // fastened to parts other than itself. A rope without a root searches from itself.
    CDsgnFrame* top = rope->Root() ? static_cast<CDsgnFrame*>(rope->Root()) : rope;
    for (int32_t i = 0; i < count; ++i) {
        int16_t segments;
        SFloat3 pos;
        void* reference = nullptr;
        uint8_t fixed;
        float lTotal;
        // The keys come in the order in which DsgnWriteRopePoints writes them. LTotal is stored
        // for free points too, so it is read before Fixed is acted on.
        if (!reader->ReadInt16(u"SegmentCount", &segments, error) || !reader->ReadFloat3(u"Pos", &pos, error) ||
            !reader->ReadObjRef(u"Frame", &reference, error) || !reader->ReadBool(u"Fixed", &fixed, error) ||
            !reader->ReadFloat(u"LTotal", &lTotal, error))
            return false;
        // An empty reference is a format error, while a reference that leads to no frame of this
        // boat is reported below as a read error.
        if (!reference)
            return DsgnRopeFail(kErrorFileFormat, error);
        // Any registered object may be named: only a frame of this boat is taken.
        CDsgnFrame* frame = DsgnFrameAt(top, reference);
        if (!frame)
            return DsgnRopeFail(kErrorKDQRead, error);
        // Only a fixed point takes its LTotal from the file. For a free point the value read is
        // left unused.
        SDsgnRopePoint* point = fixed ? rope->AddPointFixed(frame->Face(), &pos, segments, lTotal)
                                      : rope->AddPoint(frame->Face(), &pos, segments);
        // A null point means that the rope refused the frame or the values. The read ends there,
        // and the points added before it are not taken out again here.
        if (!point)
            return DsgnRopeFail(kErrorFileFormat, error);
    }
    return true;
}

// Writes the count and then the five keys of each point. Keys, types and order must stay in step
// with DsgnReadRopePoints, or files written by one cannot be read by the other.
bool DsgnWriteRopePoints(IKDQFileWriter* writer, CDsgnRopeCore* rope, int32_t* error) {
    if (!writer->WriteInt32(u"PointCount", rope->GetPointCount(), error))
        return false;
    for (int32_t i = 0; i < rope->GetPointCount(); ++i) {
        const SDsgnRopePoint& point = *rope->GetPoint(i);
        // The file holds 16 bits: a larger count keeps its sign and the nearest value.
        const int32_t segments = std::clamp<int32_t>(point.SegmentCount, INT16_MIN, INT16_MAX);
        // A segment count of 40000 is written as 32767 and one of -40000 as -32768. The frame goes
        // out as its CDsgnFrame address: an interface pointer to the same part may hold another
        // address, and a void pointer keeps no type to correct it by.
        if (!writer->WriteInt16(u"SegmentCount", segments, error) || !writer->WriteFloat3(u"Pos", &point.Pos, error) ||
            !writer->WriteObjRef(u"Frame", static_cast<const void*>(rope->PointFrame(i)), error) ||
            !writer->WriteBool(u"Fixed", point.Fixed, error) || !writer->WriteFloat(u"LTotal", point.LTotal, error))
            return false;
    }
    return true;
}

// All eight read before any is applied.
bool DsgnReadRopeMaterial(IKDQFileReader* reader, CDsgnRopeCore* rope, int32_t* error) {
    int32_t faceCount;
    float radius, eFactor, matE, strainMax, stressMax, ropeLen;
    StrW matName;
    if (!reader->ReadInt32(u"FaceCount", &faceCount, error) || !reader->ReadFloat(u"Radius", &radius, error) ||
        !reader->ReadFloat(u"EFactor", &eFactor, error) || !reader->ReadFloat(u"MatE", &matE, error) ||
        !reader->ReadStr(u"MatName", &matName, error) || !reader->ReadFloat(u"MatStrainMax", &strainMax, error) ||
        !reader->ReadFloat(u"MatStressMax", &stressMax, error) || !reader->ReadFloat(u"RopeLen", &ropeLen, error))
        return false;
    // A failed read has returned by now with the material untouched. The values go through the
    // rope's ordinary setters, so loading has the same effects as editing them one by one.
    rope->SetFaceCount(faceCount);
    rope->SetRadius(radius);
    rope->SetEFactor(eFactor);
    rope->SetMatE(matE);
    rope->SetMatName(&matName);
    rope->SetMatStrainMax(strainMax);
    rope->SetMatStressMax(stressMax);
    rope->SetRopeLen(ropeLen);
    return true;
}

// The keys mirror DsgnReadRopeMaterial, so one added here must be added there at the same place.
// The chain stops at the first write that fails and returns false.
bool DsgnWriteRopeMaterial(IKDQFileWriter* writer, CDsgnRopeCore* rope, int32_t* error) {
    return writer->WriteInt32(u"FaceCount", rope->GetFaceCount(), error) &&
           writer->WriteFloat(u"Radius", rope->GetRadius(), error) &&
           writer->WriteFloat(u"EFactor", rope->GetEFactor(), error) &&
           writer->WriteFloat(u"MatE", rope->GetMatE(), error) &&
           writer->WriteStr(u"MatName", rope->GetMatName(), error) &&
           writer->WriteFloat(u"MatStrainMax", rope->GetMatStrainMax(), error) &&
           writer->WriteFloat(u"MatStressMax", rope->GetMatStressMax(), error) &&
           writer->WriteFloat(u"RopeLen", rope->GetRopeLen(), error);
}

// Fills the visual that the rope already owns instead of creating one, which is why no create
// function is passed in.
bool DsgnReadRopeVisual(IKDQFileReader* reader, CDsgnRopeCore* rope, int32_t* error) {
    StrW name, texture;
    float repeat;
    IDsgnRopeVisual* visual = rope->GetVisual();
    if (!reader->ReadObjectBegin(u"CDsgnRopeVisual", error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFileLink(u"TextureFileName", &texture, error) ||
        !reader->ReadFloat(u"TextureRepeat", &repeat, error))
        return false;
    // Applied only after all the keys are read. Setting the texture name reloads the texture each
    // time, so it is done once, with the final name.
    visual->SetName(&name);
    visual->SetTextureFileName(&texture);
    visual->SetTextureRepeat(repeat);
    // The visual is registered as the same interface pointer type that DsgnWriteRopeVisual hands
    // to the writer, and before its object is closed.
    return reader->RegisterObject(static_cast<void*>(visual), error) && reader->ReadObjectEnd(error);
}

// Saves only the name, the texture link and the repeat. The visual's mesh file names are not
// stored.
bool DsgnWriteRopeVisual(IKDQFileWriter* writer, CDsgnRopeCore* rope, int32_t* error) {
    IDsgnRopeVisual* visual = rope->GetVisual();
    const StrW visualClass(u"CDsgnRopeVisual");
    return writer->WriteObjectBegin(static_cast<const void*>(visual), &visualClass, error) &&
           writer->WriteStr(u"Name", visual->GetName(), error) &&
           writer->WriteFileLink(u"TextureFileName", visual->GetTextureFileName(), error) &&
           writer->WriteFloat(u"TextureRepeat", visual->GetTextureRepeat(), error) && writer->WriteObjectEnd(error);
}

// Reads one plain rope: part header, points, material, visual, end. The create function makes the
// rope from the GUID and so decides its place in the boat: the jib stay, the backstay or the list
// of free ropes.
template <typename Create>
bool DsgnReadRopeObject(IKDQFileReader* reader, Create create, int32_t* error) {
    CDsgnRopeCore* rope = DsgnReadPartBegin(reader, u"CDsgnRope", error, create);
    // A null rope ends the chain before anything uses it. The order is that of the file and must
    // match DsgnWriteRopeObject.
    return rope && DsgnReadRopePoints(reader, rope, error) && DsgnReadRopeMaterial(reader, rope, error) &&
           DsgnReadRopeVisual(reader, rope, error) && reader->ReadObjectEnd(error);
}

// The class name must be the one that DsgnReadRopeObject asks for. Both callers pass CDsgnRope,
// whichever role the rope has in the boat.
bool DsgnWriteRopeObject(IKDQFileWriter* writer, CDsgnRopeCore* rope, const char16_t* className, int32_t* error) {
    return DsgnWritePartBegin(writer, rope, className, error) && DsgnWriteRopePoints(writer, rope, error) &&
           DsgnWriteRopeMaterial(writer, rope, error) && DsgnWriteRopeVisual(writer, rope, error) &&
           writer->WriteObjectEnd(error);
}

// Reads a rope that the boat may lack: a flag, then the rope only if the flag is set. A cleared
// flag counts as success, and the create function is not called.
template <typename Create>
bool DsgnReadSingleRope(IKDQFileReader* reader, const char16_t* flagKey, Create create, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(flagKey, &present, error))
        return false;
    return !present || DsgnReadRopeObject(reader, create, error);
}

// The flag is written for a null rope too, because the reader expects it in either case. Nothing
// else follows it then.
bool DsgnWriteSingleRope(IKDQFileWriter* writer, const char16_t* flagKey, CDsgnRopeCore* rope, int32_t* error) {
    return writer->WriteBool(flagKey, rope != nullptr, error) &&
           (!rope || DsgnWriteRopeObject(writer, rope, u"CDsgnRope", error));
}

// Reads an optional sheet, which is a rope with five keys of its own between material and visual.
// The points must be read first, because the hand and pully indices are checked against their
// number.
template <typename Create>
bool DsgnReadSheet(IKDQFileReader* reader, const char16_t* flagKey, const char16_t* className, Create create,
                   int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(flagKey, &present, error))
        return false;
    if (!present)
        return true;
    // The create function returns a plain rope pointer, so this unchecked cast holds only while it
    // makes a sheet, as those from DSGN_DEFINE_SHEET_BLOCK do. A null pointer stays null through
    // the cast.
    auto* sheet = static_cast<CDsgnSheetCore*>(DsgnReadPartBegin(reader, className, error, create));
    if (!sheet || !DsgnReadRopePoints(reader, sheet, error) || !DsgnReadRopeMaterial(reader, sheet, error))
        return false;
    int32_t hand, pully;
    float maxPullForce, sensFactor;
    StrW sound;
    // All five are read before any is applied, so a failure here leaves the sheet's own settings
    // as they were created.
    if (!reader->ReadInt32(u"HandIndex", &hand, error) || !reader->ReadFloat(u"MaxPullForce", &maxPullForce, error) ||
        !reader->ReadInt32(u"PullyIndex", &pully, error) || !reader->ReadFloat(u"SensFactor", &sensFactor, error) ||
        !reader->ReadFileLink(u"SndRope", &sound, error))
        return false;
    sheet->SetMaxPullForce(maxPullForce);
    sheet->SetSensFactor(sensFactor);
    sheet->SetSndRope(&sound);
    // The sheet physics indexes the rope with them: an index off the points is dropped.
    const auto onPoints = [sheet](int32_t index) { return index >= -1 && index < sheet->GetPointCount(); };
    // With four points, -1 to 3 are accepted and 4 is dropped; with no points only -1 passes. A
    // dropped index leaves the sheet's present value and does not fail the read.
    if (onPoints(hand))
        sheet->SetHandIndex(hand);
    if (onPoints(pully))
        sheet->SetPullyIndex(pully);
    // The visual comes after the sheet's own keys, not straight after the material as in a plain
    // rope.
    return DsgnReadRopeVisual(reader, sheet, error) && reader->ReadObjectEnd(error);
}

// Mirrors DsgnReadSheet key by key. A null sheet leaves only a cleared flag in the file.
bool DsgnWriteSheet(IKDQFileWriter* writer, const char16_t* flagKey, const char16_t* className, CDsgnSheetCore* sheet,
                    int32_t* error) {
    if (!writer->WriteBool(flagKey, sheet != nullptr, error))
        return false;
    return !sheet || (DsgnWritePartBegin(writer, sheet, className, error) && DsgnWriteRopePoints(writer, sheet, error) &&
                      DsgnWriteRopeMaterial(writer, sheet, error) &&
                      writer->WriteInt32(u"HandIndex", sheet->GetHandIndex(), error) &&
                      writer->WriteFloat(u"MaxPullForce", sheet->GetMaxPullForce(), error) &&
                      writer->WriteInt32(u"PullyIndex", sheet->GetPullyIndex(), error) &&
                      writer->WriteFloat(u"SensFactor", sheet->GetSensFactor(), error) &&
                      writer->WriteFileLink(u"SndRope", sheet->GetSndRope(), error) &&
                      DsgnWriteRopeVisual(writer, sheet, error) && writer->WriteObjectEnd(error));
}

} // namespace

// Makes the read and write functions of one sheet kind. The kind's name is pasted into the flag
// key, the class name in the file and the boat's Create and Get methods, so renaming a kind also
// changes the file format. The lambda names its return type to hand the sheet on as a
// CDsgnRopeCore.
#define DSGN_DEFINE_SHEET_BLOCK(Name)                                                               \
    bool DsgnRead##Name##Block(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {          \
        return DsgnReadSheet(reader, u"Has" #Name, u"CDsgn" #Name,                                  \
                             [boat](const GUID* guid) -> CDsgnRopeCore* { return boat->Create##Name(guid); }, \
                             error);                                                                 \
    }                                                                                                \
    bool DsgnWrite##Name##Block(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {         \
        return DsgnWriteSheet(writer, u"Has" #Name, u"CDsgn" #Name, boat->Get##Name(), error);      \
    }
// Expands once for each kind in the list. A new kind needs matching Create and Get methods on the
// boat, and its Get must return a sheet.
DSGN_SHEET_KINDS(DSGN_DEFINE_SHEET_BLOCK)
#undef DSGN_DEFINE_SHEET_BLOCK

// A jib read before its stay stands on it once the stay is read.
bool DsgnReadJibStayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    if (!DsgnReadSingleRope(
            reader, u"HasJibStay", [boat](const GUID* guid) -> CDsgnRopeCore* { return boat->CreateJibStay(guid); },
            error))
        return false;
    // The jib and its stay are joined only when both exist. With no jib yet, or no stay in the
    // file, this step does nothing and the read still succeeds.
    if (boat->GetJib() && boat->GetJibStay())
        boat->GetJib()->SetJibStay(boat->GetJibStay());
    return true;
}

// The link from jib to stay is not written here. DsgnReadJibStayBlock makes it again from the
// presence of both.
bool DsgnWriteJibStayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    return DsgnWriteSingleRope(writer, u"HasJibStay", boat->GetJibStay(), error);
}

// Same layout as the jib stay under another flag, but with no sail to join afterwards.
bool DsgnReadBackstayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    return DsgnReadSingleRope(
        reader, u"HasBackstay", [boat](const GUID* guid) -> CDsgnRopeCore* { return boat->CreateBackstay(guid); },
        error);
}

bool DsgnWriteBackstayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    return DsgnWriteSingleRope(writer, u"HasBackstay", boat->GetBackstay(), error);
}

// Free ropes have a count in place of a flag. The first one that fails ends the read, and those
// already added stay in the boat.
bool DsgnReadRopesBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"RopeCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    const auto add = [boat](const GUID* guid) -> CDsgnRopeCore* { return boat->AddRope(guid); };
    for (int32_t i = 0; i < count; ++i)
        if (!DsgnReadRopeObject(reader, add, error))
            return false;
    return true;
}

// Each rope is written with the same class name and layout as the two stays, so DsgnReadRopeObject
// serves all of them.
bool DsgnWriteRopesBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    if (!writer->WriteInt32(u"RopeCount", boat->GetRopeCount(), error))
        return false;
    for (int32_t i = 0; i < boat->GetRopeCount(); ++i)
        if (!DsgnWriteRopeObject(writer, boat->GetRope(i), u"CDsgnRope", error))
            return false;
    return true;
}

// The traveler has no point block like the other ropes. The file holds its six positions and four
// numbers instead, followed by material, visual and meshes.
bool DsgnReadTravelerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasTraveler", &present, error))
        return false;
    if (!present)
        return true;
    // This lambda keeps the traveler's own type, so no cast is needed as it is for the sheets.
    CDsgnTraveler* traveler =
        DsgnReadPartBegin(reader, u"CDsgnTraveler", error, [boat](const GUID* guid) { return boat->CreateTraveler(guid); });
    if (!traveler)
        return false;
    float heightMax, heightMin, sensitivity, loopLen;
    SFloat3 boom, centre, port, starboard, tiller1, tiller2;
    // All ten before any, then in the order that the simulated traveler lays itself out from.
    if (!reader->ReadFloat(u"BlockHeightMax", &heightMax, error) ||
        !reader->ReadFloat(u"BlockHeightMin", &heightMin, error) ||
        !reader->ReadFloat(u"CtrlSensDsgn", &sensitivity, error) || !reader->ReadFloat(u"LoopLen", &loopLen, error) ||
        !reader->ReadFloat3(u"PBoom", &boom, error) || !reader->ReadFloat3(u"PDeckCenter", &centre, error) ||
        !reader->ReadFloat3(u"PDeckP", &port, error) || !reader->ReadFloat3(u"PDeckS", &starboard, error) ||
        !reader->ReadFloat3(u"PTiller1", &tiller1, error) || !reader->ReadFloat3(u"PTiller2", &tiller2, error))
        return false;
    // The file has the maximum height before the minimum, but the setter takes the minimum first.
    // The deck points differ too: centre, port, starboard in the file, and port, starboard, centre
    // in the call. The arguments share one type, so a swap would still compile.
    traveler->SetBlockHeights(heightMin, heightMax);
    traveler->SetLoopLen(loopLen);
    traveler->SetPDecks(&port, &starboard, &centre);
    traveler->SetPBoom(&boom);
    traveler->SetPTillers(&tiller1, &tiller2);
    traveler->SetCtrlSensDsgn(sensitivity);
    return DsgnReadRopeMaterial(reader, traveler, error) && DsgnReadRopeVisual(reader, traveler, error) &&
           DsgnReadMeshes(reader, traveler, error) && reader->ReadObjectEnd(error);
}

// Mirrors DsgnReadTravelerBlock, with the keys in file order and not in the order of the setters.
// A missing traveler writes only its flag.
bool DsgnWriteTravelerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnTraveler* traveler = boat->GetTraveler();
    if (!writer->WriteBool(u"HasTraveler", traveler != nullptr, error))
        return false;
    return !traveler ||
           (DsgnWritePartBegin(writer, traveler, u"CDsgnTraveler", error) &&
            writer->WriteFloat(u"BlockHeightMax", traveler->GetBlockHeightMax(), error) &&
            writer->WriteFloat(u"BlockHeightMin", traveler->GetBlockHeightMin(), error) &&
            writer->WriteFloat(u"CtrlSensDsgn", traveler->GetCtrlSensDsgn(), error) &&
            writer->WriteFloat(u"LoopLen", traveler->GetLoopLen(), error) &&
            writer->WriteFloat3(u"PBoom", traveler->GetPBoom(), error) &&
            writer->WriteFloat3(u"PDeckCenter", traveler->GetPDeckCenter(), error) &&
            writer->WriteFloat3(u"PDeckP", traveler->GetPDeckP(), error) &&
            writer->WriteFloat3(u"PDeckS", traveler->GetPDeckS(), error) &&
            writer->WriteFloat3(u"PTiller1", traveler->GetPTiller1(), error) &&
            writer->WriteFloat3(u"PTiller2", traveler->GetPTiller2(), error) &&
            DsgnWriteRopeMaterial(writer, traveler, error) && DsgnWriteRopeVisual(writer, traveler, error) &&
            DsgnWriteMeshes(writer, traveler, error) && writer->WriteObjectEnd(error));
}
