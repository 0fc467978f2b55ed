// Exports: INI files.
#include "korvanel/IniFiles.h"

#include "foundation/core/NullArgs.h"
#include "kdqfile/MervaleIniFile.h"

#include "foundation/core/Exception.h"

#include <new>

namespace {

KvMervaleIniFile* ToHandle(CMervaleIniFile* file) {
    return reinterpret_cast<KvMervaleIniFile*>(static_cast<CObject*>(file));
}

} // namespace

KvMervaleIniFile* MervaleIniFileCreate(const StrW* fileName, const StrW* headerText) {
    try {
        return ToHandle(MervaleIniFileNew(fileName ? *fileName : StrW(), headerText ? *headerText : StrW()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CException&) {
        return nullptr; // a header text that would not read back
    }
}

KvMervaleIniFile* MervaleIniFileOpen(const StrW* fileName, bool readOnly) {
    if (AnyNull(fileName))
        return nullptr;
    try {
        return ToHandle(MervaleIniFileLoad(fileName ? *fileName : StrW(), readOnly));
    } catch (...) {
        return nullptr; // out of memory, from the C++ library or the library heap's reaction
    }
}
