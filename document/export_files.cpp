#include "document/export_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/vkp_error.h"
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
}

ExportFiles::~ExportFiles()
{
    for (const Staged& s : staged_)
        if (!s.temp.empty()) (void)io_.Unlink(s.temp.c_str());
}

std::size_t ExportFiles::Stage(const fs::path& path, std::span<const std::uint8_t> bytes, Naming naming)
{
    constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    fs::path written;
    UniqueFd fd;
    int error = EEXIST;
    if (naming == Naming::NewAtOnce) {
        // A name taken (even by a dangling link) is replaced by a rename.
        const int n = io_.Open(path.c_str(), kNewFile, 0666);
        if (n >= 0) {
            fd = UniqueFd(io_, n);
            written = path;
        } else {
            error = errno;
        }
    }
    if (!fd.Valid() && error == EEXIST) {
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
    staged_.push_back({path, std::move(written)});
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
}

void ExportFiles::Finish()
{
    for (const Staged& s : staged_)
        if (!s.temp.empty()) (void)io_.Unlink(s.temp.c_str());
    staged_.clear();
    unflushed_ = false;
    if (!placed_) return;
    placed_ = false;
    UniqueFd folder(io_, io_.Open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.Valid()) (void)io_.Fsync(folder.Get());
}

}  // namespace vkp
