// Conversion between the opaque handles of the exports and the engine's objects.
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Exceptions.h"

#include "foundation/Exception.h"
#include "foundation/Object.h"

inline CObject* ToObject(KvObject* handle) { return reinterpret_cast<CObject*>(handle); }
inline KvObject* ToHandle(CObject* object) { return reinterpret_cast<KvObject*>(object); }

inline CExceptionHandler* ToHandler(KvExceptionHandler* handle) { return reinterpret_cast<CExceptionHandler*>(handle); }
inline KvExceptionHandler* ToHandle(CExceptionHandler* handler) { return reinterpret_cast<KvExceptionHandler*>(handler); }
