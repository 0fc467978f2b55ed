// The sail sections: the jib and the gennaker on the boat, the main sail in the boom bracket and the
// spinnaker on the spinnaker pole, each with its cloth visual, and the battens of the jib and the main
// sail. Every sail is named, set and registered before its visual and battens are read; the writer
// mirrors the reader key by key from the design sails.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimSailVisual.h"
#include "Sim/Frame/SimLinks.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnSail.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

namespace {

// A sound file of the sail loaded into its sound source; a sail without sounds keeps none.
bool SailFileLoadSound(CSimSound* sound, const StrW& fileName, int32_t* error) {
    // A null sound source skips the load but not the link check below, so the file name is handled
    // the same way for a sail without sounds.
    if (sound)
        sound->LoadWave(fileName, error);
    return SimBoatLinkLoaded(fileName, error);
}

// One label record: its type and alignment come as 1..3 and index three images and three anchors.
bool SailFileReadLabel(IKDQFileReader* reader, SSailLabel* label, int32_t* error) {
    uint32_t type, align;
    // The label is filled field by field, so after a failure it may be half set. The caller then
    // returns without adding it to its list.
    if (!reader->ReadFloat2(u"Pos", &label->Pos, error) || !reader->ReadFloat4(u"Color", &label->Color, error) ||
        !reader->ReadFloat(u"Height", &label->Height, error) || !reader->ReadFloat(u"R", &label->R, error) ||
        !reader->ReadFloat(u"Side", &label->Side, error) || !reader->ReadUInt32(u"Type", &type, error) ||
        !reader->ReadUInt32(u"Align", &align, error))
        return false;
    // Checked while the values are still unsigned and counted from 1, so a 0 is refused before the
    // subtraction could make it -1.
    if (type < 1 || type > 3 || align < 1 || align > 3) {
        *error = kErrorFileFormat;
        return false;
    }
    // From here on both count from 0: 1 becomes 0 and 3 becomes 2. SailFileWriteLabel adds the 1
    // back.
    label->Type = int32_t(type) - 1;
    label->Align = int32_t(align) - 1;
    return true;
}

} // namespace

