// Conversion between the opaque handles of the exports and the engine's objects.
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/StringLists.h"
#include "korvanel/foundation/Exceptions.h"

#include "foundation/Exception.h"
#include "foundation/Object.h"
#include "foundation/StrWList.h"

inline CObject* ToObject(KvObject* handle) { return reinterpret_cast<CObject*>(handle); }
inline KvObject* ToHandle(CObject* object) { return reinterpret_cast<KvObject*>(object); }

// The handle is the list's CObject address, so a host may pass it to ObjectDelete as a KvObject.
inline CStrWList<void>* ToStrWList(KvStrWList* handle) {
    return static_cast<CStrWList<void>*>(reinterpret_cast<CObject*>(handle));
}
inline KvStrWList* ToStrWListHandle(CStrWList<void>* list) {
    return reinterpret_cast<KvStrWList*>(static_cast<CObject*>(list));
}
inline CExceptionHandler* ToHandler(KvExceptionHandler* handle) { return reinterpret_cast<CExceptionHandler*>(handle); }
inline KvExceptionHandler* ToHandle(CExceptionHandler* handler) { return reinterpret_cast<KvExceptionHandler*>(handler); }
