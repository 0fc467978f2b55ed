// The boat's fittings: instruments, water ballast, propulsion, dual backstay and the
// self-tacking jib car.
#pragma once

#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Parts/SimHull.h"
#include "SimObj/Parts/SimPropulsion.h"
#include "SimObj/Ropes/SimRope.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"

class CSimBoat;
class CSimJib;

class CSimAirPTSensor : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimCompass : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimEchoSounder : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimGPS : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimLog : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimWindsensor : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};
class CSimWaterBallast : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
};

class CSimSelfTackingJibCar : public CSimFrame {
public:
    // Loads the frame-tree file into the car (binary only); *error is the loader's code, after which
    // the boat's factory deletes the car. An empty name gives a car without a model.
    CSimSelfTackingJibCar(CSimManager* manager, const GUID& guid, CSimJib* jib, const StrW& fileName,
                          int32_t* error);

    // Runs the car's animation across its track as the jib swings.
    void StepUpdate(const SSimStep* step) override;
    // 0 with the jib at -jibAngleMax or beyond to starboard, 1 at +jibAngleMax; 0.5 for a car
    // without travel and the jib amidships.
    float TrackPosition() const;

    CSimJib* jib;
    StrW fileName;
    float jibAngleMax = 0; // radians about z
};
