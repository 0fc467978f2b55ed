// The fittings' factories and setters.
#include "SimObj/Parts/SimFittings.h"

CSimSelfTackingJibCar::CSimSelfTackingJibCar(CSimManager* manager, const GUID& guid, CSimJib* jibValue,
                                             const StrW& fileNameValue, int32_t* error)
    : CSimFrame(guid, manager, 0), jib(jibValue), fileName(fileNameValue) {
    *error = 0;
}
