// The boat design file's blocks of the underwater parts, the steering, the propulsion and the
// anchor: each reads or writes its whole block, gate included.
#pragma once

#include <cstdint>

class CDsgnBoat;
class CDsgnFrame;
class CDsgnHydroFoilCore;
class CDsgnHull;
class CDsgnHydroMesh;
class IKDQFileReader;
class IKDQFileWriter;

// Design frames stand in files for their CDsgnFrame address, so that a reference read back can be
// matched against the frames of the boat without trusting what the reader hands out.
bool DsgnRegisterFrame(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error);
// The frame of the tree under `frame` registered at `address`; null when none is.
CDsgnFrame* DsgnFrameAt(CDsgnFrame* frame, const void* address);
// Object begin with the class name, "GUID" and the frame record.
bool DsgnWritePartBegin(IKDQFileWriter* writer, CDsgnFrame* frame, const char16_t* className, int32_t* error);

bool DsgnReadAnchorBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteAnchorBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadPropulsionBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWritePropulsionBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadHullsBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteHullsBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadCrossbarBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteCrossbarBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
// The mast with its visual and the parts it carries; its boom bracket's mainsail and its pole's
// spinnaker come with the sail design parts, so a file holding them ends the load.
bool DsgnReadMastBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteMastBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
// Present exactly when the boat has a mast: no gate.
bool DsgnReadMainsailTunerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteMainsailTunerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
// Every frame's cylinders: a parent or attach frame that is not a design frame of this boat ends the
// list with 60, one without a simulated twin with 0x1001f.
bool DsgnReadCylindersBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteCylindersBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
// A rail whose block fails after its gate is deleted again.
bool DsgnReadRailBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteRailBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadDualBackstayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteDualBackstayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadGennakerPoleBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteGennakerPoleBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);

// The keys every foil carries after its own. A plane frame that is not a design frame of this boat
// ends the block with 60; a hydro mesh that reads outside its vertices with 0x1001f.
bool DsgnReadFoilKeys(IKDQFileReader* reader, CDsgnHydroFoilCore* foil, int32_t* error);
bool DsgnWriteFoilKeys(IKDQFileWriter* writer, CDsgnHydroFoilCore* foil, int32_t* error);
// "SourceFileName" and the two hydro arrays of a hull or a foil. Both arrays non-empty: the part
// takes them, and a mesh that reads outside its vertices ends the block with 0x1001f. Otherwise the
// part keeps its empty mesh and the name is dropped.
template <typename Part>
bool DsgnReadHydroArrays(IKDQFileReader* reader, Part* part, const char16_t* indicesKey, const char16_t* verticesKey,
                         int32_t* error);
// "SourceFileName" and the arrays, written also when empty.
bool DsgnWriteHydroArrays(IKDQFileWriter* writer, const CDsgnHydroMesh& mesh, const char16_t* indicesKey,
                          const char16_t* verticesKey, int32_t* error);
bool DsgnReadKeels(IKDQFileReader* reader, CDsgnHull* hull, int32_t* error);
bool DsgnWriteKeels(IKDQFileWriter* writer, CDsgnHull* hull, int32_t* error);
