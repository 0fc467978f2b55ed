// The hull's factories and the setters of its parts.
#include "SimObj/Parts/SimHull.h"

#include <algorithm>

void CSimLeeboard::SetPosRel(float value) {
    posRel = SimClampRel(value);
    MarkDirty();
}

void CSimDaggerboard::SetPosDelta(const SFloat3& value) {
    posDelta = value;
    MarkDirty();
}

namespace {

template <typename Keel>
Keel* AppendKeel(CSimHull* hull, const GUID& guid) {
    Keel* keel = SimAttachNew<Keel>(hull, hull->GetManager(), guid);
    hull->keels.Append(keel);
    return keel;
}

} // namespace

CSimCantingKeel* CSimHull::CreateCantingKeel(const GUID& guid) { return AppendKeel<CSimCantingKeel>(this, guid); }
CSimFixedKeel* CSimHull::CreateFixedKeel(const GUID& guid) { return AppendKeel<CSimFixedKeel>(this, guid); }
CSimSwingKeel* CSimHull::CreateSwingKeel(const GUID& guid) { return AppendKeel<CSimSwingKeel>(this, guid); }
CSimLeeboard* CSimHull::CreateLeeboard(const GUID& guid) { return AppendKeel<CSimLeeboard>(this, guid); }
CSimDaggerboard* CSimHull::CreateDaggerboard(const GUID& guid) { return AppendKeel<CSimDaggerboard>(this, guid); }

CSimRudder* CSimHull::CreateRudder(const GUID& guid) {
    CSimRudder* rudder = SimAttachNew<CSimRudder>(this, GetManager(), boat, guid);
    rudders.Append(rudder);
    return rudder;
}

CSimWheel* CSimHull::CreateWheel(const GUID& guid) {
    CSimWheel* wheel = SimAttachNew<CSimWheel>(this, GetManager(), guid);
    wheels.Append(wheel);
    return wheel;
}

void CSimHull::SetWaterline(float xMin, float xMax, float yMin, float yMax) {
    waterlineXMin = xMin;
    waterlineYMin = yMin;
    waterlineXMax = std::max(xMax, xMin + 0.01f);
    waterlineYMax = std::max(yMax, yMin + 0.01f);
    waterlineLength = waterlineXMax - waterlineXMin;
    waterlineWidth = waterlineYMax - waterlineYMin;
}
