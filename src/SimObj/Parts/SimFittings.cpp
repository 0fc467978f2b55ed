// The fittings' factories and setters.
#include "SimObj/Parts/SimFittings.h"

CSimFrame* CSimSimpleScrewUnit::CreateHydroFoil(const GUID& guid) {
    return hydroFoil = SimAttachNew<CSimPartFrame>(this, GetManager(), guid);
}

void CSimDualBackstay::AddMastPosition(const SFloat3& value) {
    mastPositions.Add(value);
    for (int32_t i = mastPositions.count - 1; i > 0 && mastPositions[i - 1].z > mastPositions[i].z; --i) {
        const SFloat3 lower = mastPositions[i];
        mastPositions[i] = mastPositions[i - 1];
        mastPositions[i - 1] = lower;
    }
}

CSimSelfTackingJibCar::CSimSelfTackingJibCar(CSimManager* manager, const GUID& guid, CSimJib* jibValue,
                                             const StrW& fileNameValue, int32_t* error)
    : CSimFrame(guid, manager, 0), jib(jibValue), fileName(fileNameValue) {
    *error = 0;
}
