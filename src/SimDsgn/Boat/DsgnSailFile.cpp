// The sails in the boat design file: the jib and the gennaker in the boat's blocks, the mainsail in the
// boom bracket's and the spinnaker in the spinnaker pole's, each with its cloth visual.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "korvanel/KDQFile.hpp"

namespace {

// Stores and restores the four sails as fixed sequences of keys, with one reader and one writer
// per sail. A block opens with a presence flag; if it is set, the part's object follows, and the
// reader makes the part through its owner's Create method before filling it. Jib and mainsail end
// in a shared tail, gennaker and spinnaker share a key struct, and all four use the same cloth
// functions. Reader and writer of a pair name the same keys in the same order, so a change to one
// belongs in the other too. A failed key ends the && or || chain there, and false goes up to the
// caller.
bool dsgnClothRebuildPerItem = false;

// The part's refusal to take what the file holds; the text goes to the thread's exception record.
bool DsgnSailFileRefused(const char16_t* text, int32_t* error) {
    // Without a handler only the text is lost; the error code and the false result are the same
    // either way.
    if (CExceptionHandler* handler = ExceptionHandlerInstance())
        handler->AddRecord(StrW(u"CException"), StrW(text));
    *error = kErrorFileFormat;
    // The constant false lets a reader refuse and leave in one return statement.
    return false;
}

// --- cloth visual ---

// The rebuilds that telltales and labels ask for wait for the end: one rebuild instead of one per item.
bool DsgnReadClothItems(IKDQFileReader* reader, CDsgnClothVisualCore* visual, int32_t* error) {
    int32_t telltaleCount, labelCount;
    SFloat2 size, sizeLeech, upperLeft, lowerRight;
    // The label count is not read here with the telltale count: in the file it stands behind the
    // last telltale, so it can only be read after that loop.
    if (!reader->ReadInt32(u"TelltaleCount", &telltaleCount, error) || !reader->ReadFloat2(u"Size", &size, error) ||
        !reader->ReadFloat2(u"SizeLeech", &sizeLeech, error) ||
        !reader->ReadFloat2(u"TexRectUL", &upperLeft, error) || !reader->ReadFloat2(u"TexRectLR", &lowerRight, error))
        return false;
    // The shared telltale values are set only once all their keys were read, so a file that breaks
    // off among them leaves the visual's old ones. The two corners become four numbers: (0, 0.5)
    // and (0.25, 1) are passed as 0, 0.5, 0.25, 1, the order in which the writer takes them apart
    // again.
    visual->SetTelltaleSize(&size, error);
    visual->SetTelltaleSizeLeech(&sizeLeech, error);
    visual->SetTelltaleTexRect(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y, error);
    // A count of zero or less reads no telltale and goes straight on to the labels.
    for (int32_t i = 0; i < telltaleCount; ++i) {
        SFloat3 pos;
        if (!reader->ReadFloat3(u"Pos", &pos, error))
            return false;
        visual->AddTelltale(&pos, error);
    }
    if (!reader->ReadInt32(u"SailLabelCount", &labelCount, error))
        return false;
    for (int32_t i = 0; i < labelCount; ++i) {
        // A label is added only when all seven of its keys were read. If the third of five breaks
        // off, the first two stay in the visual and the function returns false.
        SSailLabel l;
        if (!reader->ReadFloat2(u"Pos", &l.Pos, error) || !reader->ReadFloat4(u"Color", &l.Color, error) ||
            !reader->ReadFloat(u"Height", &l.Height, error) || !reader->ReadFloat(u"R", &l.R, error) ||
            !reader->ReadFloat(u"Side", &l.Side, error) || !reader->ReadInt32(u"Type", &l.Type, error) ||
            !reader->ReadInt32(u"Align", &l.Align, error))
            return false;
        visual->AddLabel(&l.Pos, &l.Color, l.Height, l.R, l.Side, l.Type, l.Align, error);
    }
    return true;
}

// face: the visual as files register it. registerFirst: before the telltales (the downwind sails'),
// else after the labels.
bool DsgnReadClothVisual(IKDQFileReader* reader, const char16_t* className, IDsgnVisual* face,
                         CDsgnClothVisualCore* visual, bool registerFirst, int32_t* error) {
    StrW name, fileName, source;
    float translucency;
    if (!reader->ReadObjectBegin(className, error) || !reader->ReadStr(u"Name", &name, error) ||
        !reader->ReadFileLink(u"FileName", &fileName, error) || !reader->ReadStr(u"SourceFileName", &source, error) ||
        !reader->ReadFloat(u"Translucency", &translucency, error))
        return false;
    // The local strings go in by address and end with this function.
    visual->SetName(&name);
    visual->SetTranslucency(translucency);
    visual->SetFileNames(&fileName, &source, error);
    // SetFileNames reports through *error alone, so the check has to stand between it and the next
    // reader call. A code still in *error from an earlier call would count as a failure here as
    // well.
    if (*error != 0 || (registerFirst && !reader->RegisterObject(face, error)))
        return false;
    // With the per-item switch on, the deferral is never begun, and each telltale or label may
    // rebuild the cloth as it is added.
    if (!dsgnClothRebuildPerItem)
        visual->BeginDeferred();
    // The result is kept instead of returned at once because EndDeferred must run after a failed
    // read too; otherwise the visual would stay in its deferred state.
    const bool read = DsgnReadClothItems(reader, visual, error);
    int32_t rebuilt;
    visual->EndDeferred(&rebuilt);
    // A failed read goes first: its own code stays in *error and is not replaced by that of the
    // closing rebuild.
    if (!read)
        return false;
    // The closing rebuild reports into its own variable, so its code has to be copied to *error
    // before the caller can see it.
    if (rebuilt != 0) {
        *error = rebuilt;
        return false;
    }
    // For the downwind sails the left side is already true, which keeps the visual from being
    // registered a second time. For jib and mainsail this is the only registration.
    return (registerFirst || reader->RegisterObject(face, error)) && reader->ReadObjectEnd(error);
}

// Works on the interface that the jib's, mainsail's, gennaker's and spinnaker's visuals share;
// className alone tells the file which kind it holds.
bool DsgnWriteClothVisual(IKDQFileWriter* writer, const char16_t* className, IDsgnSailVisual* visual,
                          int32_t* error) {
    const StrW classText(className);
    // The rectangle is one array of four: the first two numbers are the upper left corner, the
    // last two the lower right.
    const float* rect = visual->GetTelltaleTexRect();
    const SFloat2 upperLeft = {rect[0], rect[1]}, lowerRight = {rect[2], rect[3]};
    // The object is identified by its address as an IDsgnVisual, the type under which the reader
    // registers it. The inner cast matters: with several bases the same object can have a
    // different address for each of them, and a plain conversion to void would take the wrong one.
    if (!writer->WriteObjectBegin(static_cast<const void*>(static_cast<IDsgnVisual*>(visual)), &classText, error) ||
        !writer->WriteStr(u"Name", visual->GetName(), error) ||
        !writer->WriteFileLink(u"FileName", visual->GetFileName(), error) ||
        !writer->WriteStr(u"SourceFileName", visual->GetSourceFileName(), error) ||
        !writer->WriteFloat(u"Translucency", visual->GetTranslucency(), error) ||
        !writer->WriteInt32(u"TelltaleCount", visual->GetTelltaleCount(), error) ||
        !writer->WriteFloat2(u"Size", visual->GetTelltaleSize(), error) ||
        !writer->WriteFloat2(u"SizeLeech", visual->GetTelltaleSizeLeech(), error) ||
        !writer->WriteFloat2(u"TexRectUL", &upperLeft, error) || !writer->WriteFloat2(u"TexRectLR", &lowerRight, error))
        return false;
    // Telltales and labels both use the key Pos. What tells them apart is their place: as many as
    // TelltaleCount says come first, then SailLabelCount and the labels.
    for (int32_t i = 0; i < visual->GetTelltaleCount(); ++i)
        if (!writer->WriteFloat3(u"Pos", visual->GetTelltale(i), error))
            return false;
    if (!writer->WriteInt32(u"SailLabelCount", visual->GetLabelCount(), error))
        return false;
    for (int32_t i = 0; i < visual->GetLabelCount(); ++i) {
        const SSailLabel* l = visual->GetLabel(i);
        if (!writer->WriteFloat2(u"Pos", &l->Pos, error) || !writer->WriteFloat4(u"Color", &l->Color, error) ||
            !writer->WriteFloat(u"Height", l->Height, error) || !writer->WriteFloat(u"R", l->R, error) ||
            !writer->WriteFloat(u"Side", l->Side, error) || !writer->WriteInt32(u"Type", l->Type, error) ||
            !writer->WriteInt32(u"Align", l->Align, error))
            return false;
    }
    return writer->WriteObjectEnd(error);
}

// --- jib and mainsail: common values, visual and battens ---

bool DsgnReadSailRest(IKDQFileReader* reader, CDsgnSail* sail, IDsgnSailVisual* face, int32_t* error) {
    // Takes over inside the object that the jib's or mainsail's reader has opened and also closes
    // it, so the caller can read no further key of the sail afterwards. The five values are held
    // in locals and reach the sail together, once the last one was read.
    float arCorrection, cd0, cl90;
    StrW flapping, notHoisted;
    if (!reader->ReadFloat(u"ARCorrection", &arCorrection, error) || !reader->ReadFloat(u"Cd0", &cd0, error) ||
        !reader->ReadFloat(u"Cl90", &cl90, error) || !reader->ReadFileLink(u"SndFlapping", &flapping, error) ||
        !reader->ReadFileLink(u"SndNotHoisted", &notHoisted, error))
        return false;
    sail->SetARCorrection(arCorrection);
    sail->SetCd0(cd0);
    sail->SetCl90(cl90);
    sail->SetSndFlapping(&flapping);
    sail->SetSndNotHoisted(&notHoisted);
    int32_t count;
    // The same visual is passed twice, as the interface to register and as the core to fill. It
    // already exists, since the sail owns it; nothing is created here.
    if (!DsgnReadClothVisual(reader, u"CDsgnSailVisual", face, sail->GetSailVisual(), false, error) ||
        !reader->ReadInt32(u"BattenCount", &count, error))
        return false;
    // Each complete batten goes into the sail at once, so those before a failed one stay there. A
    // count of zero or less adds none and only closes the object.
    for (int32_t i = 0; i < count; ++i) {
        SSailBatten b;
        uint8_t full;
        if (!reader->ReadFloat2(u"P1", &b.P1, error) || !reader->ReadFloat2(u"P2", &b.P2, error) ||
            !reader->ReadFloat(u"Influence", &b.Influence, error) ||
            !reader->ReadFloat(u"InfluenceRadius", &b.InfluenceRadius, error) ||
            !reader->ReadBool(u"FullBatten", &full, error))
            return false;
        // The file's flag arrives as a byte; 0 gives false and any other value true.
        b.FullBatten = full != 0;
        sail->AddBatten(&b);
    }
    return reader->ReadObjectEnd(error);
}

// Counterpart of DsgnReadSailRest: it continues the object begun by the sail's own writer and
// closes it, so that writer must put its own keys first.
bool DsgnWriteSailRest(IKDQFileWriter* writer, CDsgnSail* sail, int32_t* error) {
    if (!writer->WriteFloat(u"ARCorrection", sail->GetARCorrection(), error) ||
        !writer->WriteFloat(u"Cd0", sail->GetCd0(), error) || !writer->WriteFloat(u"Cl90", sail->GetCl90(), error) ||
        !writer->WriteFileLink(u"SndFlapping", sail->GetSndFlapping(), error) ||
        !writer->WriteFileLink(u"SndNotHoisted", sail->GetSndNotHoisted(), error) ||
        !DsgnWriteClothVisual(writer, u"CDsgnSailVisual", sail->GetSailVisual(), error) ||
        !writer->WriteInt32(u"BattenCount", sail->GetBattenCount(), error))
        return false;
    for (int32_t i = 0; i < sail->GetBattenCount(); ++i) {
        const SSailBatten* b = sail->GetBatten(i);
        if (!writer->WriteFloat2(u"P1", &b->P1, error) || !writer->WriteFloat2(u"P2", &b->P2, error) ||
            !writer->WriteFloat(u"Influence", b->Influence, error) ||
            !writer->WriteFloat(u"InfluenceRadius", b->InfluenceRadius, error) ||
            !writer->WriteBool(u"FullBatten", b->FullBatten, error))
            return false;
    }
    return writer->WriteObjectEnd(error);
}

// --- gennaker and spinnaker ---

// The keys both carry; the gennaker adds its origin, the spinnaker its sheet attachments.
struct SDsgnDownwindKeys {
    // Nothing here has a starting value except the strings. The caller reads arCorrection, reefPos
    // and inertiaAddZ itself, because the two sails place other keys between these and the shared
    // run.
    float arCorrection, cd0, cl90, mass, inertiaAddZ;
    SFloat3 reefPos, mastPos;
    StrW flapping, notHoisted;

