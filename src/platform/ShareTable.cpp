// The open-file table and the Windows share-mode rule.
#include "platform/ShareTable.h"

#include "platform/FileSystem.h"

#include <mutex>

namespace platform {

namespace {

std::mutex tableLock;
ShareEntry* first = nullptr;

// Each side's access must be allowed by the other side's share mode.
bool Compatible(const ShareEntry& open, const ShareEntry& asked) {
    auto allows = [](uint32_t access, uint32_t share) {
        if ((access & kGenericRead) && !(share & kShareRead))
            return false;
        if ((access & kGenericWrite) && !(share & kShareWrite))
            return false;
        return true;
    };
    return allows(asked.access, open.share) && allows(open.access, asked.share);
}

} // namespace

bool ShareTableAdd(ShareEntry* entry) {
    std::lock_guard<std::mutex> hold(tableLock);
    for (ShareEntry* open = first; open; open = open->next)
        if (open->device == entry->device && open->inode == entry->inode && !Compatible(*open, *entry))
            return false;
    entry->previous = nullptr;
    entry->next = first;
    if (first)
        first->previous = entry;
    first = entry;
    return true;
}

void ShareTableRemove(ShareEntry* entry) {
    std::lock_guard<std::mutex> hold(tableLock);
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (first == entry)
        first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    entry->next = entry->previous = nullptr;
}

bool ShareTableRefuses(dev_t device, ino_t inode, uint32_t neededShare) {
    std::lock_guard<std::mutex> hold(tableLock);
    for (ShareEntry* open = first; open; open = open->next)
        if (open->device == device && open->inode == inode && (open->share & neededShare) != neededShare)
            return true;
    return false;
}

} // namespace platform
