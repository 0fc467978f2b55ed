// The mast section and what nests in it: the bent-mast visual, the boom bracket with its boom, the
// gaff and the vane. A sail, sprit or spinnaker pole in the mast is refused with 0xd until their
// readers come.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

#include <cmath>

namespace {

// A flagged section this reader cannot fill yet: an open gate stops the load.
bool MastClosedGate(IKDQFileReader* reader, const char16_t* key, int32_t* error) {
    uint8_t has;
    if (!reader->ReadBool(key, &has, error))
        return false;
    if (has)
        *error = kErrorInvalidData;
    return !has;
}

void ReadMastVisual(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    uint8_t has;
    StrW name, fileName;
    if (!reader->ReadBool(u"HasVisual", &has, error) || !has || !reader->ReadObjectBegin(u"CSimMastVisual", error) ||
        !reader->ReadStr(u"Name", &name, error) || !reader->ReadFileLink(u"FileName", &fileName, error))
        return;
    CSimMastVisual* visual = mast->visual;
    if (!SimBoatPartMade(visual, error))
        return;
    // The visual takes the name it reads, as the rope visual does.
    visual->SetName(name);
    if (fileName.length > 0) {
        visual->LoadMesh(fileName, error);
        if (*error != 0)
            return;
    }
    if (reader->RegisterObject(visual, error))
        reader->ReadObjectEnd(error);
}

void ReadBoom(IKDQFileReader* reader, CSimBoomBracket* bracket, int32_t* error) {
    uint8_t has;
    SBoatFileFrameRecord record;
    float ry0, ryMax, ryMin;
    if (!reader->ReadBool(u"HasBoom", &has, error) || !has || !SimBoatOpenPart(reader, u"CSimBoom", &record, error) ||
        !reader->ReadFloat(u"Ry0", &ry0, error) || !reader->ReadFloat(u"RyMax", &ryMax, error) ||
        !reader->ReadFloat(u"RyMin", &ryMin, error))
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

void ReadBoomBracket(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    uint8_t has;
    SBoatFileFrameRecord record;
    GUID boomGuid;
    float rzMax, rzMin;
    if (!reader->ReadBool(u"HasBoomBracket", &has, error) || !has ||
        !SimBoatOpenPart(reader, u"CSimBoomBracket", &record, error) || !reader->ReadGUID(u"BoomGUID", &boomGuid, error))
        return;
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
    if (*error != 0 || !MastClosedGate(reader, u"HasMainSail", error))
        return;
    SimBoatReadMeshes(reader, bracket, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void ReadGaff(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    uint8_t has;
    SBoatFileFrameRecord record;
    float ry0;
    if (!reader->ReadBool(u"HasGaff", &has, error) || !has || !SimBoatOpenPart(reader, u"CSimGaff", &record, error))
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

} // namespace

void SimBoatReadVane(IKDQFileReader* reader, CSimMast* mast, int32_t* error) {
    *error = 0;
    uint8_t has;
    SBoatFileFrameRecord record;
    if (!reader->ReadBool(u"HasVane", &has, error) || !has || !SimBoatOpenPart(reader, u"CSimVane", &record, error))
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
    mast->length = std::isnan(length) || length < 0.001f ? 0.001f : length;
    if (!reader->RegisterObject(mast, error))
        return;
    ReadMastVisual(reader, mast, error);
    if (*error == 0)
        ReadBoomBracket(reader, mast, error);
    if (*error == 0)
        ReadGaff(reader, mast, error);
    if (*error != 0 || !MastClosedGate(reader, u"HasSprit", error))
        return;
    SimBoatReadVane(reader, mast, error);
    if (*error != 0 || !MastClosedGate(reader, u"HasSpinnakerPole", error))
        return;
    reader->ReadObjectEnd(error);
}
