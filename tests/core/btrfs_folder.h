// A folder on a btrfs file system, where blocks can be shared between
// files: a sparse image file formatted and loop-mounted for the length of
// a test. Only the superuser may mount, and only where loop devices and
// btrfs are there; otherwise Available() is false and Why() says what was
// missing, for the test to skip with.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace vkp::test {

class BtrfsFolder {
public:
    BtrfsFolder()
    {
        if (::geteuid() != 0) {
            why_ = "not run as root: no btrfs image can be mounted";
            return;
        }
        const std::filesystem::path image = dir_ / "btrfs.img";
        mount_ = dir_ / "mnt";
        std::filesystem::create_directory(mount_);
        // 128 MiB, sparse: btrfs wants a little over 100 MiB at the least.
        const std::string make = "truncate -s 128M '" + image.string() + "' && mkfs.btrfs -q -f '" +
                                 image.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            why_ = "mkfs.btrfs failed or is missing (package btrfs-progs)";
            return;
        }
        const std::string mount = "mount -o loop '" + image.string() + "' '" + mount_.string() + "' 2>/dev/null";
        if (std::system(mount.c_str()) != 0) {
            why_ = "the btrfs image could not be loop-mounted here";
            return;
        }
        mounted_ = true;
    }
    ~BtrfsFolder()
    {
        if (mounted_) (void)std::system(("umount '" + mount_.string() + "'").c_str());
    }
    BtrfsFolder(const BtrfsFolder&) = delete;
    BtrfsFolder& operator=(const BtrfsFolder&) = delete;

    bool Available() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::filesystem::path& Path() const { return mount_; }

private:
    TempDir dir_;
    std::filesystem::path mount_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace vkp::test
