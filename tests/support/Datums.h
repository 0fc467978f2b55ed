// Datums of the started library's catalogue, looked up by code as the tests name them.
#pragma once

#include "geodesy/Geodetics.h"

// The datum with this code at any catalogue level; null when there is none.
inline SGeodeticDatum* CatalogueDatum(const char16_t* code) {
    int32_t error;
    return GeodeticsGetGlobals()->GetDatums()->FindByCode(code, 3, &error);
}
