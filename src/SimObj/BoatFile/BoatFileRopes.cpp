// The rope sections: the rope records (points, values, visual), the sheet-handling record, the
// backstay, the jib stay, the two-legged backstay, the eight sheets and the free ropes.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnRailBackstay.h"
#include "SimDsgn/Boat/DsgnSheet.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

#include <climits>
#include <type_traits>
#include <vector>

namespace {

// What a rope section does with its rope: the backstay takes its matrix, sheets carry the handling
// record, the jib stay goes to the jib.
enum EBoatFileRopeKind : int32_t { kRopePlain, kRopeBackstay, kRopeJibStay, kRopeSheet };


// Shared body of the rope, stay and sheet readers. The Rope type is deduced from the factory
// passed in, and kind selects the two extras tested at run time, the matrix and the link to the
// jib. The steps follow the key order BoatFileWriteRopeObject writes: frame record, points,
// values, handling for a sheet, then the visual. On failure the rope already made stays on the
// boat as far as it was filled; the caller learns of it through error alone.
template <typename Rope>
void ReadRopeObject(IKDQFileReader* reader, CSimBoat* boat, const char16_t* className, int32_t kind,
                    Rope* (*create)(CSimBoat*, const GUID&), int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    // The record is read before the rope exists because the factory needs its guid.
    if (!SimBoatOpenPart(reader, className, &record, error))
        return;
    Rope* rope = create(boat, record.guid);
    if (!SimBoatPartMade(rope, error))
        return;
    // The matrix from the record is applied for the backstay alone. For the other kinds it is
    // read, since its keys stand in the file, and then dropped.
    SimBoatNamePart(rope, record, kind == kRopeBackstay);
    // The rope is registered before its visual is read, so it comes ahead of the visual in
    // registration order.
    if (!reader->RegisterObject(rope, error))
        return;
    SimBoatReadRopePoints(reader, boat, rope, error);
    // Each helper below starts by setting error to 0, so error must be tested before every call.
    // Without the test a failure in the points would be wiped out by the values that follow.
    if (*error == 0)
        SimBoatReadRopeValues(reader, rope, error);
    // Chosen at compile time by the factory's return type, not by kind: SimBoatReadSheetHandling
    // takes a CSimSheet, so this call would not compile for a plain CSimRope. It must come after
    // the points, because the indices are checked against the point count.
    if constexpr (std::is_same_v<Rope, CSimSheet>)
        if (*error == 0)
            SimBoatReadSheetHandling(reader, rope, error);
    if (*error == 0)
        SimBoatReadRopeVisual(reader, rope, error);
    if (*error != 0)
        return;
    // The link is made here only if the jib already exists, so the jib has to be read before its
    // stay. With no jib the rope is still read and kept, without a link.
    if (kind == kRopeJibStay && boat->jib) {
        boat->jib->jibStay = rope;
        boat->jib->MarkDirty();
    }
    reader->ReadObjectEnd(error);
}

// Builds a lambda without captures that calls the boat's matching factory: Backstay becomes
// b->CreateBackstay(g). The unary plus at the places of use turns it into a plain function
// pointer, which ReadRopeObject needs to deduce Rope; template deduction does not look through a
// lambda's conversion.
#define BOAT_FILE_ROPE_FACTORY(Name, Class) [](CSimBoat* b, const GUID& g) -> Class* { return b->Create##Name(g); }

} // namespace

