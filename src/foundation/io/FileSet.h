// The files that one export writes, kept together: each is written under a temporary name beside its
// target, and all are put in place at once, so that a failure leaves the old set as it was and a
// killed process leaves a mixed set only in the instant between two renames.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>
#include <vector>

namespace files {

class CFileSet {
public:
    CFileSet() = default;
    // Removes whatever was written and not put in place.
    ~CFileSet();
    CFileSet(const CFileSet&) = delete;
    CFileSet& operator=(const CFileSet&) = delete;

    // The name to write `target` under until Commit: a fresh name in the target's folder, written as
    // the target's folder is. Empty with *error set when none can be made.
    StrW Add(const StrW& target, int32_t* error);
    // Adds `target` and has `write(temporary, error)` write it under its temporary name. True when
    // both succeeded; nothing is written once *error is set.
    template <typename Writer>
    bool Write(const StrW& target, Writer write, int32_t* error) {
        const StrW temporary = Add(target, error);
        if (*error == 0)
            write(temporary, error);
        return *error == 0;
    }
    // Puts every file in place, in the order added; a target that is a link has the file it names
    // replaced. When one cannot be put in place (a folder or a read-only file in its place, a file
    // open without write sharing, a link into another file system), every target keeps its old file
    // and *error names the failure (kErrMove where the system's error has no code of its own). The
    // temporary files are gone afterwards in every case.
    bool Commit(int32_t* error);
    // Removes the temporary files written so far.
    void Discard();

private:
    struct SMember {
        StrW temporary;
        StrW target;
    };
    std::vector<SMember> members;
};

} // namespace files
