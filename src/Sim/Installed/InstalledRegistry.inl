// The walk over the register's subkeys (a template: each list builds its own items).
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/registry/RegistryAccess.h"

template <typename Visit>
void InstalledForEachEntry(const char16_t* listKey, Visit&& visit) {
    CStrWList<void> names;
    int32_t error = 0;
    if (!RegKeyGetSubkeyNames(HKeyLocalMachine(), StrW(listKey), names, &error))
        return;
    for (int32_t i = 0; i < names.count; ++i) {
        GUID guid;
        if (!StrToGUIDTry(*names.items[i].name, guid))
            continue;
        StrW fileName;
        InstalledGUIDToFileName(listKey, guid, &fileName, &error);
        if (error == 0)
            visit(guid, fileName);
    }
}
