// The global CGeodetics object.
#include "geodesy/Geodetics.h"

#include "foundation/core/LibInit.h"

namespace {

CGeodetics* globals = nullptr;

void GeodeticsDeleteGlobals() {
    delete globals;
    globals = nullptr;
}

} // namespace

void GeodeticsCreateGlobals() {
    LibFinalizerAdd(GeodeticsDeleteGlobals);
    globals = ObjectCreate<CGeodetics>();
}

CGeodetics* GeodeticsGetGlobals() { return globals; }
