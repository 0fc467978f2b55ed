// The running Linux system: physical memory and the local fixed file systems that stand in for
// fixed drives.
#include "Engine.h"

#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string_view>

namespace velquist {

// File systems kept on a local disk; removable media mounted by the desktop live under /media and
// /run/media and are skipped, as removable drives are.
bool IsFixedMount(std::string_view type, std::string_view dir) {
    static constexpr std::string_view kLocal[] = {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "zfs",
                                                  "jfs", "reiserfs", "bcachefs", "ntfs", "ntfs3", "overlay"};
    bool local = false;
    for (std::string_view t : kLocal)
        local = local || t == type;
    const bool removable = dir.starts_with("/media/") || dir == "/media" || dir.starts_with("/run/media/");
    return local && !removable;
}

namespace {

class LinuxHostSystem final : public IHostSystem {
public:
    int64_t PhysicalMemory() override {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize : 0;
    }

    std::vector<QString> FixedDriveRoots() override {
        std::vector<QString> roots;
        FILE* table = setmntent("/proc/self/mounts", "r");
        if (table == nullptr)
            return roots;
        std::set<dev_t> seen; // one file system mounted twice is one drive
        while (const mntent* entry = getmntent(table)) {
            if (!IsFixedMount(entry->mnt_type, entry->mnt_dir))
                continue;
            struct stat st {};
            if (stat(entry->mnt_dir, &st) != 0 || !seen.insert(st.st_dev).second)
                continue;
            roots.push_back(QString::fromLocal8Bit(entry->mnt_dir));
        }
        endmntent(table);
        return roots;
    }
};

} // namespace

std::unique_ptr<IHostSystem> CreateLinuxHostSystem() { return std::make_unique<LinuxHostSystem>(); }

} // namespace velquist
