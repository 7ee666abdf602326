// The picture files that Extract All and unpack write. A name that does not
// exist yet gets its file at once: a crash may leave a part of it there, but
// it replaced nothing and the cell it came from is still in its file. A file
// that would replace one already there (which may be the user's own
// picture) is written in full under a temporary name beside it; the files so
// written are flushed to disk together with one call, and only then does
// each take its name by a rename, so the file it replaces stays whole until
// then, even after a crash. A name whose regular file already holds exactly
// the bytes to be written is left as it is (its times, permissions and links
// kept), unless this batch already staged another file under that name. A
// file staged Aside is always written that way.
// Files get the permissions of any new file (0666 less the umask, applied by
// the system as the file is created). A replaced file is let go (its blocks
// freed, which on a disk mounted with discard waits for the disk) on another
// thread, after its batch: the destructor waits for that.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/io_ops.h"
#include "document/unique_fd.h"

namespace vkp {

class ExportFiles {
public:
    // Files to be written in folder (every path given to Stage lies there).
    ExportFiles(IoOps& io, std::filesystem::path folder);
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;
    ~ExportFiles();  // removes the files not put in place, waits for the replaced ones to be let go

    enum class Naming {
        NewAtOnce,  // a name that does not exist yet is written directly
        Aside,      // always under a temporary name, renamed once flushed
    };

    // Writes bytes to a new file, under path itself when that name is new
    // (and naming allows), otherwise to a temporary file beside it, and
    // closes it; returns its number among the staged files. Throws VkpError
    // naming path when it cannot be written (nothing of it is then left
    // behind).
    std::size_t Stage(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      Naming naming = Naming::NewAtOnce);

    // Flushes the files staged under a temporary name to disk, all in one
    // call (none: nothing to do). Throws VkpError naming the folder when
    // that fails.
    void Flush();

    // Puts staged file k in place under its name (for one staged under a
    // temporary name, flushed, by a rename). Throws VkpError naming it when
    // the rename fails; its temporary file is then removed.
    void Place(std::size_t k);

    // Removes the files not put in place (a file written under its own new
    // name as well) and forgets them all, then makes the renames so far
    // durable (a folder that cannot be flushed only loses the names of the
    // newest files in a crash).
    void Finish();

private:
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path temp;  // the file written (target itself when new); empty once in place or removed
        UniqueFd replaced;           // holds the file it replaces, if any, until it is let go
        bool kept = false;           // the file there already held these bytes: nothing written
    };

    // Whether the regular file at path (not a link) holds exactly bytes.
    bool HoldsAlready(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    IoOps& io_;
    std::filesystem::path folder_;
    std::vector<Staged> staged_;
    std::unordered_set<std::string> targets_;  // the names staged since the last Finish
    std::vector<std::uint8_t> existing_;     // what HoldsAlready read, reused
    std::vector<UniqueFd> replaced_;  // files replaced since the last Finish
    std::atomic<std::size_t> held_{0};  // replaced files held open, here and in lettingGo_
    std::size_t heldBudget_ = 0;
    std::vector<std::future<void>> lettingGo_;  // closing those of earlier batches (joined first)
    std::uint64_t serial_ = 0;
    std::string tag_;  // tells this process's temporary names from another's
    bool placed_ = false;   // a rename happened since the folder was last flushed
    bool unflushed_ = false;  // a file staged under a temporary name waits for the flush
};

}  // namespace vkp
