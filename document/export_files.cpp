#include "document/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "base/vkp_error.h"
#include "document/file_reading.h"
#include "document/unique_fd.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

// Longest part of the target's name kept in the temporary name.
constexpr std::size_t kMaxNameStem = 200;
constexpr int kNameAttempts = 64;

std::string RandomTag()
{
    std::random_device device;
    return std::to_string(::getpid()) + "-" + std::to_string(device() % 1000000u);
}

}  // namespace

ExportFiles::ExportFiles(IoOps& io, fs::path folder)
    : io_(io), folder_(folder.empty() ? fs::path(".") : std::move(folder)), tag_(RandomTag())
{
    // A quarter of the descriptors this process may open, at most 4,096.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        heldBudget_ = limit.rlim_cur == RLIM_INFINITY ? 4096 : std::min<rlim_t>(4096, limit.rlim_cur / 4);
}

ExportFiles::~ExportFiles()
{
    for (const Staged& s : staged_)
        if (!s.temp.empty()) (void)io_.Unlink(s.temp.c_str());
}

bool ExportFiles::HoldsAlready(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    UniqueFd fd(io_, io_.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat st {};
    if (!fd.Valid() || io_.Fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != bytes.size())
        return false;
    // One byte more than expected shows a file that grew meanwhile; a file
    // that cannot be read is not known to hold them.
    existing_.resize(bytes.size() + 1);
    try {
        return ReadAt(io_, fd.Get(), existing_, 0, path.string()) == bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), existing_.begin());
    } catch (const VkpError&) {
        return false;
    }
}

std::size_t ExportFiles::Stage(const fs::path& path, std::span<const std::uint8_t> bytes, Naming naming)
{
    constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    fs::path written;
    UniqueFd fd;
    int error = EEXIST;
    const bool firstOfName = targets_.insert(path.string()).second;
    if (naming == Naming::NewAtOnce) {
        // A name taken (even by a dangling link) is replaced by a rename,
        // unless its file holds these bytes already. (A name staged before
        // in this batch is not in place yet: what is there now goes.)
        const int n = io_.Open(path.c_str(), kNewFile, 0666);
        if (n >= 0) {
            fd = UniqueFd(io_, n);
            written = path;
        } else {
            error = errno;
            if (error == EEXIST && firstOfName && HoldsAlready(path, bytes)) {
                staged_.push_back({path, {}, {}, true});
                return staged_.size() - 1;
            }
        }
    }
    UniqueFd replaced;
    if (!fd.Valid() && error == EEXIST) {
        // The file there stays open without being read (O_PATH), so that
        // the rename does not wait for its blocks to be freed.
        // (At most heldBudget_ at once: the process's descriptors are few.)
        if (naming == Naming::NewAtOnce && held_.load() < heldBudget_) {
            const int held = io_.Open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
            if (held >= 0) {
                replaced = UniqueFd(io_, held);
                ++held_;
            }
        }
        const std::string stem = path.filename().string().substr(0, kMaxNameStem);
        for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
            written = folder_ / ("." + stem + "." + tag_ + "-" + std::to_string(serial_++) + ".tmp");
            const int n = io_.Open(written.c_str(), kNewFile, 0666);
            if (n >= 0) {
                fd = UniqueFd(io_, n);
                error = 0;
                break;
            }
            error = errno;
        }
    }
    if (!fd.Valid())
        throw VkpError(path, "Cannot create a new file beside " + path.string() + ": " + std::strerror(error));

    const auto fail = [&](int why) {
        fd.Reset();
        (void)io_.Unlink(written.c_str());
        throw VkpError(path, "Cannot write " + path.string() + ": " + std::strerror(why));
    };
    while (!bytes.empty()) {
        const ssize_t n = io_.Write(fd.Get(), bytes.data(), bytes.size());
        if (n < 0) fail(errno);
        if (n == 0) fail(ENOSPC);  // no progress: the disk is full
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    if (fd.Close() != 0) fail(errno);
    if (written != path) unflushed_ = true;
    staged_.push_back({path, std::move(written), std::move(replaced)});
    return staged_.size() - 1;
}

void ExportFiles::Flush()
{
    if (!unflushed_) return;
    UniqueFd folder(io_, io_.Open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!folder.Valid() || io_.SyncFileSystem(folder.Get()) != 0)
        throw VkpError(folder_, "Cannot flush the pictures written to " + folder_.string() + " to disk: " +
                                    std::strerror(errno));
    unflushed_ = false;
}

void ExportFiles::Place(std::size_t k)
{
    Staged& s = staged_.at(k);
    if (s.kept) return;
    if (s.temp == s.target) {  // written under its own new name
        s.temp.clear();
        return;
    }
    if (io_.Rename(s.temp.c_str(), s.target.c_str()) != 0) {
        const int error = errno;
        (void)io_.Unlink(s.temp.c_str());
        s.temp.clear();
        throw VkpError(s.target, "Cannot put " + s.target.string() + " in place: " + std::strerror(error));
    }
    s.temp.clear();
    placed_ = true;
    if (s.replaced.Valid()) replaced_.push_back(std::move(s.replaced));
}

void ExportFiles::Finish()
{
    for (Staged& s : staged_) {
        if (!s.temp.empty()) (void)io_.Unlink(s.temp.c_str());
        if (s.replaced.Valid()) replaced_.push_back(std::move(s.replaced));
    }
    staged_.clear();
    targets_.clear();
    std::erase_if(lettingGo_, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (!replaced_.empty()) {
        const auto files = std::make_shared<std::vector<UniqueFd>>(std::move(replaced_));
        replaced_.clear();
        const auto letGo = [files, held = &held_] {
            for (UniqueFd& fd : *files) {
                fd.Reset();
                --*held;
            }
            files->clear();
        };
        try {
            lettingGo_.push_back(std::async(std::launch::async, letGo));
        } catch (const std::system_error&) {
            letGo();  // no thread to spare: they are let go here
        }
    }
    unflushed_ = false;
    if (!placed_) return;
    placed_ = false;
    UniqueFd folder(io_, io_.Open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.Valid()) (void)io_.Fsync(folder.Get());
}

}  // namespace vkp
