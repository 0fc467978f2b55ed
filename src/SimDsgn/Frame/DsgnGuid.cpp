// New GUIDs for the design model.
#include "SimDsgn/Frame/DsgnGuid.h"

namespace {

DsgnGuidSource dsgnGuidSource = nullptr;
void* dsgnGuidContext = nullptr;

} // namespace

GUID DsgnNewGUID() {
    GUID guid = dsgnGuidSource ? dsgnGuidSource(dsgnGuidContext) : GUIDCreateNew();
    // A zero GUID means "make one" to every creator, so it is never handed out.
    while (GUIDEquals(guid, kGUIDNull))
        guid = GUIDCreateNew();
    return guid;
}

void DsgnSetGuidSource(DsgnGuidSource source, void* context) {
    dsgnGuidSource = source;
    dsgnGuidContext = context;
}

GUID DsgnGuidOrNew(const GUID& guid) { return GUIDEquals(guid, kGUIDNull) ? DsgnNewGUID() : guid; }

GUID DsgnGuidOrNewFor(const GUID* guid) { return guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID(); }
