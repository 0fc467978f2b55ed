// Conversion between the opaque handles of the exports and the engine's objects.
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Directories.h"
#include "korvanel/foundation/Exceptions.h"
#include "korvanel/foundation/Files.h"
#include "korvanel/foundation/StringLists.h"

#include "foundation/core/Exception.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"
#include "foundation/containers/StrWList.h"
#include "platform/FileSystem.h"

#include <cstddef>

inline CObject* ToObject(KvObject* handle) { return reinterpret_cast<CObject*>(handle); }
inline KvObject* ToHandle(CObject* object) { return reinterpret_cast<KvObject*>(object); }

// The handle is the list's CObject address, so a host may pass it to ObjectDelete as a KvObject.
// Null for null or a handle of another kind.
inline CStrWList<void>* ToStrWList(KvStrWList* handle) { return HandleObjectOf<CStrWList<void>>(handle); }
inline KvStrWList* ToStrWListHandle(CStrWList<void>* list) {
    return reinterpret_cast<KvStrWList*>(static_cast<CObject*>(list));
}
inline CExceptionHandler* ToHandler(KvExceptionHandler* handle) { return reinterpret_cast<CExceptionHandler*>(handle); }
inline KvExceptionHandler* ToHandle(CExceptionHandler* handler) { return reinterpret_cast<KvExceptionHandler*>(handler); }

// File and search handles are the platform's own objects; the sentinel (all bits set) maps to itself.
inline platform::FileHandle ToFile(KvFileHandle handle) { return reinterpret_cast<platform::FileHandle>(handle); }
inline KvFileHandle ToHandle(platform::FileHandle file) { return reinterpret_cast<KvFileHandle>(file); }
inline platform::SearchHandle ToSearch(KvFindHandle handle) { return reinterpret_cast<platform::SearchHandle>(handle); }
inline KvFindHandle ToHandle(platform::SearchHandle search) { return reinterpret_cast<KvFindHandle>(search); }

// The search record crosses the boundary as it is.
static_assert(sizeof(KvFindData) == sizeof(platform::FindData));
static_assert(offsetof(KvFindData, fileName) == offsetof(platform::FindData, fileName));
static_assert(offsetof(KvFindData, alternateName) == offsetof(platform::FindData, alternateName));
inline platform::FindData* ToFindData(KvFindData* data) { return reinterpret_cast<platform::FindData*>(data); }
