// An I/O seam that records what a rewrite does to the files of one folder
// and then tells what the disk could hold had the power failed after any
// one of those steps. Only what was made durable survives a power cut:
// data written to a file since its last flush may be lost, wholly or in
// part, and a create, rename or unlink since the folder's last flush may or
// may not have happened (each independently, in order). The calls go on to
// an inner seam, so the rewrite itself runs as usual (sharing blocks,
// falling back to plain copies).
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/io_ops.h"

namespace vkp::test {

class PowerCutRecorder : public IoOps {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Records the files of folder, where target holds content now (and the
    // folder nothing else the test cares about).
    PowerCutRecorder(IoOps& inner, const std::filesystem::path& target, Bytes content)
        : inner_(inner), folder_(std::filesystem::absolute(target).parent_path())
    {
        names_[Key(target)] = 0;
        initial_[0] = std::move(content);
        targetName_ = Key(target);
    }

    // Steps recorded: a power cut may come after any number of them, from 0
    // to Steps().
    std::size_t Steps() const { return events_.size(); }

    // Every content the target's name could lead to after a power cut that
    // followed the first k steps; an empty optional for "no such file".
    std::set<std::optional<Bytes>> AfterPowerCut(std::size_t k) const
    {
        std::map<std::string, int> durableNames{{targetName_, 0}};
        std::map<int, Bytes> durable = initial_;
        std::map<int, std::vector<const Event*>> unflushed;  // writes since each file's last flush
        std::vector<const Event*> namesUnflushed;             // since the folder's last flush
        for (std::size_t i = 0; i < k; ++i) {
            const Event& e = events_[i];
            switch (e.kind) {
            case Event::Create:
                durable[e.inode] = {};
                namesUnflushed.push_back(&e);
                break;
            case Event::Rename:
            case Event::Unlink:
                namesUnflushed.push_back(&e);
                break;
            case Event::Write:
                unflushed[e.inode].push_back(&e);
                break;
            case Event::FileFlush:
                for (const Event* w : unflushed[e.inode]) Apply(durable[e.inode], *w, w->bytes.size());
                unflushed[e.inode].clear();
                break;
            case Event::FolderFlush:
                for (const Event* n : namesUnflushed) ApplyName(durableNames, *n);
                namesUnflushed.clear();
                break;
            }
        }
        std::set<std::optional<Bytes>> out;
        const std::size_t subsets = std::size_t(1) << namesUnflushed.size();
        for (std::size_t mask = 0; mask < subsets; ++mask) {
            std::map<std::string, int> names = durableNames;
            for (std::size_t j = 0; j < namesUnflushed.size(); ++j)
                if ((mask >> j & 1) != 0) ApplyName(names, *namesUnflushed[j]);
            const auto found = names.find(targetName_);
            if (found == names.end()) {
                out.insert(std::nullopt);
                continue;
            }
            const int inode = found->second;
            const auto pendingIt = unflushed.find(inode);
            const std::vector<const Event*> none;
            const std::vector<const Event*>& pending = pendingIt == unflushed.end() ? none : pendingIt->second;
            // The first j unflushed writes kept whole, and the next one in part.
            for (std::size_t j = 0; j <= pending.size(); ++j) {
                Bytes content = durable[inode];
                for (std::size_t w = 0; w < j; ++w) Apply(content, *pending[w], pending[w]->bytes.size());
                out.insert(content);
                if (j < pending.size()) {
                    Apply(content, *pending[j], pending[j]->bytes.size() / 2);
                    out.insert(content);
                }
            }
        }
        return out;
    }

    // Files are opened and closed by many workers at once (the pictures an
    // import reads): what the two keep is guarded.
    int Open(const char* path, int flags, mode_t mode) override
    {
        const std::lock_guard lock(openFiles_);
        const std::string key = Key(path);
        const bool existed = names_.count(key) != 0;
        const int fd = inner_.Open(path, flags, mode);
        if (fd < 0 || !InFolder(key)) return fd;
        if ((flags & O_DIRECTORY) != 0) {
            folderFds_.insert(fd);
        } else if ((flags & O_CREAT) != 0 && !existed) {
            const int inode = nextInode_++;
            names_[key] = inode;
            files_[fd] = {inode, 0};
            events_.push_back({Event::Create, inode, 0, {}, key, {}});
        } else if (existed) {
            files_[fd] = {names_[key], 0};
        }
        return fd;
    }
    int Close(int fd) override
    {
        const std::lock_guard lock(openFiles_);
        files_.erase(fd);
        folderFds_.erase(fd);
        return inner_.Close(fd);
    }
    int Fcntl(int fd, int cmd, int arg) override
    {
        const int r = inner_.Fcntl(fd, cmd, arg);
        if (r >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && files_.count(fd)) files_[r] = files_[fd];
        return r;
    }
    ssize_t Write(int fd, const void* buf, std::size_t len) override
    {
        const ssize_t n = inner_.Write(fd, buf, len);
        if (n > 0 && files_.count(fd)) {
            RecordWrite(fd, files_[fd].position, static_cast<const std::uint8_t*>(buf), std::size_t(n));
            files_[fd].position += std::uint64_t(n);
        }
        return n;
    }
    ssize_t Pwrite(int fd, const void* buf, std::size_t len, off_t offset) override
    {
        const ssize_t n = inner_.Pwrite(fd, buf, len, offset);
        if (n > 0 && files_.count(fd))
            RecordWrite(fd, std::uint64_t(offset), static_cast<const std::uint8_t*>(buf), std::size_t(n));
        return n;
    }
    off_t Seek(int fd, off_t offset, int whence) override
    {
        const off_t r = inner_.Seek(fd, offset, whence);
        if (r >= 0 && files_.count(fd)) files_[fd].position = std::uint64_t(r);
        return r;
    }
    ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len) override
    {
        const ssize_t n = inner_.CopyRange(inFd, inOffset, outFd, len);
        if (n > 0 && files_.count(outFd)) {
            RecordWrite(outFd, files_[outFd].position, ReadBack(inFd, inOffset, std::size_t(n)));
            files_[outFd].position += std::uint64_t(n);
        }
        return n;
    }
    int CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length) override
    {
        // Shared blocks are metadata of the new file: durable only once it
        // is flushed, like its data.
        const int r = inner_.CloneRange(inFd, inOffset, outFd, outOffset, length);
        if (r == 0 && files_.count(outFd))
            RecordWrite(outFd, std::uint64_t(outOffset), ReadBack(inFd, inOffset, std::size_t(length)));
        return r;
    }
    int Fsync(int fd) override
    {
        const int r = inner_.Fsync(fd);
        if (r == 0 && folderFds_.count(fd)) events_.push_back({Event::FolderFlush, -1, 0, {}, {}, {}});
        if (r == 0 && files_.count(fd)) events_.push_back({Event::FileFlush, files_[fd].inode, 0, {}, {}, {}});
        return r;
    }
    int Rename(const char* from, const char* to) override
    {
        const int r = inner_.Rename(from, to);
        const std::string a = Key(from), b = Key(to);
        if (r == 0 && names_.count(a)) {
            names_[b] = names_[a];
            names_.erase(a);
            events_.push_back({Event::Rename, -1, 0, {}, a, b});
        }
        return r;
    }
    int Unlink(const char* path) override
    {
        const int r = inner_.Unlink(path);
        const std::string key = Key(path);
        if (r == 0 && names_.count(key)) {
            names_.erase(key);
            events_.push_back({Event::Unlink, -1, 0, {}, key, {}});
        }
        return r;
    }

