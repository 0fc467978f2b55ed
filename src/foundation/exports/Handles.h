// Conversion between the opaque handles of the exports and the engine's objects.
#pragma once

#include "korvanel/Export.h"

#include "foundation/Object.h"

inline CObject* ToObject(KvObject* handle) { return reinterpret_cast<CObject*>(handle); }
inline KvObject* ToHandle(CObject* object) { return reinterpret_cast<KvObject*>(object); }

#include "korvanel/foundation/Directories.h"
#include "korvanel/foundation/Files.h"

#include "platform/FileSystem.h"

#include <cstddef>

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