// Appends the points to the rope as they are read, so points before a failing one remain on it. A
// count of zero or less adds none and is no error.
void SimBoatReadRopePoints(IKDQFileReader* reader, CSimBoat* boat, CSimRope* rope, int32_t* error) {
    *error = 0;
    int32_t count;
    if (!reader->ReadInt32(u"PointCount", &count, error))
        return;
    // One point at a time: a count larger than the file holds ends at the first missing key.
    for (int32_t i = 0; i < count; ++i) {
        int16_t segments;
        SFloat3 pos;
        CSimFrame* frame;
        uint8_t fixed;
        float length;
        // The frame reference may not be empty here: a point must name a frame in the boat's tree,
        // the boat itself included, or the read ends with kErrorFileFormat. The keys must be read
        // in this order, the one the writer uses.
        if (!reader->ReadInt16(u"SegmentCount", &segments, error) || !reader->ReadFloat3(u"Pos", &pos, error) ||
            !SimBoatReadFrameRef(reader, u"Frame", boat, false, &frame, error) ||
            !reader->ReadBool(u"Fixed", &fixed, error) || !reader->ReadFloat(u"LTotal", &length, error))
            return;
        // LTotal is read for every point to stay in step with the file, but it only has a use for
        // a fixed one.
        if (fixed)
            rope->AddFixedPoint(frame, pos, segments, length);
        else
            rope->AddPoint(frame, pos, segments);
    }
}

// All three values are read before the first is set, so a failed read leaves the rope's own values
// as they were.
void SimBoatReadRopeValues(IKDQFileReader* reader, CSimRope* rope, int32_t* error) {
    *error = 0;
    int16_t faceCount;
    float radius, length;
    if (!reader->ReadInt16(u"FaceCount", &faceCount, error) || !reader->ReadFloat(u"Radius", &radius, error) ||
        !reader->ReadFloat(u"RopeLen", &length, error))
        return;
    rope->SetFaceCount(faceCount);
    rope->SetRadius(radius);
    // Assigned directly and after the points were added, so the length from the file is the one
    // that stands when this returns.
    rope->length = length;
}

// Reads the visual's record, which is expected for every rope, whether or not the simulated rope
// has a visual to receive it.
void SimBoatReadRopeVisual(IKDQFileReader* reader, CSimRope* rope, int32_t* error) {
    *error = 0;
    StrW name, texture;
    float repeat;
    if (!reader->ReadObjectBegin(u"CSimRopeVisual", error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFileLink(u"TextureFileName", &texture, error) ||
        !reader->ReadFloat(u"TextureRepeat", &repeat, error))
        return;
    CSimRopeVisual* visual = rope->visual;
    // Without a visual the values read above are dropped. An empty texture name leaves the
    // visual's present texture alone, while the name and the repeat are set in either case.
    if (visual) {
        if (texture.length > 0)
            visual->SetTextureFileName(texture);
        visual->SetName(name);
        visual->textureRepeat = repeat;
    }
    // A rope without its visual still needs an object to register.
    if (reader->RegisterObject(visual ? static_cast<void*>(visual) : static_cast<void*>(rope), error))
        reader->ReadObjectEnd(error);
}

// Needs the points to be on the rope already. An index out of range is skipped without an error
// and the sheet keeps the value it had.
void SimBoatReadSheetHandling(IKDQFileReader* reader, CSimSheet* sheet, int32_t* error) {
    *error = 0;
    int32_t hand, pulley;
    StrW sound;
    if (!reader->ReadInt32(u"HandIndex", &hand, error) || !reader->ReadInt32(u"PullyIndex", &pulley, error) ||
        !reader->ReadFileLink(u"SndRope", &sound, error))
        return;
    // With 4 points last is 3, so indices from -1 to 3 are taken and 4 is ignored. A rope without
    // points gives -1, which leaves -1 as the one index accepted.
    const int32_t last = sheet->PointCount() - 1;
    // -1 means none; an index below it is as far out as one above the last point.
    if (hand >= -1 && hand <= last)
        sheet->handIndex = hand;
    if (pulley >= -1 && pulley <= last)
        sheet->pulleyIndex = pulley;
    // The sound is attached at the pulley's point, so a pulley of -1, though a valid setting, adds
    // no sound.
    if (pulley >= 0 && pulley <= last)
        sheet->AddSound(pulley, sound, 0.05f, error);
    // Runs even when no sound was added. Its outcome is left in error, which ReadRopeObject tests
    // before it goes on to the visual.
    SimBoatLinkLoaded(sound, error);
}

// The unnamed count has no use for a single rope; it gives this reader the same signature as
// SimBoatReadRopes.
void SimBoatReadBackstay(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    ReadRopeObject(reader, boat, u"CSimRope", kRopeBackstay, +BOAT_FILE_ROPE_FACTORY(Backstay, CSimRope), error);
}

void SimBoatReadJibStay(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    ReadRopeObject(reader, boat, u"CSimRope", kRopeJibStay, +BOAT_FILE_ROPE_FACTORY(JibStay, CSimRope), error);
}

// The loop has to stop at the first error itself: ReadRopeObject clears error on entry, so one
// more pass would hide the failure.
void SimBoatReadRopes(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count && *error == 0; ++i)
        ReadRopeObject(reader, boat, u"CSimRope", kRopePlain, +BOAT_FILE_ROPE_FACTORY(Rope, CSimRope), error);
}

