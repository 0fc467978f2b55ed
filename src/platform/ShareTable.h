// The process's open-file table: share modes between handles, keyed by device and inode.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace platform {

struct ShareEntry {
    dev_t device;
    ino_t inode;
    uint32_t access; // kGenericRead / kGenericWrite bits
    uint32_t share;  // kShareRead / kShareWrite / kShareDelete bits
    ShareEntry* next;
    ShareEntry* previous;
};

// Adds the entry unless an open handle on the same file forbids it; false on a conflict.
bool ShareTableAdd(ShareEntry* entry);
void ShareTableRemove(ShareEntry* entry);
// True when some open handle of that file lacks every bit of `share` that is asked for, that is
// when an access needing those share bits would be refused.
bool ShareTableRefuses(dev_t device, ino_t inode, uint32_t neededShare);

} // namespace platform
