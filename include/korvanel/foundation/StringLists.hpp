// Lists of texts as the C++ interfaces take them.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/StringLists.h"

// The engine's list of named objects; interfaces that fill a list of texts take a CStrWList<void>.
// Hosts make one with StrWListCreate, pass it through KvStrWListOf and read it with the C exports.
template <typename T>
class CStrWList;

// The list behind a handle of StrWListCreate: the same object at the same address. Null stays null.
inline CStrWList<void>* KvStrWListOf(KvStrWList* list) {
    return reinterpret_cast<CStrWList<void>*>(list);
}