// Defines one section reader per sheet. Name picks both the function and the boat's factory, while
// className is the class the file must hold for the object. The factory type is CSimSheet in each
// case, which is what brings in the handling record.
#define BOAT_FILE_SHEET_STEP(Name, className)                                                                 \
    void SimBoatRead##Name(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {                 \
        ReadRopeObject(reader, boat, className, kRopeSheet, +BOAT_FILE_ROPE_FACTORY(Name, CSimSheet), error); \
    }
// Expands to SimBoatReadForeSheetP, which creates its rope through CreateForeSheetP. The class
// names in this list must agree with those in the writer's list below.
BOAT_FILE_SHEET_STEP(ForeSheetP, u"CSimSheet")
BOAT_FILE_SHEET_STEP(ForeSheetS, u"CSimSheet")
BOAT_FILE_SHEET_STEP(SelfTackingJibSheet, u"CSimSelfTackingJibSheet")
BOAT_FILE_SHEET_STEP(GennakerSheetP, u"CSimSheet")
BOAT_FILE_SHEET_STEP(GennakerSheetS, u"CSimSheet")
BOAT_FILE_SHEET_STEP(MainSheet, u"CSimSheet")
BOAT_FILE_SHEET_STEP(SpinnakerSheetP, u"CSimSheet")
BOAT_FILE_SHEET_STEP(SpinnakerSheetS, u"CSimSheet")
#undef BOAT_FILE_SHEET_STEP

void SimBoatReadDualBackstay(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 portPos, starboardPos;
    int32_t mastCount = 0, faceCount;
    SFloat3* mastPositions = nullptr;
    float radius, repeat;
    int16_t segments;
    StrW texture;
    // No rope records follow this head: the object holds two boat positions, the mast positions
    // and one set of rope settings shared by both sides.
    if (!SimBoatOpenPart(reader, u"CSimDualBackstay", &record, error))
        return;
    CSimDualBackstay* backstay = boat->CreateDualBackstay(record.guid);
    if (!SimBoatPartMade(backstay, error))
        return;
    SimBoatNamePart(backstay, record, false);
    const bool read = reader->ReadFloat3(u"BoatPosP", &portPos, error) &&
                      reader->ReadFloat3(u"BoatPosS", &starboardPos, error) &&
                      reader->ReadFloat3Array(u"MastPositions", &mastCount, &mastPositions, error);
    // The reads are split in two here so that the mast positions can be copied out before the
    // reader is used again.
    if (!read)
        return;
    // The reader's buffer lasts until its next array read.
    const std::vector<SFloat3> mast(mastPositions, mastPositions + mastCount);
    if ( !reader->ReadInt32(u"RopeFaceCount", &faceCount, error) ||
        !reader->ReadFloat(u"RopeRadius", &radius, error) || !reader->ReadInt16(u"RopeSegmentCount", &segments, error) ||
        !reader->ReadFileLink(u"RopeTexture", &texture, error) ||
        !reader->ReadFloat(u"RopeTextureRepeat", &repeat, error))
        return;
    // Side 0 is the P position and side 1 the S position. Nothing but the name is set until all
    // keys have been read.
    backstay->SetSideBoatPos(0, portPos);
    backstay->SetSideBoatPos(1, starboardPos);
    backstay->SetRopeFaceCount(faceCount);
    backstay->SetRopeRadius(radius);
    backstay->SetRopeSegmentCount(segments);
    backstay->SetRopeTexture(texture);
    backstay->SetRopeTextureRepeat(repeat);
    // Positions are appended in file order, which is the order the writer took them from the
    // design.
    for (const SFloat3& position : mast)
        backstay->AddMastPosition(position);
    if (reader->RegisterObject(backstay, error))
        reader->ReadObjectEnd(error);
}

