// The boat-level spar sections: the gennaker pole, the rail the boat made before its section, the
// mainsheet traveler, a rope that lays out its lines from its own points, and the self-tacking jib car.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnRigSpars.h"
#include "SimDsgn/Boat/DsgnSelfTackingJibCar.h"
#include "SimDsgn/Boat/DsgnTraveler.h"

#include "foundation/core/ErrorCodes.h"

#include "korvanel/KDQFile.hpp"

// Moves the gennaker pole, rail, traveler and self-tacking jib car between the boat file and
// memory: the read steps fill parts of a CSimBoat, the write steps take theirs from an
// IBoatDesignSource. A reader opens the object, gets its part, reads values into locals and hands
// them to setters, and registers the part on the way; a writer emits the same keys in the order
// its reader asks for them, so the two must change together. Success or failure travels in *error
// alone, and the unnamed count is not used here.
void SimBoatReadGennakerPole(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 posDelta;
    // Left without a value on purpose of the chain below: they are used only once each read in it
    // has succeeded.
    float posRel0, length;
    if (!SimBoatOpenPart(reader, u"CSimGennakerPole", &record, error))
        return;
    CSimGennakerPole* pole = boat->CreateGennakerPole(record.guid);
    // The null test has to come first in the chain. A read that fails returns before the setters,
    // so the pole then keeps what CreateGennakerPole gave it.
    if (!SimBoatPartMade(pole, error) || !reader->ReadFloat3(u"PosDelta", &posDelta, error) ||
        !reader->ReadFloat(u"PosRel0", &posRel0, error) || !reader->ReadFloat(u"Len", &length, error))
        return;
    SimBoatNamePart(pole, record, true);
    pole->SetPosDelta(posDelta);
    pole->SetPosRel0(posRel0);
    pole->SetLen(length);
    if (!reader->RegisterObject(pole, error))
        return;
    // SimBoatReadMeshes has its result taken from *error, which is why the object's end is read
    // only while that is still 0.
    SimBoatReadMeshes(reader, pole, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Fills boat->rail instead of creating a part, so a boat without a rail stops with 0x6 before
// anything is read from the file.
void SimBoatReadRail(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    SFloat3 posDelta;
    float posRel0;
    CSimRail* rail = boat->rail;
    if (!SimBoatPartMade(rail, error) || !SimBoatOpenPart(reader, u"CSimRail", &record, error))
        return;
    SimBoatNamePart(rail, record, true);
    // The rail existed before its record was read, so the file's GUID is put on it here; the pole
    // and the traveler get theirs at creation.
    rail->SetGUID(&record.guid);
    if (!reader->RegisterObject(rail, error) || !reader->ReadFloat3(u"PosDelta", &posDelta, error) ||
        !reader->ReadFloat(u"PosRel0", &posRel0, error))
        return;
    rail->SetPosDelta(posDelta);
    rail->SetPosRel0(posRel0);
    // The current position starts at the rest position: a PosRel0 of 0.5 in the file sets both to
    // 0.5. The pole's reader sets PosRel0 only.
    rail->SetPosRel(posRel0);
    SimBoatReadMeshes(reader, rail, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Registers the traveler before reading its values, then reads the rope values, the rope visual
// and the meshes in the order SimBoatWriteTraveler wrote them.
void SimBoatReadTraveler(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    SBoatFileFrameRecord record;
    float heightMax, heightMin, loopLength;
    SFloat3 deckP, deckS, deckCentre, boom, tiller1, tiller2;
    if (!SimBoatOpenPart(reader, u"CSimTraveler", &record, error))
        return;
    CSimTraveler* traveler = boat->CreateTraveler(record.guid);
    if (!SimBoatPartMade(traveler, error) || !reader->RegisterObject(traveler, error) ||
        !reader->ReadFloat(u"BlockHeightMax", &heightMax, error) ||
        !reader->ReadFloat(u"BlockHeightMin", &heightMin, error) || !reader->ReadFloat(u"LoopLen", &loopLength, error) ||
        !reader->ReadFloat3(u"PDeckP", &deckP, error) || !reader->ReadFloat3(u"PDeckS", &deckS, error) ||
        !reader->ReadFloat3(u"PDeckCenter", &deckCentre, error) || !reader->ReadFloat3(u"PBoom", &boom, error) ||
        !reader->ReadFloat3(u"PTiller1", &tiller1, error) || !reader->ReadFloat3(u"PTiller2", &tiller2, error))
        return;
    // The rest matrix in the record is read but not applied, unlike for the pole and the rail;
    // only the name is taken.
    SimBoatNamePart(traveler, record, false);
    // The file holds the maximum first, but the setter takes the minimum first. Both are floats,
    // so a swap would compile unnoticed.
    traveler->SetBlockHeights(heightMin, heightMax);
    traveler->SetLoopLen(loopLength);
    traveler->SetDeckPoints(deckP, deckS, deckCentre);
    traveler->SetPBoom(boom);
    traveler->SetPTillers(tiller1, tiller2);
    SimBoatReadRopeValues(reader, traveler, error);
    if (*error == 0)
        SimBoatReadRopeVisual(reader, traveler, error);
    if (*error == 0)
        SimBoatReadMeshes(reader, traveler, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// Reads the link, the name and the angle before there is a car, because creation needs the file
// name. No mesh section is read for it.
void SimBoatReadSelfTackingJibCar(IKDQFileReader* reader, CSimBoat* boat, int32_t, int32_t* error) {
    *error = 0;
    StrW fileName, name;
    float jibAngleMax;
    // No frame record: the car's frames come from its frame-tree file and it keeps the null GUID.
    if (!reader->ReadObjectBegin(u"CSimSelfTackingJibCar", error) || !reader->ReadFileLink(u"FileName", &fileName, error) ||
        !reader->ReadStr(u"Name", &name, error) || !reader->ReadFloat(u"MaxJibRz", &jibAngleMax, error))
        return;
    CSimSelfTackingJibCar* car = boat->CreateSelfTackingJibCar(GUID{}, fileName, error);
    // Creation also reports through error, so the link is checked first and the null test runs
    // only when that check passes.
    if (!SimBoatLinkLoaded(fileName, error) || !SimBoatPartMade(car, error))
        return;
    car->SetName(&name);
    car->jibAngleMax = jibAngleMax;
    if (reader->RegisterObject(car, error))
        reader->ReadObjectEnd(error);
}

// A missing pole, or a design part of another kind, ends the step with 0xd before anything is
// written.
void SimBoatWriteGennakerPole(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* pole = SimBoatDesignPartAs<CDsgnGennakerPole>(design->GetGennakerPole(), error);
    if (!pole)
        return;
    // The CDsgnFrame:: calls pick the base class versions even if the pole's class has its own.
    // The && chain stops at the first failed write, so meshes and the object's end follow only a
    // complete set of values.
    if (SimBoatWritePartBegin(writer, pole, u"CSimGennakerPole", error) &&
        writer->WriteFloat3(u"PosDelta", pole->CDsgnFrame::GetPosDelta(), error) &&
        writer->WriteFloat(u"PosRel0", pole->CDsgnFrame::GetPosRel0(), error) &&
        writer->WriteFloat(u"Len", pole->GetLen(), error))
        SimBoatWritePartMeshesEnd(writer, pole, error);
}

void SimBoatWriteRail(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    CDsgnFrame* rail = design->GetRail();
    // The rail needs nothing beyond CDsgnFrame, so there is no cast to a kind; the null test gives
    // the same error that SimBoatDesignPartAs would.
    if (!rail) {
        *error = kErrorInvalidData;
        return;
    }
    if (SimBoatWritePartBegin(writer, rail, u"CSimRail", error) &&
        writer->WriteFloat3(u"PosDelta", rail->GetPosDelta(), error) &&
        writer->WriteFloat(u"PosRel0", rail->GetPosRel0(), error))
        SimBoatWritePartMeshesEnd(writer, rail, error);
}

void SimBoatWriteTraveler(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* traveler = SimBoatDesignPartAs<CDsgnTraveler>(design->GetTraveler(), error);
    if (!traveler)
        return;
    // SimBoatWritePartBegin writes the full frame record, rest matrix included, although the
    // traveler's reader drops the matrix.
    if (SimBoatWritePartBegin(writer, traveler, u"CSimTraveler", error) &&
        writer->WriteFloat(u"BlockHeightMax", traveler->GetBlockHeightMax(), error) &&
        writer->WriteFloat(u"BlockHeightMin", traveler->GetBlockHeightMin(), error) &&
        writer->WriteFloat(u"LoopLen", traveler->GetLoopLen(), error) &&
        writer->WriteFloat3(u"PDeckP", traveler->GetPDeckP(), error) &&
        writer->WriteFloat3(u"PDeckS", traveler->GetPDeckS(), error) &&
        writer->WriteFloat3(u"PDeckCenter", traveler->GetPDeckCenter(), error) &&
        writer->WriteFloat3(u"PBoom", traveler->GetPBoom(), error) &&
        writer->WriteFloat3(u"PTiller1", traveler->GetPTiller1(), error) &&
        writer->WriteFloat3(u"PTiller2", traveler->GetPTiller2(), error) &&
        SimBoatWriteRopeValues(writer, traveler, error) && SimBoatWriteRopeVisual(writer, traveler, error))
        SimBoatWritePartMeshesEnd(writer, traveler, error);
}

void SimBoatWriteSelfTackingJibCar(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t, int32_t* error) {
    *error = 0;
    auto* car = SimBoatDesignPartAs<CDsgnSelfTackingJibCar>(design->GetSelfTackingJibCar(), error);
    if (!car)
        return;
    const StrW carClass(u"CSimSelfTackingJibCar");
    // The object's begin and the name go through the base class pointer, the file name and the
    // angle through the car itself.
    CDsgnFrame* frame = car;
    // No frame record: the car's frames come from its frame-tree file.
    if (writer->WriteObjectBegin(frame, &carClass, error) && writer->WriteFileLink(u"FileName", car->GetFileName(), error) &&
        writer->WriteStr(u"Name", frame->GetName(), error) && writer->WriteFloat(u"MaxJibRz", car->GetMaxJibRz(), error))
        writer->WriteObjectEnd(error);
}