    // Stops at the first key that fails and leaves the fields behind it unset, so ApplyTo may
    // follow only after true.
    bool ReadAerodynamics(IKDQFileReader* reader, int32_t* error) {
        return reader->ReadFloat(u"Cd0", &cd0, error) && reader->ReadFloat(u"Cl90", &cl90, error) &&
               reader->ReadFloat(u"Mass", &mass, error) && reader->ReadFloat3(u"MastPos", &mastPos, error) &&
               reader->ReadFileLink(u"SndFlapping", &flapping, error) &&
               reader->ReadFileLink(u"SndNotHoisted", &notHoisted, error);
    }
    // Needs arCorrection and reefPos read as well as the shared run. It leaves out inertiaAddZ,
    // which each caller sets on its own sail. The setters receive addresses inside this struct,
    // which is a local of the block reader and ends with it.
    void ApplyTo(CDsgnDownwindSail* sail) {
        sail->SetBoatReefPos(&reefPos);
        sail->SetMastPos(&mastPos);
        sail->SetARCorrection(arCorrection);
        sail->SetCd0(cd0);
        sail->SetCl90(cl90);
        sail->SetMass(mass);
        sail->SetSndFlapping(&flapping);
        sail->SetSndNotHoisted(&notHoisted);
    }
};

// Writes exactly the run that ReadAerodynamics expects, in its order.
bool DsgnWriteDownwindAerodynamics(IKDQFileWriter* writer, CDsgnDownwindSail* sail, int32_t* error) {
    return writer->WriteFloat(u"Cd0", sail->GetCd0(), error) && writer->WriteFloat(u"Cl90", sail->GetCl90(), error) &&
           writer->WriteFloat(u"Mass", sail->GetMass(), error) &&
           writer->WriteFloat3(u"MastPos", sail->GetMastPos(), error) &&
           writer->WriteFileLink(u"SndFlapping", sail->GetSndFlapping(), error) &&
           writer->WriteFileLink(u"SndNotHoisted", sail->GetSndNotHoisted(), error);
}

} // namespace

