// The files of one export, written under temporary names and put in place together.
#include "foundation/io/FileSet.h"

#include "foundation/io/Files.h"

#include "foundation/core/ErrorCodes.h"
#include "platform/FileSystem.h"

namespace files {

CFileSet::~CFileSet() { Discard(); }

StrW CFileSet::Add(const StrW& target, int32_t* error) {
    char16_t leaf[64];
    const uint32_t length = platform::SaveTemporaryLeafGet(leaf, 64);
    if (length == 0 || length >= 64) {
        SetError(error, 87, kErrCreate, kAccessNeither); // cannot happen: the name has a fixed length
        return StrW();
    }
    // In the target's folder as the caller wrote it: writers make their links relative to the
    // folder text of the name they write.
    int32_t folderEnd = target.length;
    while (folderEnd > 0 && !IsSeparator(target.chars[folderEnd - 1]))
        --folderEnd;
    members.push_back({StrW(target.chars, folderEnd) + StrW(leaf, int32_t(length)), target});
    SetError(error, 0, 0, kAccessNeither);
    return members.back().temporary;
}

bool CFileSet::Commit(int32_t* error) {
    std::vector<const char16_t*> temporaries, targets;
    for (const SMember& m : members) {
        temporaries.push_back(m.temporary.chars);
        targets.push_back(m.target.chars);
    }
    uint32_t failed = 0;
    const uint32_t windowsError =
        platform::FileSetCommit(temporaries.data(), targets.data(), uint32_t(members.size()), &failed);
    members.clear();
    SetError(error, windowsError, kErrMove, kAccessNeither);
    return windowsError == 0;
}

void CFileSet::Discard() {
    for (const SMember& m : members)
        if (platform::PathCheckExists(m.temporary.chars) == 0)
            platform::PathDeleteFile(m.temporary.chars);
    members.clear();
}

} // namespace files
