// Where design parts and documents take new GUIDs from: the system generator, or a source that a
// test installs so that its files come out the same on every run.
#pragma once

#include "foundation/text/Guid.h"

using DsgnGuidSource = GUID (*)(void* context);

// A new GUID for a design part or document: version 4 and never all zero.
GUID DsgnNewGUID();
// Null restores the system generator. Not for concurrent use: tests install it before building.
void DsgnSetGuidSource(DsgnGuidSource source, void* context);
// The GUID itself, or a new one when it is all zero.
GUID DsgnGuidOrNew(const GUID& guid);
// The same for a GUID that may be missing: null also gets a new one.
GUID DsgnGuidOrNewFor(const GUID* guid);