// One switch for all four sails. It is looked at once per cloth visual, just before its telltales
// and labels, so a change takes effect from the next visual read.
void DsgnSetClothRebuildPerItem(bool perItem) { dsgnClothRebuildPerItem = perItem; }

// A file without a jib is a success: the function returns true and leaves the boat as it is. False
// means that reading failed.
bool DsgnReadJibBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasJib", &present, error))
        return false;
    if (!present)
        return true;
    // The part is made as soon as its object opens, through the lambda that hands the file's GUID
    // to the boat. Nothing here removes it again if a later key fails, so a caller that gets false
    // may find a partly filled jib.
    CDsgnJib* jib = DsgnReadPartBegin(reader, u"CDsgnJib", error, [boat](const GUID* guid) { return boat->CreateJib(guid); });
    float twistAbsMax, mass, posZ0, inertiaAddZ;
    // The null test must come first: when the part could not be begun, no further key is read.
    if (!jib || !reader->ReadFloat(u"TwistAbsMax", &twistAbsMax, error) || !reader->ReadFloat(u"Mass", &mass, error) ||
        !reader->ReadFloat(u"PosZ0", &posZ0, error) || !reader->ReadFloat(u"InertiaAddZ", &inertiaAddZ, error))
        return false;
    jib->SetTwistAbsMax(twistAbsMax);
    jib->SetMass(mass);
    jib->SetPosZ0(posZ0);
    jib->SetInertiaAddZ(inertiaAddZ);
    return DsgnReadSailRest(reader, jib, jib->GetSailVisual(), error);
}

