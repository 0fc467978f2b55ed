// The anchor and the propulsion unit in the boat design file.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

// Reads and writes two optional parts of the boat, each led by a flag that says whether its object
// follows. The anchor is a single object, while the propulsion unit is a nest: an optional foil
// and the engine lie inside the unit, and the screw lies inside the engine. A part is created from
// its GUID, then gets its frame record, its own keys and its meshes, and is registered so that
// references can name it. Writers follow the same order as readers, and both stop at the first
// failure.
bool DsgnReadAnchorBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasAnchor", &present, error))
        return false;
    // A missing anchor is no error. Nothing more is read then, and the boat is left as it is.
    if (!present)
        return true;
    GUID guid;
    if (!reader->ReadObjectBegin(u"CDsgnAnchor", error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    // The GUID has to be read first, as the anchor is created with it. A null result is reported
    // as invalid data and ends the block.
    CDsgnAnchor* anchor = boat->CreateAnchor(&guid);
    if (!anchor) {
        *error = kErrorInvalidData;
        return false;
    }
    // These locals have no start values and are filled by the chain below; the setters run only
    // after it has succeeded as a whole. The frame record is the exception, as it goes straight
    // into the anchor.
    int32_t faceCount;
    float radius, eFactor, matE, strainMax, stressMax, textureRepeat;
    StrW matName, texture;
    SFloat3 posBoat;
    // All ten before any: a block that fails in its values leaves the start values.
    if (!DsgnReadFrameRecord(reader, anchor, error) || !reader->ReadInt32(u"FaceCount", &faceCount, error) ||
        !reader->ReadFloat(u"Radius", &radius, error) || !reader->ReadFloat(u"EFactor", &eFactor, error) ||
        !reader->ReadFloat(u"MatE", &matE, error) || !reader->ReadStr(u"MatName", &matName, error) ||
        !reader->ReadFloat(u"MatStrainMax", &strainMax, error) ||
        !reader->ReadFloat(u"MatStressMax", &stressMax, error) ||
        !reader->ReadFileLink(u"TextureFileName", &texture, error) ||
        !reader->ReadFloat(u"TextureRepeat", &textureRepeat, error) ||
        !reader->ReadFloat3(u"PosBoat", &posBoat, error))
        return false;
    anchor->SetEFactor(eFactor);
    anchor->SetFaceCount(faceCount);
    anchor->SetMatE(matE);
    anchor->SetMatName(&matName);
    anchor->SetMatStrainMax(strainMax);
    anchor->SetMatStressMax(stressMax);
    anchor->SetPosBoat(&posBoat);
    anchor->SetRadius(radius);
    anchor->SetTextureFileName(&texture);
    anchor->SetTextureRepeat(textureRepeat);
    // The meshes come after the anchor's own keys and are the last thing inside its object, as in
    // DsgnWriteAnchorBlock.
    return DsgnRegisterFrame(reader, anchor, error) && DsgnReadMeshes(reader, anchor, error) &&
           reader->ReadObjectEnd(error);
}

// The flag is written in either case, because the reader asks for it first. Without an anchor it
// is the whole block.
bool DsgnWriteAnchorBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnAnchor* anchor = boat->GetAnchor();
    if (!writer->WriteBool(u"HasAnchor", anchor != nullptr, error))
        return false;
    // DsgnWritePartBegin opens the object and writes the GUID and the frame record, so the keys
    // here start with FaceCount. The closing WriteObjectEnd belongs to that opening.
    return !anchor || (DsgnWritePartBegin(writer, anchor, u"CDsgnAnchor", error) &&
                       writer->WriteInt32(u"FaceCount", anchor->GetFaceCount(), error) &&
                       writer->WriteFloat(u"Radius", anchor->GetRadius(), error) &&
                       writer->WriteFloat(u"EFactor", anchor->GetEFactor(), error) &&
                       writer->WriteFloat(u"MatE", anchor->GetMatE(), error) &&
                       writer->WriteStr(u"MatName", anchor->GetMatName(), error) &&
                       writer->WriteFloat(u"MatStrainMax", anchor->GetMatStrainMax(), error) &&
                       writer->WriteFloat(u"MatStressMax", anchor->GetMatStressMax(), error) &&
                       writer->WriteFileLink(u"TextureFileName", anchor->GetTextureFileName(), error) &&
                       writer->WriteFloat(u"TextureRepeat", anchor->GetTextureRepeat(), error) &&
                       writer->WriteFloat3(u"PosBoat", anchor->GetPosBoat(), error) &&
                       DsgnWriteMeshes(writer, anchor, error) && writer->WriteObjectEnd(error));
}

