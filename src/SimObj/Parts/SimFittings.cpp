// The fittings' factories and setters.
#include "SimObj/Parts/SimFittings.h"

#include "SimObj/Sails/SimJib.h"

#include "Sim/Frame/SimAnimation.h"

CSimSelfTackingJibCar::CSimSelfTackingJibCar(CSimManager* manager, const GUID& guid, CSimJib* jibValue,
                                             const StrW& fileNameValue, int32_t* error)
    : CSimFrame(guid, manager, 0), jib(jibValue), fileName(fileNameValue) {
    *error = 0;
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

void CSimSelfTackingJibCar::Update(const SSimStep*) {
    if (CSimAnimation* animation = GetAnimation())
        animation->SetPhase(double(TrackPosition()));
}
