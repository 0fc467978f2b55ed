// What the floater and wind-turbine design files share: the top-level header, the frame header
// ("Name", "GUID", "Matrix0"), the mesh list, the collision-sphere block and the save and load
// frames around the bodies.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CDsgnFrame;
class CKDQFileReader;
class CKDQFileWriter;
class CSimFrame;
class CStream;
class IKDQFileReader;
class IKDQFileWriter;

inline constexpr uint32_t kDsgnObjectFileVersion = 0x01000000; // 1.0.0.0, the version written
// "Names" and "Descriptions" always hold nine texts: the default, then eight languages.
inline constexpr int32_t kDsgnObjectFileTexts = 9;

// The kind text and the key of the design's own version in the header.
struct SDsgnObjectFileKind {
    const char16_t* kind;
    const char16_t* versionKey;
};
extern const SDsgnObjectFileKind kDsgnFloaterFileKind;     // "Mervale KDQ FDsg", "FloaterVersion"
extern const SDsgnObjectFileKind kDsgnWindTurbineFileKind; // "Mervale KDQ WDsg", "WindTurbineVersion"

// The header keys after "FileVersion".
struct SDsgnObjectFileHeader {
    GUID guid = {};
    uint32_t version = 0;
    CStrWList<void> names;
    CStrWList<void> descriptions;
};

// The path with its extension (from the last '.' of the file name) replaced; appended when none.
StrW DsgnPathChangeExt(const StrW& path, const char16_t* extension);

// "GUID", the version (0.0.0.0), "Names" (the design's name and eight empty texts) and
// "Descriptions" (nine empty texts).
bool DsgnWriteObjectFileHeader(IKDQFileWriter* writer, const SDsgnObjectFileKind& kind, CDsgnFrame* design,
                               int32_t* error);
// "FileHeader" (another kind: 0x10020), "FileVersion" (any that can be read) and the header keys.
bool DsgnReadObjectFileHeader(CKDQFileReader& reader, const SDsgnObjectFileKind& kind,
                              SDsgnObjectFileHeader* header, int32_t* error);

bool DsgnWriteFrameHeader(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error);
bool DsgnReadFrameHeader(IKDQFileReader* reader, StrW* name, GUID* guid, SDouble4x4* matrix, int32_t* error);
// Every mesh of the frame that has a file, whatever its visual; each reads back through AddMesh with
// the file as its source too. A mesh that does not load ends the read with its code.
bool DsgnWriteMeshList(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error);
bool DsgnReadMeshList(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error);
// The collision record of the frame; spheres read are added to those it has.
bool DsgnWriteSphereBlock(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error);
bool DsgnReadSphereBlock(IKDQFileReader* reader, CSimFrame* frame, int32_t* error);

// Saves through a temporary name: kind and version, then the body (bool (IKDQFileWriter*, int32_t*)),
// kept only when every write succeeded.
template <class Body>
void DsgnSaveObjectFile(const StrW& fileName, bool asText, const SDsgnObjectFileKind& kind, Body body,
                        int32_t* error);
// Opens the file or the stream (taken over; links resolve against folder) and runs the reading
// (void (CKDQFileReader&)); an exception thrown within ends it with its code, never leaves.
template <class Read>
void DsgnLoadObjectFile(const StrW& fileName, bool refuseText, Read read, int32_t* error);
template <class Read>
void DsgnLoadObjectStream(CStream* source, const StrW& folder, bool refuseText, Read read, int32_t* error);

#include "SimDsgn/Floater/DsgnObjectFile.inl"
