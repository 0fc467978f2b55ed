// The mainsail's rig transforms of one step: sail frame to mast frame through the bracket's swing (A,
// without the mast's bend) and back (B), the boom's angle and the mast's bend curve. The battens and
// the mainsail effect move the cloth by the same rules, so the cloth stays on its battens.
#pragma once

#include "korvanel/foundation/Vectors.h"

class CSimMainsail;

struct SMainsailRig {
    SDouble4x4 sailToMast0; // A
    SDouble4x4 mastToSail;  // B
    float boomAngleRange;   // pi/2 - the boom's rest angle: the luff's angle above the boom line
    float boomTan;          // tan(-Ry) of the boom's current angle
    float boomSin, boomCos; // sin(-Ry), cos(-Ry)
    float curveA, curveB, curveC, bending;
};

void MainsailRigPrepare(CSimMainsail& sail, SMainsailRig& rig);
// 0 along the boom .. 1 along the luff, by the angle of (x, z) above the boom line.
float MainsailLuffWeight(const SMainsailRig& rig, float x, float z);
// (x, z) in the sail plane swung with the boom about the tack.
SFloat2 MainsailBoomPoint(const SMainsailRig& rig, float x, float z);
// (x, z) in the sail plane laid along the bent mast.
SFloat2 MainsailBentPoint(const SMainsailRig& rig, float x, float z);
// The blend of the two by the luff weight: where a batten end or a cloth point without gaff goes.
SFloat2 MainsailRigPoint(const SMainsailRig& rig, float x, float z);
