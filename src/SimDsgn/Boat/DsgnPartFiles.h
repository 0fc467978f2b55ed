// The boat design file's blocks of the underwater parts, the steering, the propulsion and the
// anchor: each reads or writes its whole block, gate included.
#pragma once

#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/text/Guid.h"
#include "korvanel/KDQFile.hpp"

#include <cstdint>

class CDsgnBoat;
class CDsgnBoomBracket;
class CDsgnSpinnakerPole;
class CDsgnFrame;
class CDsgnHydroFoilCore;
class CDsgnHull;
class CDsgnHydroMesh;
class IKDQFileReader;
class IKDQFileWriter;

// Design frames stand in files for their CDsgnFrame address, so that a reference read back can be
// matched against the frames of the boat without trusting what the reader hands out.
bool DsgnRegisterFrame(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error);
// The frame of the subtree whose address a file reference gave; null when none is.
CDsgnFrame* DsgnFrameAt(CDsgnFrame* frame, const void* address);
// Object begin, "GUID", the part made for it, its frame record; the part is registered.
template <typename Create>
auto DsgnReadPartBegin(IKDQFileReader* reader, const char16_t* className, int32_t* error, Create create)
    -> decltype(create(nullptr)) {
    GUID guid;
    if (!reader->ReadObjectBegin(className, error) || !reader->ReadGUID(u"GUID", &guid, error))
        return nullptr;
    auto* part = create(&guid);
    if (!part) {
        *error = kErrorInvalidData;
        return nullptr;
    }
    if (!DsgnReadFrameRecord(reader, part, error) || !DsgnRegisterFrame(reader, part, error))
        return nullptr;
    return part;
}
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
// The mast with its visual and the parts it carries, its boom bracket's mainsail and its pole's
// spinnaker included.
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

// The sheet kinds in the order of their blocks.
#define DSGN_SHEET_KINDS(X)                                                                         \
    X(ForesheetP) X(ForesheetS) X(SelfTackingJibSheet) X(GennakerSheetP) X(GennakerSheetS) X(Mainsheet) \
    X(SpinnakerSheetP) X(SpinnakerSheetS)

// The rope kinds' blocks: a point's frame that is not a design frame of this boat ends the block with
// 60, a point on no frame or on one that cannot carry it with 0x1001f.
#define DSGN_DECLARE_SHEET_BLOCK(Name)                                                              \
    bool DsgnRead##Name##Block(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);           \
    bool DsgnWrite##Name##Block(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
DSGN_SHEET_KINDS(DSGN_DECLARE_SHEET_BLOCK)
#undef DSGN_DECLARE_SHEET_BLOCK
bool DsgnReadJibStayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteJibStayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadBackstayBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteBackstayBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadRopesBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteRopesBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadTravelerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteTravelerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
// A member's figure that fails to load ends the block with its code; an animation type outside 0..2
// with 0x1001f, the text "Type not implemented yet." going to the thread's exception record.
bool DsgnReadCrewBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteCrewBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);

// The sails, each with its cloth visual, whose telltales and labels rebuild the simulated cloth once
// after all of them: a cloth mesh that cannot be loaded ends the block with the cloth's code before
// them. A mainsail's "ShroudPosCount" other than 0, 2 or 3 ends it with 0x1001f, the text going to
// the thread's exception record; the mainsail stays.
bool DsgnReadJibBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteJibBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadGennakerBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error);
bool DsgnWriteGennakerBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error);
bool DsgnReadMainsailBlock(IKDQFileReader* reader, CDsgnBoomBracket* bracket, int32_t* error);
bool DsgnWriteMainsailBlock(IKDQFileWriter* writer, CDsgnBoomBracket* bracket, int32_t* error);
bool DsgnReadSpinnakerBlock(IKDQFileReader* reader, CDsgnSpinnakerPole* pole, int32_t* error);
bool DsgnWriteSpinnakerBlock(IKDQFileWriter* writer, CDsgnSpinnakerPole* pole, int32_t* error);
// True: every telltale and label read rebuilds the cloth at once, as the editing operations do; for
// the benchmark that weighs the single rebuild against it. Not for concurrent loads.
void DsgnSetClothRebuildPerItem(bool perItem);
