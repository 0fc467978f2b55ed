// The geodetic globals: the one CGeodetics object, made at the library start.
#pragma once

#include "foundation/core/Object.h"

// Holds the datum and ellipsoid tables of the geodesy code.
class CGeodetics : public CObject {
public:
    ~CGeodetics() override = default;
};

// Start step: registers the finalizer that deletes the globals, then creates them. When the
// allocation fails the global stays null.
void GeodeticsCreateGlobals();
// Null outside the started library.
CGeodetics* GeodeticsGetGlobals();