bool DsgnWriteJibBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnJib* jib = boat->GetJib();
    if (!writer->WriteBool(u"HasJib", jib != nullptr, error))
        return false;
    // Without a jib the flag just written is the whole block, and the left side already gives
    // true.
    return !jib || (DsgnWritePartBegin(writer, jib, u"CDsgnJib", error) &&
                    writer->WriteFloat(u"TwistAbsMax", jib->GetTwistAbsMax(), error) &&
                    writer->WriteFloat(u"Mass", jib->GetMass(), error) &&
                    writer->WriteFloat(u"PosZ0", jib->GetPosZ0(), error) &&
                    writer->WriteFloat(u"InertiaAddZ", jib->GetInertiaAddZ(), error) &&
                    DsgnWriteSailRest(writer, jib, error));
}

bool DsgnReadMainsailBlock(IKDQFileReader* reader, CDsgnBoomBracket* bracket, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasMainSail", &present, error))
        return false;
    if (!present)
        return true;
    CDsgnMainsail* mainsail = DsgnReadPartBegin(reader, u"CDsgnMainsail", error,
                                                [bracket](const GUID* guid) { return bracket->CreateMainsail(guid); });
    float twistAbsMax, mass;
    uint8_t canReef;
    // The file holds this count in 16 bits, while the sail keeps it in 32; the writer narrows it
    // again.
    int16_t count;
    SFloat3 points[3];
    // All three points are in the file whatever the count is. With a count of 2 the third is still
    // read and kept by the mainsail, so it comes back out on the next save.
    if (!mainsail || !reader->ReadFloat(u"TwistAbsMax", &twistAbsMax, error) ||
        !reader->ReadFloat(u"Mass", &mass, error) || !reader->ReadBool(u"CanReef", &canReef, error) ||
        !reader->ReadInt16(u"ShroudPosCount", &count, error) ||
        !reader->ReadFloat3(u"ShroudBoatPos1", &points[0], error) ||
        !reader->ReadFloat3(u"ShroudMastPos2", &points[1], error) ||
        !reader->ReadFloat3(u"ShroudMastPos3", &points[2], error))
        return false;
    mainsail->SetTwistAbsMax(twistAbsMax);
    mainsail->SetMass(mass);
    mainsail->SetCanReef(canReef != 0);
    // A count such as 1 or -1 is refused only here, after the keys up to the third point were
    // read. The shroud points then stay unchanged, but twist limit, mass and reefing are already
    // set on the mainsail.
    if (!mainsail->ApplyShroudPositions(count, points))
        return DsgnSailFileRefused(u"ShroudposCount must be 0, 2 or 3", error);
    return DsgnReadSailRest(reader, mainsail, mainsail->GetSailVisual(), error);
}