// Reads the record into locals first and touches the visual only once all keys up to the labels
// are in, so a record that breaks off leaves the visual unchanged. The className must be the one
// the matching writer gives, as it differs between the sails.
void SimBoatReadSailVisual(IKDQFileReader* reader, CSimSail* sail, const char16_t* className, int32_t* error) {
    *error = 0;
    StrW name, fileName;
    float translucency;
    int32_t telltaleCount, labelCount;
    // Grown one record at a time: a count the file cannot hold ends at its first missing key.
    CItemArray<SFloat3> telltales;
    CItemArray<SSailLabel> labels;
    // Set to zero because the block that reads them is skipped when there are no telltales, yet
    // they are still handed to Configure.
    SFloat2 size = {0, 0}, sizeLeech = {0, 0}, upperLeft = {0, 0}, lowerRight = {0, 0};
    if (!reader->ReadObjectBegin(className, error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFileLink(u"FileName", &fileName, error) ||
        !reader->ReadFloat(u"Translucency", &translucency, error) ||
        !reader->ReadInt32(u"TelltaleCount", &telltaleCount, error))
        return;
    for (int32_t i = 0; i < telltaleCount; ++i) {
        SFloat3 pos;
        if (!reader->ReadFloat3(u"Pos", &pos, error))
            return;
        telltales.Add(pos);
    }
    // These four keys stand in the file only when there is at least one telltale.
    // SailFileWriteTelltales leaves them out under the same condition, and the two tests must
    // change together or the next key will not be SailLabelCount.
    if (telltaleCount > 0 &&
        (!reader->ReadFloat2(u"Size", &size, error) || !reader->ReadFloat2(u"SizeLeech", &sizeLeech, error) ||
         !reader->ReadFloat2(u"TexRectUL", &upperLeft, error) || !reader->ReadFloat2(u"TexRectLR", &lowerRight, error)))
        return;
    if (!reader->ReadInt32(u"SailLabelCount", &labelCount, error))
        return;
    // One label with a bad type or alignment ends the whole visual, and with it the sail's
    // section.
    for (int32_t i = 0; i < labelCount; ++i) {
        SSailLabel label;
        if (!SailFileReadLabel(reader, &label, error))
            return;
        labels.Add(label);
    }
    CSimSailVisual* visual = sail->visual;
    // Without a visual everything read above is dropped; reading it was still needed to reach the
    // end of the object.
    if (visual) {
        visual->translucency = translucency;
        // Only the gennaker's visual keeps the name of the file.
        if (dynamic_cast<CSimGennaker*>(sail))
            visual->SetName(name);
        // An empty file name skips Configure, so the labels, telltales and sizes read above go
        // unused. The translucency, and a gennaker's name, have been set by then.
        if (fileName.length > 0) {
            // The order is left, top, right, bottom: the x and y of the upper left corner, then
            // those of the lower right. The writer takes its four floats apart in the same order.
            const float texRect[4] = {upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y};
            visual->Configure(fileName, labels, telltales, size, sizeLeech, texRect, error);
            if (!SimBoatLinkLoaded(fileName, error))
                return;
        }
    }
    // A sail drawn elsewhere still needs an object to register.
    if (reader->RegisterObject(visual ? static_cast<void*>(visual) : static_cast<void*>(sail), error))
        reader->ReadObjectEnd(error);
}

// The battens argument must point to two lists, as both are filled from the one list in the file.
// Called after the visual and before the sail's object is closed.
void SimBoatReadBattens(IKDQFileReader* reader, CSimSail* sail, CItemArray<SSailBatten>* battens, int32_t* error) {
    *error = 0;
    int32_t count;
    // Collected apart from the sail, so a failed read leaves both of its lists as they were.
    CItemArray<SSailBatten> read;
    if (!reader->ReadInt32(u"BattenCount", &count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        SSailBatten batten;
        uint8_t full;
        if (!reader->ReadFloat2(u"P1", &batten.P1, error) || !reader->ReadFloat2(u"P2", &batten.P2, error) ||
            !reader->ReadFloat(u"Influence", &batten.Influence, error) ||
            !reader->ReadFloat(u"InfluenceRadius", &batten.InfluenceRadius, error) ||
            !reader->ReadBool(u"FullBatten", &full, error))
            return;
        batten.FullBatten = full != 0;
        read.Add(batten);
    }
    // Both lists get the same battens. A count of zero or less is no error and assigns the empty
    // list, replacing what the sail held.
    battens[0].Assign(read);
    battens[1].Assign(read);
    // Follows both assignments, so that the segments are updated with the new battens in place.
    sail->UpdateSegments();
}

// Reads the jib's object: frame record, limits and height, sound, visual, battens. The jib is made
// as soon as its guid is known, so it is already on the boat if a later key fails.
// SimBoatReadJibStay can link its rope only once this has run.
void SimBoatReadJib(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float rzMax, rzMin, posZ0;
    StrW flapping;
    if (!SimBoatOpenPart(reader, u"CSimJib", &record, error))
        return;
    CSimJib* jib = boat->CreateJib(record.guid);
    // The z limits are the jib physics' own: read and not kept.
    if (!SimBoatPartMade(jib, error) || !reader->ReadFloat(u"RzMax", &rzMax, error) ||
        !reader->ReadFloat(u"RzMin", &rzMin, error) || !reader->ReadFloat(u"PosZ0", &posZ0, error) ||
        !reader->ReadFileLink(u"SndFlapping", &flapping, error))
        return;
    // Only the name is taken from the record; the matrix is left out.
    SimBoatNamePart(jib, record, false);
    jib->SetPosZ0(posZ0);
    // Registration waits for the sound: a link that fails ends the section with the jib
    // unregistered.
    if (!SailFileLoadSound(jib->flappingSound, flapping, error) || !reader->RegisterObject(jib, error))
        return;
    SimBoatReadSailVisual(reader, jib, u"CSimSailVisual", error);
    // The visual reader reports through error alone, and the batten reader clears error on entry,
    // so the test between them keeps a failure from being lost.
    if (*error == 0)
        SimBoatReadBattens(reader, jib, jib->battens, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Belongs to the boom bracket's section rather than to the boat's own, hence the bracket as owner
// and no count.
void SimBoatReadMainSail(IKDQFileReader* reader, CSimBoomBracket* bracket, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float twistMax;
    StrW flapping, notHoisted;
    uint8_t canReef;
    int16_t shroudCount;
    SFloat3 boatPos1, mastPos2, mastPos3;
    // A false gate returns with error still 0, which means a boom without a main sail. The caller
    // can tell it from a failed read only by error.
    if (!SimBoatReadGate(reader, u"HasMainSail", u"CSimMainSail", &record, error))
        return;
    CSimMainsail* sail = bracket->CreateMainsail(record.guid);
    // All three shroud points stand in the file whatever the count.
    if (!SimBoatPartMade(sail, error) || !reader->ReadFloat(u"TwistAbsMax", &twistMax, error) ||
        !reader->ReadFileLink(u"SndFlapping", &flapping, error) ||
        !reader->ReadFileLink(u"SndNotHoisted", &notHoisted, error) || !reader->ReadBool(u"CanReef", &canReef, error) ||
        !reader->ReadInt16(u"ShroudPosCount", &shroudCount, error) ||
        !reader->ReadFloat3(u"ShroudBoatPos1", &boatPos1, error) ||
        !reader->ReadFloat3(u"ShroudMastPos2", &mastPos2, error) ||
        !reader->ReadFloat3(u"ShroudMastPos3", &mastPos3, error))
        return;
    // This is the one sail here that takes the matrix of its record as well as the name.
    SimBoatNamePart(sail, record, true);
    sail->SetTwistAbsMax(twistMax);
    sail->canReef = canReef != 0;
    // Both names were read above, so the order of loading is free of the order in the file, where
    // the flapping sound comes first.
    if (!SailFileLoadSound(sail->notHoistedSound, notHoisted, error) ||
        !SailFileLoadSound(sail->flappingSound, flapping, error))
        return;
    // A count the sail cannot take is bad data, not a fault of the loader.
    if (shroudCount == 0)
        sail->shroudPosCount = 0;
    else if (shroudCount == 2)
        sail->SetShroudPositions2(boatPos1, mastPos2);
    else if (shroudCount == 3)
        sail->SetShroudPositions3(boatPos1, mastPos2, mastPos3);
    else
        *error = kErrorFileFormat;
    // A count such as 1 or 4 has set kErrorFileFormat by now and stops the sail before it is
    // registered. A count of 0 passes, with the three points read and dropped.
    if (*error != 0 || !reader->RegisterObject(sail, error))
        return;
    SimBoatReadSailVisual(reader, sail, u"CSimSailVisual", error);
    if (*error == 0)
        SimBoatReadBattens(reader, sail, sail->battens, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Reads the gennaker as an object of its own on the boat, without a gate. It has no batten record,
// so its visual is the last thing before the end of the object.
void SimBoatReadGennaker(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float arCorrection, cd0, cl90, mass;
    SFloat3 origin, reefPos, mastPos;
    StrW flapping, notHoisted;
    if (!SimBoatOpenPart(reader, u"CSimGennaker", &record, error))
        return;
    CSimGennaker* gennaker = boat->CreateGennaker(record.guid);
    // The coefficients and the mass are the sail physics' own, the sounds the downwind sails' own.
    if (!SimBoatPartMade(gennaker, error) || !reader->ReadFloat(u"ARCorrection", &arCorrection, error) ||
        !reader->ReadFloat3(u"BoatOrigin0", &origin, error) || !reader->ReadFloat3(u"BoatReefPos", &reefPos, error) ||
        !reader->ReadFloat(u"Cd0", &cd0, error) || !reader->ReadFloat(u"Cl90", &cl90, error) ||
        !reader->ReadFloat(u"Mass", &mass, error) || !reader->ReadFloat3(u"MastPos", &mastPos, error) ||
        !reader->ReadFileLink(u"SndFlapping", &flapping, error) ||
        !reader->ReadFileLink(u"SndNotHoisted", &notHoisted, error))
        return;
    SimBoatNamePart(gennaker, record, false);
    // Reached only when all keys were read, so the three positions are set together or not at all.
    gennaker->SetBoatOrigin0(origin);
    gennaker->SetBoatReefPos(reefPos);
    gennaker->SetMastPos(mastPos);
    if (!reader->RegisterObject(gennaker, error))
        return;
    // The class name differs from that of the jib and the main sail, and must match the one
    // SimBoatWriteGennaker writes.
    SimBoatReadSailVisual(reader, gennaker, u"CSimGennakerVisual", error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Belongs to the spinnaker pole's section and starts with a gate: when HasSpinnaker is false it
// returns without an error and makes no sail.
void SimBoatReadSpinnaker(IKDQFileReader* reader, CSimSpinnakerPole* pole, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 reefPos, mastPos, attachP, attachS;
    StrW flapping, notHoisted;
    uint8_t attached;
    if (!SimBoatReadGate(reader, u"HasSpinnaker", u"CSimSpinnaker", &record, error))
        return;
    CSimSpinnaker* spinnaker = pole->CreateSpinnaker(record.guid);
    // The two sound names are read to keep in step with the file and are not used afterwards.
    if (!SimBoatPartMade(spinnaker, error) || !reader->ReadFloat3(u"BoatReefPos", &reefPos, error) ||
        !reader->ReadFloat3(u"MastPos", &mastPos, error) || !reader->ReadFileLink(u"SndFlapping", &flapping, error) ||
        !reader->ReadFileLink(u"SndNotHoisted", &notHoisted, error) ||
        !reader->ReadBool(u"SpinnakerSheetAttach", &attached, error) ||
        !reader->ReadFloat3(u"SpinnakerSheetAttachPosP", &attachP, error) ||
        !reader->ReadFloat3(u"SpinnakerSheetAttachPosS", &attachS, error))
        return;
    SimBoatNamePart(spinnaker, record, false);
    spinnaker->SetBoatReefPos(reefPos);
    spinnaker->SetMastPos(mastPos);
    spinnaker->sheetAttached = attached != 0;
    // Index 0 holds the P side and index 1 the S side. Both are stored even when the sheet is not
    // attached.
    spinnaker->sheetAttach[0] = attachP;
    spinnaker->sheetAttach[1] = attachS;
    if (!reader->RegisterObject(spinnaker, error))
        return;
    SimBoatReadSailVisual(reader, spinnaker, u"CSimSpinnakerVisual", error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

namespace {

// Writes the count, the positions and, for a count above zero, the sizes and the texture rectangle
// they share.
bool SailFileWriteTelltales(IKDQFileWriter* writer, CDsgnClothVisualCore* visual, int32_t* error) {
    const int32_t count = visual->GetTelltaleCount();
    if (!writer->WriteInt32(u"TelltaleCount", count, error))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!writer->WriteFloat3(u"Pos", visual->GetTelltale(i), error))
            return false;
    // Ends here without the four shared keys, as the reader does not ask for them when the count
    // is zero.
    if (count <= 0)
        return true;
    // The four floats are split into two corners, elements 0 and 1 for the upper left, 2 and 3 for
    // the lower right. That is how SimBoatReadSailVisual puts them together again.
    const float* rect = visual->GetTelltaleTexRect();
    const SFloat2 upperLeft = {rect[0], rect[1]}, lowerRight = {rect[2], rect[3]};
    return writer->WriteFloat2(u"Size", visual->GetTelltaleSize(), error) &&
           writer->WriteFloat2(u"SizeLeech", visual->GetTelltaleSizeLeech(), error) &&
           writer->WriteFloat2(u"TexRectUL", &upperLeft, error) && writer->WriteFloat2(u"TexRectLR", &lowerRight, error);
}

// Type and alignment are stored counted from 1, so 0 is written as 1 and 2 as 3. The reader
// refuses anything outside 1..3, so the label handed in must hold 0..2 in both fields.
bool SailFileWriteLabel(IKDQFileWriter* writer, const SSailLabel& label, int32_t* error) {
    return writer->WriteFloat2(u"Pos", &label.Pos, error) && writer->WriteFloat4(u"Color", &label.Color, error) &&
           writer->WriteFloat(u"Height", label.Height, error) && writer->WriteFloat(u"R", label.R, error) &&
           writer->WriteFloat(u"Side", label.Side, error) &&
           writer->WriteUInt32(u"Type", uint32_t(label.Type + 1), error) &&
           writer->WriteUInt32(u"Align", uint32_t(label.Align + 1), error);
}

// The labels as the simulated cloth shows them: a design label whose type or alignment lies outside
// 0..2 is written with the choice the cloth made for it, so that the file reads back.
bool SailFileWriteLabels(IKDQFileWriter* writer, CDsgnClothVisualCore* visual, int32_t* error) {
    const CItemArray<SSailLabel>& labels = visual->SimLabels();
    // The count comes from the same list the loop walks, so it agrees with the number of records
    // that follow.
    if (!writer->WriteInt32(u"SailLabelCount", labels.count, error))
        return false;
    for (int32_t i = 0; i < labels.count; ++i)
        if (!SailFileWriteLabel(writer, labels[i], error))
            return false;
    return true;
}

// Common to the four sails. A missing visual is refused with kErrorInvalidData because the reader
// has no gate for it. By then the sail's own object has been opened, and the caller leaves it
// unclosed.
bool SailFileWriteVisual(IKDQFileWriter* writer, CDsgnClothVisualCore* visual, const char16_t* className,
                         int32_t* error) {
    if (!visual) {
        *error = kErrorInvalidData;
        return false;
    }
    const StrW visualClass(className);
    return writer->WriteObjectBegin(visual, &visualClass, error) && writer->WriteStr(u"Name", visual->GetName(), error) &&
           writer->WriteFileLink(u"FileName", visual->GetFileName(), error) &&
           writer->WriteFloat(u"Translucency", visual->GetTranslucency(), error) &&
           SailFileWriteTelltales(writer, visual, error) && SailFileWriteLabels(writer, visual, error) &&
           writer->WriteObjectEnd(error);
}

// Writes one list, from which the reader fills both lists of the sail. With no battens just the
// count is written.
bool SailFileWriteBattens(IKDQFileWriter* writer, CDsgnSail* sail, int32_t* error) {
    const int32_t count = sail->GetBattenCount();
    if (!writer->WriteInt32(u"BattenCount", count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const SSailBatten* batten = sail->GetBatten(i);
        if (!writer->WriteFloat2(u"P1", &batten->P1, error) || !writer->WriteFloat2(u"P2", &batten->P2, error) ||
            !writer->WriteFloat(u"Influence", batten->Influence, error) ||
            !writer->WriteFloat(u"InfluenceRadius", batten->InfluenceRadius, error) ||
            !writer->WriteBool(u"FullBatten", batten->FullBatten, error))
            return false;
    }
    return true;
}

} // namespace

// A chain of writes that stops at the first one to fail; the order of the conditions is the order
// of the keys in the file. Moving one means moving the matching read in SimBoatReadJib.
void SimBoatWriteJib(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* jib = SimBoatDesignPartAs<CDsgnJib>(design->GetJib(), error);
    if (!jib)
        return;
    CDsgnFrame* frame = jib;
    // RzMax and RzMin are the z parts of the frame's rotation limits as the design holds them. The
    // reader must find both keys even though it does not keep the values.
    if (SimBoatWritePartBegin(writer, jib, u"CSimJib", error) &&
        writer->WriteFloat(u"RzMax", frame->GetRMax()->z, error) &&
        writer->WriteFloat(u"RzMin", frame->GetRMin()->z, error) && writer->WriteFloat(u"PosZ0", jib->GetPosZ0(), error) &&
        writer->WriteFileLink(u"SndFlapping", jib->CDsgnSail::GetSndFlapping(), error) &&
        SailFileWriteVisual(writer, jib->CDsgnSail::GetSailVisual(), u"CSimSailVisual", error) &&
        SailFileWriteBattens(writer, jib, error))
        writer->WriteObjectEnd(error);
}

// A null design, or one that is no CDsgnMainsail, gives a null sail, and the gate then writes
// HasMainSail as false. That ends the chain with error still 0, which is the normal way to store a
// boom without a sail.
void SimBoatWriteMainSail(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    auto* sail = dynamic_cast<CDsgnMainsail*>(design);
    // The gate must stay first: it is what keeps the calls after it from running on a null sail.
    // The three shroud points are written whatever the count, as the reader asks for all of them.
    if (SimBoatWriteGate(writer, u"HasMainSail", sail, error) &&
        SimBoatWritePartBegin(writer, sail, u"CSimMainSail", error) &&
        writer->WriteFloat(u"TwistAbsMax", sail->CDsgnSail::GetTwistAbsMax(), error) &&
        writer->WriteFileLink(u"SndFlapping", sail->CDsgnSail::GetSndFlapping(), error) &&
        writer->WriteFileLink(u"SndNotHoisted", sail->CDsgnSail::GetSndNotHoisted(), error) &&
        writer->WriteBool(u"CanReef", sail->GetCanReef(), error) &&
        writer->WriteInt16(u"ShroudPosCount", int16_t(sail->GetShroudPosCount()), error) &&
        writer->WriteFloat3(u"ShroudBoatPos1", sail->GetShroudBoatPos1(), error) &&
        writer->WriteFloat3(u"ShroudMastPos2", sail->GetShroudMastPos2(), error) &&
        writer->WriteFloat3(u"ShroudMastPos3", sail->GetShroudMastPos3(), error) &&
        SailFileWriteVisual(writer, sail->CDsgnSail::GetSailVisual(), u"CSimSailVisual", error) &&
        SailFileWriteBattens(writer, sail, error))
        writer->WriteObjectEnd(error);
}

// Mirrors SimBoatReadGennaker, including the coefficients, the mass and the sounds that the reader
// drops. They keep their places in the file because it fetches every key in turn.
void SimBoatWriteGennaker(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* gennaker = SimBoatDesignPartAs<CDsgnGennaker>(design->GetGennaker(), error);
    if (!gennaker)
        return;
    // The values common to the downwind sails are fetched through this base pointer; the origin
    // and the visual come from the gennaker itself.
    CDsgnDownwindSail* sail = gennaker;
    if (SimBoatWritePartBegin(writer, gennaker, u"CSimGennaker", error) &&
        writer->WriteFloat(u"ARCorrection", sail->GetARCorrection(), error) &&
        writer->WriteFloat3(u"BoatOrigin0", gennaker->GetBoatOrigin0(), error) &&
        writer->WriteFloat3(u"BoatReefPos", sail->GetBoatReefPos(), error) &&
        writer->WriteFloat(u"Cd0", sail->GetCd0(), error) && writer->WriteFloat(u"Cl90", sail->GetCl90(), error) &&
        writer->WriteFloat(u"Mass", sail->GetMass(), error) && writer->WriteFloat3(u"MastPos", sail->GetMastPos(), error) &&
        writer->WriteFileLink(u"SndFlapping", sail->GetSndFlapping(), error) &&
        writer->WriteFileLink(u"SndNotHoisted", sail->GetSndNotHoisted(), error) &&
        SailFileWriteVisual(writer, gennaker->GetGennakerVisual(), u"CSimGennakerVisual", error))
        writer->WriteObjectEnd(error);
}

// As with the main sail, a part that is null or of another type is stored as a false gate and not
// as an error.
void SimBoatWriteSpinnaker(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    auto* spinnaker = dynamic_cast<CDsgnSpinnaker*>(design);
    // Converting a null pointer to its base gives null again, so this line is fine without a
    // spinnaker. The pointer is used only after the gate below has let the chain go on.
    CDsgnDownwindSail* sail = spinnaker;
    if (SimBoatWriteGate(writer, u"HasSpinnaker", spinnaker, error) &&
        SimBoatWritePartBegin(writer, spinnaker, u"CSimSpinnaker", error) &&
        writer->WriteFloat3(u"BoatReefPos", sail->GetBoatReefPos(), error) &&
        writer->WriteFloat3(u"MastPos", sail->GetMastPos(), error) &&
        writer->WriteFileLink(u"SndFlapping", sail->GetSndFlapping(), error) &&
        writer->WriteFileLink(u"SndNotHoisted", sail->GetSndNotHoisted(), error) &&
        writer->WriteBool(u"SpinnakerSheetAttach", spinnaker->GetSpinnakerSheetAttach(), error) &&
        writer->WriteFloat3(u"SpinnakerSheetAttachPosP", spinnaker->GetSpinnakerSheetAttachPosP(), error) &&
        writer->WriteFloat3(u"SpinnakerSheetAttachPosS", spinnaker->GetSpinnakerSheetAttachPosS(), error) &&
        SailFileWriteVisual(writer, spinnaker->GetSpinnakerVisual(), u"CSimSpinnakerVisual", error))
        writer->WriteObjectEnd(error);
}
