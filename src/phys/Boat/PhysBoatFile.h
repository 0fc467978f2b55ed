// The boat physics file ".mvshpphys": the values of a boat's physics tree, written from its design
// and read into a tree just built from the simulated boat. The tree decides which sections the file
// has; each section is where the tree has the part, in a fixed order.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CKDQFileReader;
class CPhysBoat;
class IKDQFileReader;
class IKDQFileWriter;
class IPhysBoatDesign;

extern const char16_t kPhysBoatFileKind[];
inline constexpr uint32_t kPhysBoatFileVersion = 0x01000006;

// *error 0 on success, else the first error; values read before a failure stay applied and the
// caller discards the tree. Non-finite values, broken meshes and a boat left without mass are
// refused with kErrorInvalidData.
void PhysBoatLoad(const StrW& fileName, CPhysBoat* boat, int32_t* error);
void PhysBoatRead(CKDQFileReader& reader, CPhysBoat* boat, int32_t* error);

// Written to a temporary name and renamed: a failed save keeps the old file.
void PhysBoatSave(const StrW& fileName, IPhysBoatDesign* design, int32_t* error);
void PhysBoatWriteSection(IKDQFileWriter* writer, IPhysBoatDesign* design, int32_t* error);