bool DsgnWriteMainsailBlock(IKDQFileWriter* writer, CDsgnBoomBracket* bracket, int32_t* error) {
    CDsgnMainsail* mainsail = bracket->GetMainsail();
    if (!writer->WriteBool(u"HasMainSail", mainsail != nullptr, error))
        return false;
    return !mainsail || (DsgnWritePartBegin(writer, mainsail, u"CDsgnMainsail", error) &&
                         writer->WriteFloat(u"TwistAbsMax", mainsail->GetTwistAbsMax(), error) &&
                         writer->WriteFloat(u"Mass", mainsail->GetMass(), error) &&
                         writer->WriteBool(u"CanReef", mainsail->GetCanReef(), error) &&
                         writer->WriteInt16(u"ShroudPosCount", int16_t(mainsail->GetShroudPosCount()), error) &&
                         writer->WriteFloat3(u"ShroudBoatPos1", mainsail->GetShroudBoatPos1(), error) &&
                         writer->WriteFloat3(u"ShroudMastPos2", mainsail->GetShroudMastPos2(), error) &&
                         writer->WriteFloat3(u"ShroudMastPos3", mainsail->GetShroudMastPos3(), error) &&
                         DsgnWriteSailRest(writer, mainsail, error));
}

bool DsgnReadGennakerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasGennaker", &present, error))
        return false;
    if (!present)
        return true;
    CDsgnGennaker* gennaker = DsgnReadPartBegin(reader, u"CDsgnGennaker", error,
                                                [boat](const GUID* guid) { return boat->CreateGennaker(guid); });
    // The visual is fetched ahead of the chain because the cloth is the first thing read there;
    // the null guard covers a gennaker that could not be made.
    CDsgnGennakerVisual* visual = gennaker ? gennaker->GetGennakerVisual() : nullptr;
    SDsgnDownwindKeys keys;
    SFloat3 origin;
    // In this block the cloth stands before the sail's own keys, and in the spinnaker's after
    // them. The two orders cannot be exchanged without making the files unreadable to the other
    // side.
    if (!gennaker || !DsgnReadClothVisual(reader, u"CDsgnGennakerVisual", visual, visual, true, error) ||
        !reader->ReadFloat(u"ARCorrection", &keys.arCorrection, error) ||
        !reader->ReadFloat3(u"BoatOrigin0", &origin, error) || !reader->ReadFloat3(u"BoatReefPos", &keys.reefPos, error) ||
        !keys.ReadAerodynamics(reader, error) || !reader->ReadFloat(u"InertiaAddZ", &keys.inertiaAddZ, error))
        return false;
    // By now the cloth is filled and registered. A failure among the keys after it leaves the
    // gennaker with its cloth but without these values.
    gennaker->SetBoatOrigin0(&origin);
    keys.ApplyTo(gennaker);
    gennaker->SetInertiaAddZ(keys.inertiaAddZ);
    return reader->ReadObjectEnd(error);
}

