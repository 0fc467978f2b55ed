// The records every design part carries in a design file: the frame record (name, position, travel,
// angles and their limits, point masses) and the list of plain meshes.
#pragma once

#include <cstdint>

class CDsgnFrame;
class IKDQFileReader;
class IKDQFileWriter;

// Reads all seven values before applying them, limits before the angle, so that the angle is clamped
// to the limits read. Mass points are appended to the frame's.
bool DsgnReadFrameRecord(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error);
bool DsgnWriteFrameRecord(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error);
// "MeshCount" and one "CDsgnMesh" object per plain mesh; other visuals have blocks of their own.
// Object files name no source beside each mesh: there the mesh file is its own source.
bool DsgnReadMeshes(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error, bool withSourceName = true);
bool DsgnWriteMeshes(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error);
// A count read from a file: refused (0x1001f) when negative.
bool DsgnCheckCount(int32_t count, int32_t* error);
