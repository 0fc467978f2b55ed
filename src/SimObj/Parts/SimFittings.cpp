// The fittings' factories and setters.
#include "SimObj/Parts/SimFittings.h"

#include "SimObj/Sails/SimJib.h"

#include "Sim/Frame/SimAnimation.h"
#include "modelio/FrameTreeFile.h"

CSimSelfTackingJibCar::CSimSelfTackingJibCar(CSimManager* manager, const GUID& guid, CSimJib* jibValue,
                                             const StrW& fileNameValue, int32_t* error)
    : CSimFrame(guid, manager, 0), jib(jibValue), fileName(fileNameValue) {
    *error = 0;
    // The file places the car and brings its frames, meshes and track animation; the car keeps
    // the GUID and name it is given.
    if (fileName.length > 0)
        SimFrameLoadMVOBJ(this, fileName, true, false, kFrameTreeApplyMatrix, error);
}

float CSimSelfTackingJibCar::TrackPosition() const {
    const float r = jibAngleMax;
    const float j = jib ? -jib->rotation : 0.0f;
    if (j < -r)
        return 0;
    if (j > r)
        return 1;
    // Without travel and the jib amidships the car stays in the middle.
    return r > 0 ? (j + r) / (2 * r) : 0.5f;
}

void CSimSelfTackingJibCar::StepUpdate(const SSimStep*) {
    if (CSimAnimation* animation = GetAnimation())
        animation->SetPhase(double(TrackPosition()));
}