bool DsgnWriteGennakerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnGennaker* gennaker = boat->GetGennaker();
    if (!writer->WriteBool(u"HasGennaker", gennaker != nullptr, error))
        return false;
    return !gennaker ||
           (DsgnWritePartBegin(writer, gennaker, u"CDsgnGennaker", error) &&
            DsgnWriteClothVisual(writer, u"CDsgnGennakerVisual", gennaker->GetGennakerVisual(), error) &&
            writer->WriteFloat(u"ARCorrection", gennaker->GetARCorrection(), error) &&
            writer->WriteFloat3(u"BoatOrigin0", gennaker->GetBoatOrigin0(), error) &&
            writer->WriteFloat3(u"BoatReefPos", gennaker->GetBoatReefPos(), error) &&
            DsgnWriteDownwindAerodynamics(writer, gennaker, error) &&
            writer->WriteFloat(u"InertiaAddZ", gennaker->GetInertiaAddZ(), error) && writer->WriteObjectEnd(error));
}

bool DsgnReadSpinnakerBlock(IKDQFileReader* reader, CDsgnSpinnakerPole* pole, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasSpinnaker", &present, error))
        return false;
    if (!present)
        return true;
    CDsgnSpinnaker* spinnaker = DsgnReadPartBegin(reader, u"CDsgnSpinnaker", error,
                                                  [pole](const GUID* guid) { return pole->CreateSpinnaker(guid); });
    SDsgnDownwindKeys keys;
    uint8_t attach;
    SFloat3 port, starboard;
    if (!spinnaker || !reader->ReadFloat(u"ARCorrection", &keys.arCorrection, error) ||
        !reader->ReadFloat3(u"BoatReefPos", &keys.reefPos, error) || !keys.ReadAerodynamics(reader, error) ||
        !reader->ReadBool(u"SpinnakerSheetAttach", &attach, error) ||
        !reader->ReadFloat3(u"SpinnakerSheetAttachPosP", &port, error) ||
        !reader->ReadFloat3(u"SpinnakerSheetAttachPosS", &starboard, error) ||
        !reader->ReadFloat(u"InertiaAddZ", &keys.inertiaAddZ, error))
        return false;
    // The values go in before the cloth is read, so a spinnaker whose cloth fails already carries
    // them, the reverse of the gennaker.
    keys.ApplyTo(spinnaker);
    spinnaker->SetSpinnakerSheetAttach(attach != 0);
    spinnaker->SetSpinnakerSheetAttachPosP(&port);
    spinnaker->SetSpinnakerSheetAttachPosS(&starboard);
    spinnaker->SetInertiaAddZ(keys.inertiaAddZ);
    CDsgnSpinnakerVisual* visual = spinnaker->GetSpinnakerVisual();
    // The object is closed here, after the nested cloth object has closed itself.
    return DsgnReadClothVisual(reader, u"CDsgnSpinnakerVisual", visual, visual, true, error) &&
           reader->ReadObjectEnd(error);
}