namespace {

// Counts held as 32 bits and stored as 16: one beyond that range keeps its side of it.
int16_t BoatFileInt16(int32_t value) {
    // For example 40000 becomes 32767 and -40000 becomes -32768, where a bare cast would turn
    // 40000 into -25536. Values within the range pass unchanged.
    return int16_t(value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value));
}

// The rope-point record of a design rope; each point names the part its own section wrote before.
bool BoatFileWriteRopePoints(IKDQFileWriter* writer, IBoatDesignSource* design, CDsgnRopeCore* rope, int32_t* error) {
    const int32_t count = rope->GetPointCount();
    if (!writer->WriteInt32(u"PointCount", count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const SDsgnRopePoint* point = rope->GetPoint(i);
        // The length is written for loose points too, because the reader asks for LTotal whatever
        // Fixed says.
        if (!writer->WriteInt16(u"SegmentCount", BoatFileInt16(point->SegmentCount), error) ||
            !writer->WriteFloat3(u"Pos", &point->Pos, error) ||
            !SimBoatWriteFrameRef(writer, u"Frame", rope->PointFrame(i), design, error) ||
            !writer->WriteBool(u"Fixed", point->Fixed, error) || !writer->WriteFloat(u"LTotal", point->LTotal, error))
            return false;
    }
    return true;
}

// A rope object: frame record, points, values, for a sheet its handling, and the visual.
bool BoatFileWriteRopeObject(IKDQFileWriter* writer, IBoatDesignSource* design, CDsgnFrame* part, const char16_t* className,
                     bool sheet, int32_t* error) {
    // A cast of a null part gives null, so an absent rope and a part of the wrong type end alike
    // in kErrorInvalidData. This is settled before the first write, so no opened object is left
    // behind.
    auto* rope = dynamic_cast<CDsgnRopeCore*>(part);
    auto* sheetCore = dynamic_cast<CDsgnSheetCore*>(part);
    if (!rope || (sheet && !sheetCore)) {
        *error = kErrorInvalidData;
        return false;
    }
    if (!SimBoatWritePartBegin(writer, rope, className, error) || !BoatFileWriteRopePoints(writer, design, rope, error) ||
        !SimBoatWriteRopeValues(writer, rope, error))
        return false;
    // The sheet flag decides, not the part's type: the reader looks for these three keys only when
    // its factory makes a CSimSheet, so the flag must match that choice.
    if (sheet && !(writer->WriteInt32(u"HandIndex", sheetCore->GetHandIndex(), error) &&
                   writer->WriteInt32(u"PullyIndex", sheetCore->GetPullyIndex(), error) &&
                   writer->WriteFileLink(u"SndRope", sheetCore->GetSndRope(), error)))
        return false;
    return SimBoatWriteRopeVisual(writer, rope, error) && writer->WriteObjectEnd(error);
}

} // namespace

// Takes the general frame type and finds the rope by cast. Unlike the section writers it does not
// clear error, so a caller can chain it.
bool SimBoatWriteRopeValues(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    auto* rope = dynamic_cast<CDsgnRopeCore*>(design);
    if (!rope) {
        *error = kErrorInvalidData;
        return false;
    }
    // The face count is narrowed because the reader fetches it as 16 bits.
    return writer->WriteInt16(u"FaceCount", BoatFileInt16(rope->GetFaceCount()), error) &&
           writer->WriteFloat(u"Radius", rope->GetRadius(), error) &&
           writer->WriteFloat(u"RopeLen", rope->GetRopeLen(), error);
}

