// What tells that a file is still the one that was read: the same file (device
// and inode), the same size, and the same modification and change times.
// Any write, truncation, replacement by rename or change of its attributes
// by another program changes one of them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace vkp {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity Of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

}  // namespace vkp