// The cloth goes last, just before the end of the object, where DsgnReadSpinnakerBlock looks for
// it. A pole without a spinnaker writes only the false flag.
bool DsgnWriteSpinnakerBlock(IKDQFileWriter* writer, CDsgnSpinnakerPole* pole, int32_t* error) {
    CDsgnSpinnaker* spinnaker = pole->GetSpinnaker();
    if (!writer->WriteBool(u"HasSpinnaker", spinnaker != nullptr, error))
        return false;
    return !spinnaker ||
           (DsgnWritePartBegin(writer, spinnaker, u"CDsgnSpinnaker", error) &&
            writer->WriteFloat(u"ARCorrection", spinnaker->GetARCorrection(), error) &&
            writer->WriteFloat3(u"BoatReefPos", spinnaker->GetBoatReefPos(), error) &&
            DsgnWriteDownwindAerodynamics(writer, spinnaker, error) &&
            writer->WriteBool(u"SpinnakerSheetAttach", spinnaker->GetSpinnakerSheetAttach(), error) &&
            writer->WriteFloat3(u"SpinnakerSheetAttachPosP", spinnaker->GetSpinnakerSheetAttachPosP(), error) &&
            writer->WriteFloat3(u"SpinnakerSheetAttachPosS", spinnaker->GetSpinnakerSheetAttachPosS(), error) &&
            writer->WriteFloat(u"InertiaAddZ", spinnaker->GetInertiaAddZ(), error) &&
            DsgnWriteClothVisual(writer, u"CDsgnSpinnakerVisual", spinnaker->GetSpinnakerVisual(), error) &&
            writer->WriteObjectEnd(error));
}
