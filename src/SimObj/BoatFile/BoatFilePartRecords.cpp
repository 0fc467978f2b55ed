// The steps every part section shares: opening a part's object with its frame record, naming the
// new part, and the writer's object head and tail.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimDsgn/Frame/DsgnFrame.h"

#include "Sim/Frame/SimFrame.h"
#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

bool SimBoatPartMade(const void* part, int32_t* error) {
    if (!part)
        *error = kErrorOutOfMemory;
    return part != nullptr;
}

bool SimBoatOpenPart(IKDQFileReader* reader, const char16_t* className, SBoatFileFrameRecord* record,
                     int32_t* error) {
    return reader->ReadObjectBegin(className, error) &&
           SimBoatReadFrameRecord(reader, &record->name, &record->guid, &record->matrix0, error);
}

void SimBoatNamePart(CSimFrame* part, const SBoatFileFrameRecord& record, bool applyMatrix) {
    part->SetName(&record.name);
    if (applyMatrix)
        part->SetMatrix(&record.matrix0);
}

bool SimBoatWritePartBegin(IKDQFileWriter* writer, CDsgnFrame* design, const char16_t* className, int32_t* error) {
    const StrW name(className);
    if (!writer->WriteObjectBegin(design, &name, error))
        return false;
    SimBoatWriteFrameRecord(writer, design->GetName(), design->GetGUID(), design->GetMatrix(), error);
    return *error == 0;
}

bool SimBoatWritePartMeshesEnd(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    // A part whose twin is no frame (engine, screw) has no meshes to give.
    CSimFrame* frame = design->GetSimFrame();
    if (frame)
        SimBoatWriteMeshes(writer, frame, error);
    else
        writer->WriteInt32(u"MeshCount", 0, error);
    return *error == 0 && writer->WriteObjectEnd(error);
}

namespace {

// The frame of the tree registered as the object: as its frame or as its whole part.
CSimFrame* BoatFileTreeFrame(CSimFrame* frame, const void* object) {
    if (static_cast<const void*>(frame) == object || dynamic_cast<const void*>(frame) == object)
        return frame;
    for (int32_t i = 0; i < frame->children.count; ++i)
        if (CSimFrame* found = BoatFileTreeFrame(frame->children[i], object))
            return found;
    return nullptr;
}

} // namespace

bool SimBoatReadFrameRef(IKDQFileReader* reader, const char16_t* key, CSimFrame* root, bool allowEmpty,
                         CSimFrame** frame, int32_t* error) {
    void* object = nullptr;
    if (!reader->ReadObjRef(key, &object, error))
        return false;
    // Crew records, engines and visuals are registered too: only a frame of the boat will do.
    CSimFrame* found = object ? BoatFileTreeFrame(root, object) : nullptr;
    if (object ? !found : !allowEmpty) {
        *error = kErrorFileFormat;
        return false;
    }
    *frame = found;
    return true;
}
