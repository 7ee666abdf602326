// The picture files that Extract Image and Extract All write: new files,
// never the user's only copy of anything. Each is written in full under a
// temporary name, the files written so far are flushed to disk together
// with one call, and only then does each get its name by a rename, so a
// name never shows a part of a picture, even after a crash. Files get the
// permissions of any new file (0666 less the umask, applied by the system
// as the file is created).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "document/io_ops.h"

namespace vkp {

class ExportFiles {
public:
    // Files to be written in folder (every path given to Stage lies there).
    ExportFiles(IoOps& io, std::filesystem::path folder);
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;
    ~ExportFiles();  // removes the temporary files of those not put in place

    // Writes bytes to a new temporary file beside path and closes it;
    // returns its number among the staged files. Throws VkpError naming path
    // when it cannot be written (nothing of it is then left behind).
    std::size_t Stage(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    // Flushes every staged file to disk in one call. Throws VkpError naming
    // the folder when that fails.
    void Flush();

    // Puts staged file k (flushed) in place under its name. Throws VkpError
    // naming it when the rename fails; its temporary file is then removed.
    void Place(std::size_t k);

    // Removes the temporary files not put in place and forgets them all,
    // then makes the renames so far durable (a folder that cannot be
    // flushed only loses the names of the newest files in a crash).
    void Finish();

private:
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path temp;  // empty once put in place or removed
    };
    IoOps& io_;
    std::filesystem::path folder_;
    std::vector<Staged> staged_;
    std::uint64_t serial_ = 0;
    std::string tag_;  // tells this process's temporary names from another's
    bool placed_ = false;  // a rename happened since the folder was last flushed
};

}  // namespace vkp
