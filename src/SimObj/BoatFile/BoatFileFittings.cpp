// The fitting sections: anchor, screw unit with its hydrofoil, engine and screw, water ballast and
// the six instruments.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnAnchor.h"
#include "SimDsgn/Boat/DsgnPropulsion.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "Sim/Frame/SimLinks.h"
#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

namespace {

// The instruments and the water ballast: a frame record and, except for the ballast, a mesh list.
template <typename Part>
void ReadPlainPart(IKDQFileReader* reader, const char16_t* className, Part* (CSimBoat::*factory)(const GUID&),
                   CSimBoat* boat, bool withMeshes, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    if (!SimBoatOpenPart(reader, className, &record, error))
        return;
    // The factory is a pointer to a member function of the boat, which lets one body serve every
    // plain part. It needs the GUID, so the frame record is read first.
    Part* part = (boat->*factory)(record.guid);
    if (!SimBoatPartMade(part, error))
        return;
    SimBoatNamePart(part, record, true);
    // Registration comes after naming and before the meshes, so the part is already registered
    // when its mesh list is read.
    if (!reader->RegisterObject(part, error))
        return;
    if (withMeshes)
        SimBoatReadMeshes(reader, part, error);
    // The object is closed only after a good mesh list; otherwise the first error is left as it is
    // for the caller.
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Counterpart of ReadPlainPart. Both must get the same class name and the same withMeshes for a
// part, or the reader would look for a list that is not there or meet one it does not expect.
void WritePlainPart(IKDQFileWriter* writer, CDsgnFrame* part, const char16_t* className, bool withMeshes,
                    int32_t* error) {
    *error = 0;
    // The section has already been opened when this runs, so a part the design does not have is an
    // error and not an empty section.
    if (!part) {
        *error = kErrorInvalidData;
        return;
    }
    if (!SimBoatWritePartBegin(writer, part, className, error))
        return;
    // SimBoatWritePartMeshesEnd writes the list and closes the object in one step; without meshes
    // the object has to be closed here.
    if (withMeshes)
        SimBoatWritePartMeshesEnd(writer, part, error);
    else
        writer->WriteObjectEnd(error);
}

} // namespace

// Makes the read and write step of one instrument from its name. Compass, for example, gives
// SimBoatReadCompass and SimBoatWriteCompass, which use the class name "CSimCompass",
// CSimBoat::CreateCompass and the design's GetCompass. The name must therefore fit all of these.
// The gate's count is left unnamed because one object is handled per section.
#define SIM_BOAT_INSTRUMENT_BODY(Name)                                                                         \
    void SimBoatRead##Name(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {                  \
        ReadPlainPart(reader, u"CSim" #Name, &CSimBoat::Create##Name, boat, true, error);                      \
    }                                                                                                          \
    void SimBoatWrite##Name(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {      \
        WritePlainPart(writer, design->Get##Name(), u"CSim" #Name, true, error);                               \
    }
SIM_BOAT_INSTRUMENT_BODY(AirPTSensor)
SIM_BOAT_INSTRUMENT_BODY(Compass)
SIM_BOAT_INSTRUMENT_BODY(EchoSounder)
SIM_BOAT_INSTRUMENT_BODY(GPS)
SIM_BOAT_INSTRUMENT_BODY(Log)
SIM_BOAT_INSTRUMENT_BODY(Windsensor)
#undef SIM_BOAT_INSTRUMENT_BODY

void SimBoatReadWaterBallast(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    // The false leaves out the mesh list and has to agree with the flag in
    // SimBoatWriteWaterBallast.
    ReadPlainPart(reader, u"CSimWaterBallast", &CSimBoat::CreateWaterBallast, boat, false, error);
}

void SimBoatWriteWaterBallast(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    WritePlainPart(writer, design->GetWaterBallast(), u"CSimWaterBallast", false, error);
}

// The anchor is made and registered right after its frame record, but its own keys go into locals
// first. If one of them fails, the anchor stays in the boat without its name, rope values or
// position from the file.
void SimBoatReadAnchor(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    int32_t faceCount;
    float radius, textureRepeat;
    StrW texture;
    SFloat3 posBoat;
    if (!SimBoatOpenPart(reader, u"CSimAnchor", &record, error))
        return;
    CSimAnchor* anchor = boat->CreateAnchor(record.guid);
    if (!SimBoatPartMade(anchor, error) || !reader->RegisterObject(anchor, error) ||
        !reader->ReadInt32(u"FaceCount", &faceCount, error) || !reader->ReadFloat(u"Radius", &radius, error) ||
        !reader->ReadFileLink(u"TextureFileName", &texture, error) ||
        !reader->ReadFloat(u"TextureRepeat", &textureRepeat, error) || !reader->ReadFloat3(u"PosBoat", &posBoat, error))
        return;
    SimBoatNamePart(anchor, record, true);
    anchor->rope->SetFaceCount(faceCount);
    anchor->SetPosBoat(posBoat);
    anchor->rope->SetRadius(radius);
    // A rope can be without a visual. The texture and its repeat are still read above, since the
    // file has them in any case, and are then dropped.
    if (anchor->rope->visual) {
        anchor->rope->visual->SetTextureFileName(texture);
        anchor->rope->visual->textureRepeat = textureRepeat;
    }
    SimBoatReadMeshes(reader, anchor, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Writes the keys in the order in which SimBoatReadAnchor reads them; the closing call adds the
// meshes and ends the object.
void SimBoatWriteAnchor(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* anchor = SimBoatDesignPartAs<CDsgnAnchor>(design->GetAnchor(), error);
    if (!anchor)
        return;
    if (SimBoatWritePartBegin(writer, anchor, u"CSimAnchor", error) &&
        writer->WriteInt32(u"FaceCount", anchor->GetFaceCount(), error) &&
        writer->WriteFloat(u"Radius", anchor->GetRadius(), error) &&
        writer->WriteFileLink(u"TextureFileName", anchor->GetTextureFileName(), error) &&
        writer->WriteFloat(u"TextureRepeat", anchor->GetTextureRepeat(), error) &&
        writer->WriteFloat3(u"PosBoat", anchor->GetPosBoat(), error))
        SimBoatWritePartMeshesEnd(writer, anchor, error);
}

// Reads a nest of objects: the unit holds an optional hydrofoil, its own meshes and then the
// engine, which in turn holds the screw. Each stage runs only while *error is 0, so the first
// failure is the one reported.
void SimBoatReadSimpleScrewUnit(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float yMax, yMin, zMax, zMin;
    if (!SimBoatOpenPart(reader, u"CSimSimpleScrewUnit", &record, error))
        return;
    CSimSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(record.guid);
    if (!SimBoatPartMade(unit, error))
        return;
    SimBoatNamePart(unit, record, true);
    if (!reader->ReadFloat(u"RyMax", &yMax, error) || !reader->ReadFloat(u"RyMin", &yMin, error) ||
        !reader->ReadFloat(u"RzMax", &zMax, error) || !reader->ReadFloat(u"RzMin", &zMin, error))
        return;
    // Set only after all four limits have been read, so a failed key never leaves the unit with a
    // mix of old and new limits.
    unit->SetRyMax(yMax);
    unit->SetRyMin(yMin);
    unit->SetRzMax(zMax);
    unit->SetRzMin(zMin);
    if (!reader->RegisterObject(unit, error))
        return;
    // The foil comes before the unit's own meshes and the engine after them;
    // SimBoatWriteSimpleScrewUnit follows the same order.
    SimBoatReadHydroFoil(reader, unit, error);
    if (*error == 0)
        SimBoatReadMeshes(reader, unit, error);
    if (*error == 0)
        SimBoatReadEngine(reader, unit, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// The design keeps its limits as vectors, of which only y and z go into the file; the reader has
// no key for x.
void SimBoatWriteSimpleScrewUnit(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* unit = SimBoatDesignPartAs<CDsgnSimpleScrewUnit>(design->GetSimpleScrewUnit(), error);
    if (!unit)
        return;
    if (!SimBoatWritePartBegin(writer, unit, u"CSimSimpleScrewUnit", error) ||
        !writer->WriteFloat(u"RyMax", unit->GetRMax()->y, error) ||
        !writer->WriteFloat(u"RyMin", unit->GetRMin()->y, error) ||
        !writer->WriteFloat(u"RzMax", unit->GetRMax()->z, error) ||
        !writer->WriteFloat(u"RzMin", unit->GetRMin()->z, error))
        return;
    SimBoatWriteHydroFoil(writer, unit, error);
    if (*error == 0)
        SimBoatWriteMeshes(writer, unit->GetSimFrame(), error);
    if (*error == 0)
        SimBoatWriteEngine(writer, unit, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

// A cleared flag is a normal result: the function returns with *error at 0 and the unit goes on
// with its meshes. A failed flag read returns by the same path, and only *error tells the two
// apart.
void SimBoatReadHydroFoil(IKDQFileReader* reader, CSimSimpleScrewUnit* unit, int32_t* error) {
    *error = 0;
    uint8_t has;
    SBoatFileFrameRecord record;
    if (!reader->ReadBool(u"HasHydroFoil", &has, error) || !has ||
        !SimBoatOpenPart(reader, u"CSimHydroFoil", &record, error))
        return;
    // The unit makes the foil, not the boat, so the unit has to exist before this is called.
    CSimFrame* foil = unit->CreateHydroFoil(record.guid);
    if (!SimBoatPartMade(foil, error))
        return;
    SimBoatNamePart(foil, record, true);
    if (!reader->RegisterObject(foil, error))
        return;
    SimBoatReadMeshes(reader, foil, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// The cast is not checked, so the frame passed in must be a CDsgnSimpleScrewUnit.
void SimBoatWriteHydroFoil(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    CDsgnHydroFoil* foil = static_cast<CDsgnSimpleScrewUnit*>(design)->GetHydroFoil();
    // The flag is written in both cases and the object only when there is a foil, so flag and
    // content agree for the reader.
    if (writer->WriteBool(u"HasHydroFoil", foil != nullptr, error) && foil)
        WritePlainPart(writer, foil, u"CSimHydroFoil", true, error);
}

void SimBoatReadEngine(IKDQFileReader* reader, CSimSimpleScrewUnit* unit, int32_t* error) {
    *error = 0;
    // The unit made its engine: the object names it and places it, and its GUID is not used.
    StrW className, sound;
    SBoatFileFrameRecord record;
    // The class name is read because it stands ahead of the frame record; unlike that of the
    // screw, it is not compared with anything.
    if (!reader->ReadObjectClass(&className, error) ||
        !SimBoatReadFrameRecord(reader, &record.name, &record.guid, &record.matrix0, error))
        return;
    CSimSimpleEngine* engine = unit->engine;
    SimBoatNamePart(engine, record, true);
    if (!reader->ReadFileLink(u"SndEngine", &sound, error))
        return;
    // Kept even when the engine has no sound object, so the name from the file is not lost.
    engine->soundFileName = sound;
    // The engine's own sound, which the propulsion physics plays at the engine's speed.
    if (engine->sound) {
        // A failed load ends the engine here, before its registration, and SimBoatLinkLoaded keeps
        // the sound file's name for the error text.
        engine->sound->LoadWave(sound, error);
        if (!SimBoatLinkLoaded(sound, error))
            return;
    }
    if (!reader->RegisterObject(engine, error))
        return;
    // The screw is an object inside the engine's, so it is read after the engine's meshes and
    // before the engine's end.
    SimBoatReadMeshes(reader, engine, error);
    if (*error == 0)
        SimBoatReadScrew(reader, engine, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Expects a CDsgnSimpleScrewUnit, as the cast is not checked. The file has no flag for the engine
// as it has for the hydrofoil, and SimBoatReadEngine always looks for one, so a missing engine is
// an error.
void SimBoatWriteEngine(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    CDsgnSimpleEngine* engine = static_cast<CDsgnSimpleScrewUnit*>(design)->GetEngine();
    if (!engine) {
        *error = kErrorInvalidData;
        return;
    }
    if (!SimBoatWritePartBegin(writer, engine, u"CSimSimpleEngine", error) ||
        !writer->WriteFileLink(u"SndEngine", engine->GetSndEngine(), error) ||
        !SimBoatWritePartMeshes(writer, engine, error))
        return;
    // Must come before the object end below, since the reader looks for the screw inside the
    // engine.
    SimBoatWriteScrew(writer, engine, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

// Fills the screw the engine already has; as with the engine, the GUID in the record is not used.
// The frame record is read before the class name is compared, so name and placement are taken over
// for every class.
void SimBoatReadScrew(IKDQFileReader* reader, CSimSimpleEngine* engine, int32_t* error) {
    *error = 0;
    StrW className;
    SBoatFileFrameRecord record;
    if (!reader->ReadObjectClass(&className, error) ||
        !SimBoatReadFrameRecord(reader, &record.name, &record.guid, &record.matrix0, error))
        return;
    CSimSimpleScrew* screw = engine->screw;
    SimBoatNamePart(screw, record, true);
    // Any other class name, also one differing by case or a blank, leaves the constructor's values.
    if (className.EqualsChars(u"CSimSimpleScrew")) {
        // Both keys are read before either value is set. For another class neither key is read,
        // and the mesh list is expected straight after the frame record.
        int32_t bladeCount;
        float radius;
        if (!reader->ReadInt32(u"BladeCount", &bladeCount, error) || !reader->ReadFloat(u"Radius", &radius, error))
            return;
        screw->bladeCount = bladeCount;
        screw->radius = radius;
    }
    if (!reader->RegisterObject(screw, error))
        return;
    // The blades turn with the propeller's frame.
    SimBoatReadMeshes(reader, screw, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Expects a CDsgnSimpleEngine. The class name written is the one SimBoatReadScrew compares with,
// so blade count and radius are taken up again on loading.
void SimBoatWriteScrew(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    *error = 0;
    CDsgnSimpleScrew* screw = static_cast<CDsgnSimpleEngine*>(design)->GetScrew();
    if (!screw) {
        *error = kErrorInvalidData;
        return;
    }
    if (SimBoatWritePartBegin(writer, screw, u"CSimSimpleScrew", error) &&
        writer->WriteInt32(u"BladeCount", screw->GetBladeCount(), error) &&
        writer->WriteFloat(u"Radius", screw->GetRadius(), error))
        SimBoatWritePartMeshesEnd(writer, screw, error);
}
