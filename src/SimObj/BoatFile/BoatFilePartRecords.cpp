// The steps every part section shares: opening a part's object with its frame record, naming the
// new part, and the writer's object head and tail.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"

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

bool SimBoatWritePartMeshes(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    // A part without a simulated twin has no meshes to give.
    CSimFrame* frame = design->GetSimFrame();
    if (frame)
        SimBoatWriteMeshes(writer, frame, error);
    else
        writer->WriteInt32(u"MeshCount", 0, error);
    return *error == 0;
}

bool SimBoatWritePartMeshesEnd(IKDQFileWriter* writer, CDsgnFrame* design, int32_t* error) {
    return SimBoatWritePartMeshes(writer, design, error) && writer->WriteObjectEnd(error);
}

bool SimBoatWriteFrameRef(IKDQFileWriter* writer, const char16_t* key, CDsgnFrame* frame, IBoatDesignSource* design,
                          int32_t* error) {
    const void* object = frame;
    // The boat's object was written for its simulated frame.
    if (frame && frame->GetSimFrame() && frame->GetSimFrame() == design->GetSimFrame())
        object = design->GetSimFrame();
    return writer->WriteObjRef(key, object, error);
}

bool SimBoatReadGate(IKDQFileReader* reader, const char16_t* key, const char16_t* className, SBoatFileFrameRecord* record,
                     int32_t* error) {
    uint8_t has;
    return reader->ReadBool(key, &has, error) && has && SimBoatOpenPart(reader, className, record, error);
}

bool SimBoatWriteGate(IKDQFileWriter* writer, const char16_t* key, const void* part, int32_t* error) {
    return writer->WriteBool(key, part != nullptr, error) && part;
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
