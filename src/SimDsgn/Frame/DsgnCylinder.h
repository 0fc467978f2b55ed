// CDsgnCylinder: a cylinder hung between two design frames. Its values and its simulated part come
// with the cylinder's own design part; here it is the child that AddCylinder makes.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

class CDsgnCylinder : public TDsgnFrameFace<IDsgnFrame> {
public:
    CDsgnCylinder(CDsgnFrame* parent, const GUID& guid) : TDsgnFrameFace(parent, nullptr, guid) {}
};