    // Everything else as the inner seam does it.
    int Fstat(int fd, struct stat* st) override { return inner_.Fstat(fd, st); }
    int Stat(const char* path, struct stat* st) override { return inner_.Stat(path, st); }
    int Access(const char* path, int mode) override { return inner_.Access(path, mode); }
    ssize_t Pread(int fd, void* buf, std::size_t len, off_t offset) override
    {
        return inner_.Pread(fd, buf, len, offset);
    }
    int StartWriteback(int fd, off_t offset, off_t length) override { return inner_.StartWriteback(fd, offset, length); }
    int Fchmod(int fd, mode_t mode) override { return inner_.Fchmod(fd, mode); }
    int Fchown(int fd, uid_t owner, gid_t group) override { return inner_.Fchown(fd, owner, group); }
    int Flock(int fd, int operation) override { return inner_.Flock(fd, operation); }
    ssize_t ListAttributes(int fd, char* names, std::size_t size) override
    {
        return inner_.ListAttributes(fd, names, size);
    }
    ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size) override
    {
        return inner_.GetAttribute(fd, name, value, size);
    }
    int SetAttribute(int fd, const char* name, const void* value, std::size_t size) override
    {
        return inner_.SetAttribute(fd, name, value, size);
    }

private:
    struct Event {
        enum Kind { Create, Write, FileFlush, FolderFlush, Rename, Unlink } kind;
        int inode;
        std::uint64_t at;
        Bytes bytes;
        std::string from, to;  // names (Create and Unlink: from)
    };
    struct OpenFile {
        int inode = 0;
        std::uint64_t position = 0;
    };

    static void Apply(Bytes& content, const Event& write, std::size_t kept)
    {
        const std::size_t end = static_cast<std::size_t>(write.at) + kept;
        if (content.size() < end) content.resize(end);
        std::copy_n(write.bytes.begin(), kept, content.begin() + static_cast<std::ptrdiff_t>(write.at));
    }
    static void ApplyName(std::map<std::string, int>& names, const Event& e)
    {
        if (e.kind == Event::Create) {
            names[e.from] = e.inode;
        } else if (e.kind == Event::Unlink) {
            names.erase(e.from);
        } else if (names.count(e.from)) {  // a rename whose source is there
            names[e.to] = names[e.from];
            names.erase(e.from);
        }
    }

    std::string Key(const std::filesystem::path& p) const
    {
        return std::filesystem::absolute(p).lexically_normal().string();
    }
    bool InFolder(const std::string& key) const
    {
        return std::filesystem::path(key).parent_path() == folder_ || std::filesystem::path(key) == folder_;
    }
    Bytes ReadBack(int fd, off_t offset, std::size_t n)
    {
        Bytes bytes(n);
        const ssize_t got = IoOps::Pread(fd, bytes.data(), n, offset);
        bytes.resize(got > 0 ? std::size_t(got) : 0);
        return bytes;
    }
    void RecordWrite(int fd, std::uint64_t at, const std::uint8_t* data, std::size_t n)
    {
        RecordWrite(fd, at, Bytes(data, data + n));
    }
    void RecordWrite(int fd, std::uint64_t at, Bytes bytes)
    {
        events_.push_back({Event::Write, files_[fd].inode, at, std::move(bytes), {}, {}});
    }

    IoOps& inner_;
    std::filesystem::path folder_;
    std::string targetName_;
    std::map<std::string, int> names_;  // as the folder is now
    std::map<int, Bytes> initial_;
    std::map<int, OpenFile> files_;     // open descriptors of recorded files
    std::set<int> folderFds_;
    int nextInode_ = 1;
    std::vector<Event> events_;
    std::mutex openFiles_;
};

}  // namespace vkp::test
