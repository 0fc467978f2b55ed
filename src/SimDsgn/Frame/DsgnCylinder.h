// CDsgnCylinder: a cylinder hung between two design frames. Its values and its simulated part come
// with the cylinder's own design part; here it is the child that AddCylinder makes.
#pragma once

#include "SimDsgn/Frame/DsgnFrame.h"

class CDsgnCylinder : public CDsgnFrame {
public:
    CDsgnCylinder(CDsgnFrame* parent, const GUID& guid) : CDsgnFrame(parent, nullptr, guid) {}
};
