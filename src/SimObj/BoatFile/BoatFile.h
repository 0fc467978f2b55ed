// The simulated-boat file ".mvshp": the container around the header and the "CSimBoat" object with
// its frame record, meshes, collision spheres and the part sections in their fixed order.
#pragma once

#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimBoat;
class CSimFrame;
class IBoatDesignSource;
class IKDQFileReader;
class IKDQFileWriter;

// The part sections, in file order; each opens with its gate in "CSimBoat".
enum EBoatFileSection : int32_t {
    kSectionAnchor, kSectionScrewUnit, kSectionHulls, kSectionRudderCrossbar, kSectionMast,
    kSectionWaterBallast, kSectionJib, kSectionGennakerPole, kSectionGennaker, kSectionAirPTSensor,
    kSectionCompass, kSectionEchoSounder, kSectionGPS, kSectionLog, kSectionWindsensor, kSectionTraveler,
    kSectionRail, kSectionSelfTackingJibCar, kSectionCrew, kSectionCylinders, kSectionDualBackstay,
    kSectionForeSheetP, kSectionForeSheetS, kSectionSelfTackingJibSheet, kSectionGennakerSheetP,
    kSectionGennakerSheetS, kSectionMainSheet, kSectionSpinnakerSheetP, kSectionSpinnakerSheetS,
    kSectionJibStay, kSectionBackstay, kSectionRopes, kBoatFileSectionCount
};

// The body of an open section: called with the gate's count (1 for a set flag) to read or write
// what follows the gate. The section steps of the parts fill this table; a section without its
// steps refuses an open gate with 0xd.
struct SBoatFileSectionSteps {
    void (*read)(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error);
    void (*write)(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error);
};
SBoatFileSectionSteps* BoatFileSectionSteps();

// `errorText`, when given, receives after a failure what the code alone does not say: the linked file
// whose load failed (a cloth, sound, mesh or figure), else the reader's message, with the file named.
void SimBoatLoad(const StrW& fileName, CSimBoat* boat, int32_t* error, StrW* errorText = nullptr);
// For the part readers, after loading a linked file: true when *error is 0; otherwise the running
// SimBoatLoad keeps the file's name for its caller (the first such file only).
bool SimBoatLinkLoaded(const StrW& file, int32_t* error);
void SimBoatReadBody(IKDQFileReader* reader, CSimBoat* boat, int32_t* error);
void SimBoatReadBoat(IKDQFileReader* reader, CSimBoat* boat, int32_t* error);
bool SimBoatReadFrameRecord(IKDQFileReader* reader, StrW* name, GUID* guid, SDouble4x4* matrix, int32_t* error);
void SimBoatReadMeshes(IKDQFileReader* reader, CSimFrame* frame, int32_t* error);
// "MeshCount" and that many objects of the class with "Name" and "FileName", each a mesh visual of
// the frame.
void SimObjReadMeshes(IKDQFileReader* reader, CSimFrame* frame, const char16_t* className, int32_t* error);
void SimBoatReadCollision(IKDQFileReader* reader, CSimFrame* frame, int32_t* error);

// Writes through the writer's committed save: a failed save keeps the old file. `errorText`, when
// given, receives the writer's text of a failure that has more to say than its code (a linked file
// outside the folder).
void SimBoatSave(const StrW& fileName, IBoatDesignSource* design, int32_t* error, StrW* errorText = nullptr);
void SimBoatWriteBoat(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t* error);
void SimBoatWriteFrameRecord(IKDQFileWriter* writer, const StrW* name, const GUID* guid, const SDouble4x4* matrix,
                             int32_t* error);
void SimBoatWriteMeshes(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error);
void SimBoatWriteCollision(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error);