// A rope without a visual is refused with kErrorInvalidData, since the reader expects the visual's
// object in each rope.
bool SimBoatWriteRopeVisual(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    auto* rope = dynamic_cast<CDsgnRopeCore*>(design);
    IDsgnRopeVisual* visual = rope ? rope->GetVisual() : nullptr;
    if (!visual) {
        *error = kErrorInvalidData;
        return false;
    }
    const StrW visualClass(u"CSimRopeVisual");
    return writer->WriteObjectBegin(visual, &visualClass, error) && writer->WriteStr(u"Name", visual->GetName(), error) &&
           writer->WriteFileLink(u"TextureFileName", visual->GetTextureFileName(), error) &&
           writer->WriteFloat(u"TextureRepeat", visual->GetTextureRepeat(), error) && writer->WriteObjectEnd(error);
}

// The helper's result is dropped on purpose of the signature: the outcome is in error. A design
// whose backstay is null ends with kErrorInvalidData, so this is for designs that have one.
void SimBoatWriteBackstay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    BoatFileWriteRopeObject(writer, design, design->GetBackstay(), u"CSimRope", false, error);
}

void SimBoatWriteJibStay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    BoatFileWriteRopeObject(writer, design, design->GetJibStay(), u"CSimRope", false, error);
}

void SimBoatWriteRopes(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error) {
    *error = 0;
    // The first rope that fails ends the loop, with its error left for the caller.
    for (int32_t i = 0; i < count; ++i)
        if (!BoatFileWriteRopeObject(writer, design, design->GetRope(i), u"CSimRope", false, error))
            return;
}

// Writer side of the sheet list. The getter is a separate argument because its spelling differs
// from the section's name, as in ForeSheetP and GetForesheetP. Passing true makes the handling
// record part of the object and demands a CDsgnSheetCore.
#define BOAT_FILE_SHEET_WRITE(Name, Getter, className)                                                      \
    void SimBoatWrite##Name(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {    \
        *error = 0;                                                                                         \
        BoatFileWriteRopeObject(writer, design, design->Getter(), className, true, error);                          \
    }
BOAT_FILE_SHEET_WRITE(ForeSheetP, GetForesheetP, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(ForeSheetS, GetForesheetS, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(SelfTackingJibSheet, GetSelfTackingJibSheet, u"CSimSelfTackingJibSheet")
BOAT_FILE_SHEET_WRITE(GennakerSheetP, GetGennakerSheetP, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(GennakerSheetS, GetGennakerSheetS, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(MainSheet, GetMainsheet, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(SpinnakerSheetP, GetSpinnakerSheetP, u"CSimSheet")
BOAT_FILE_SHEET_WRITE(SpinnakerSheetS, GetSpinnakerSheetS, u"CSimSheet")
#undef BOAT_FILE_SHEET_WRITE

void SimBoatWriteDualBackstay(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* backstay = SimBoatDesignPartAs<CDsgnDualBackstay>(design->GetDualBackstay(), error);
    if (!backstay)
        return;
    // The design gives its positions one pointer at a time, while the array write needs them side
    // by side in memory.
    std::vector<SFloat3> mast;
    for (int32_t i = 0; i < backstay->GetMastPositionCount(); ++i)
        mast.push_back(*backstay->GetMastPosition(i));
    // No rope records and no meshes: the sides build their own ropes.
    if (SimBoatWritePartBegin(writer, backstay, u"CSimDualBackstay", error) &&
        writer->WriteFloat3(u"BoatPosP", backstay->GetBoatPosP(), error) &&
        writer->WriteFloat3(u"BoatPosS", backstay->GetBoatPosS(), error) &&
        writer->WriteFloat3Array(u"MastPositions", int32_t(mast.size()), mast.data(), error) &&
        writer->WriteInt32(u"RopeFaceCount", backstay->GetRopeFaceCount(), error) &&
        writer->WriteFloat(u"RopeRadius", backstay->GetRopeRadius(), error) &&
        writer->WriteInt16(u"RopeSegmentCount", BoatFileInt16(backstay->GetRopeSegmentCount()), error) &&
        writer->WriteFileLink(u"RopeTexture", backstay->GetRopeTexture(), error) &&
        writer->WriteFloat(u"RopeTextureRepeat", backstay->GetRopeTextureRepeat(), error))
        writer->WriteObjectEnd(error);
}