namespace {

// The engine's and the propeller's objects: their parts exist with the unit, so the GUIDs read are
// not applied. A class other than the simple one skips that kind's own keys.
bool DsgnReadScrew(IKDQFileReader* reader, CDsgnSimpleScrew* screw, int32_t* error) {
    StrW className;
    GUID ignored;
    // ReadObjectClass hands back the class found in the file, where ReadObjectBegin is given the
    // one to expect. That is what allows the choice below.
    if (!reader->ReadObjectClass(&className, error) || !reader->ReadGUID(u"GUID", &ignored, error) ||
        !DsgnReadFrameRecord(reader, screw, error))
        return false;
    if (className.EqualsChars(u"CDsgnSimpleScrew")) {
        int32_t blades;
        float fMax, radius;
        if (!reader->ReadInt32(u"BladeCount", &blades, error) || !reader->ReadFloat(u"FMax", &fMax, error) ||
            !reader->ReadFloat(u"Radius", &radius, error))
            return false;
        // Applied only when all three have been read, so a failure among them leaves the screw's
        // earlier values.
        screw->SetBladeCount(blades);
        screw->SetFMax(fMax);
        screw->SetRadius(radius);
    }
    return DsgnRegisterFrame(reader, screw, error) && DsgnReadMeshes(reader, screw, error) &&
           reader->ReadObjectEnd(error);
}

// The sound is read for every class of engine; only the two VR values depend on the simple one.
// For another class they keep what the engine had, and reading goes on with the meshes.
bool DsgnReadEngine(IKDQFileReader* reader, CDsgnSimpleEngine* engine, int32_t* error) {
    StrW className, sound;
    GUID ignored;
    if (!reader->ReadObjectClass(&className, error) || !reader->ReadGUID(u"GUID", &ignored, error) ||
        !DsgnReadFrameRecord(reader, engine, error) || !reader->ReadFileLink(u"SndEngine", &sound, error))
        return false;
    engine->SetSndEngine(&sound);
    if (className.EqualsChars(u"CDsgnSimpleEngine")) {
        float vrMax, vrMin;
        if (!reader->ReadFloat(u"VRMax", &vrMax, error) || !reader->ReadFloat(u"VRMin", &vrMin, error))
            return false;
        engine->SetVRMax(vrMax);
        engine->SetVRMin(vrMin);
    }
    // The screw's object lies inside the engine's, so it is read before the engine's end. Closing
    // the engine first would leave the reader at the wrong level.
    return DsgnRegisterFrame(reader, engine, error) && DsgnReadMeshes(reader, engine, error) &&
           DsgnReadScrew(reader, engine->GetScrew(), error) && reader->ReadObjectEnd(error);
}

// Unlike the engine and the screw, the foil need not exist, so it has a flag and is created here
// with the GUID from the file.
bool DsgnReadUnitHydroFoil(IKDQFileReader* reader, CDsgnSimpleScrewUnit* unit, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasSimpleScrewUnitHydroFoil", &present, error))
        return false;
    if (!present)
        return true;
    GUID guid;
    if (!reader->ReadObjectBegin(u"CDsgnHydroFoil", error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    CDsgnHydroFoil* foil = unit->CreateHydroFoil(&guid);
    if (!foil) {
        *error = kErrorInvalidData;
        return false;
    }
    // The foil is registered before its keys, as these contain an object reference. No meshes are
    // read for it, and DsgnWritePropulsionBlock writes none.
    return DsgnReadFrameRecord(reader, foil, error) && DsgnRegisterFrame(reader, foil, error) &&
           DsgnReadFoilKeys(reader, foil, error) && reader->ReadObjectEnd(error);
}

} // namespace

// Creates the unit, which brings its engine and screw with it, and then fills the nest from the
// outside in. When an inner part fails, the unit stays on the boat with what was read so far,
// since nothing here removes it.
bool DsgnReadPropulsionBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    uint8_t present;
    if (!reader->ReadBool(u"HasPropulsionUnit", &present, error))
        return false;
    if (!present)
        return true;
    StrW className;
    GUID guid;
    if (!reader->ReadObjectClass(&className, error) || !reader->ReadGUID(u"GUID", &guid, error))
        return false;
    CDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(&guid);
    if (!unit) {
        *error = kErrorInvalidData;
        return false;
    }
    // This order is the file's order: the foil and the unit's own meshes come before the engine.
    // Moving one of these calls needs the same move in the writer.
    return DsgnReadFrameRecord(reader, unit, error) && DsgnRegisterFrame(reader, unit, error) &&
           DsgnReadUnitHydroFoil(reader, unit, error) && DsgnReadMeshes(reader, unit, error) &&
           DsgnReadEngine(reader, unit->GetEngine(), error) && reader->ReadObjectEnd(error);
}

// Writes the unit as one long chain, so that the first failure skips all that follows.
bool DsgnWritePropulsionBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnSimpleScrewUnit* unit = boat->GetSimpleScrewUnit();
    if (!writer->WriteBool(u"HasPropulsionUnit", unit != nullptr, error))
        return false;
    if (!unit)
        return true;
    // Only the foil may be null here. Engine and screw exist whenever the unit does, so they are
    // used without a test.
    CDsgnHydroFoil* foil = unit->GetHydroFoil();
    CDsgnSimpleEngine* engine = unit->GetEngine();
    CDsgnSimpleScrew* screw = engine->GetScrew();
    // DsgnWritePartBegin leaves its object open. The foil is closed at once, inside its own
    // brackets, but unit, engine and screw stay open around each other, hence the three ends in
    // the last line: screw, engine, unit.
    return DsgnWritePartBegin(writer, unit, u"CDsgnSimpleScrewUnit", error) &&
           writer->WriteBool(u"HasSimpleScrewUnitHydroFoil", foil != nullptr, error) &&
           (!foil || (DsgnWritePartBegin(writer, foil, u"CDsgnHydroFoil", error) &&
                      DsgnWriteFoilKeys(writer, foil, error) && writer->WriteObjectEnd(error))) &&
           DsgnWriteMeshes(writer, unit, error) && DsgnWritePartBegin(writer, engine, u"CDsgnSimpleEngine", error) &&
           writer->WriteFileLink(u"SndEngine", engine->GetSndEngine(), error) &&
           writer->WriteFloat(u"VRMax", engine->GetVRMax(), error) &&
           writer->WriteFloat(u"VRMin", engine->GetVRMin(), error) && DsgnWriteMeshes(writer, engine, error) &&
           DsgnWritePartBegin(writer, screw, u"CDsgnSimpleScrew", error) &&
           writer->WriteInt32(u"BladeCount", screw->GetBladeCount(), error) &&
           writer->WriteFloat(u"FMax", screw->GetFMax(), error) &&
           writer->WriteFloat(u"Radius", screw->GetRadius(), error) && DsgnWriteMeshes(writer, screw, error) &&
           writer->WriteObjectEnd(error) && writer->WriteObjectEnd(error) && writer->WriteObjectEnd(error);
}
