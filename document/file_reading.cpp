/*
 * Opens regular files and reads them in full through positioned reads. Opening yields a checked
 * descriptor and its status; the size in that status then sets how many bytes are read. One loop
 * does all the reading and reports a short count at the end of the file, which the whole-file
 * readers turn into an error.
 */
#include "document/file_reading.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "base/vkp_error.h"
#include "document/read_alignment.h"

namespace vkp {

namespace {

// Largest piece asked of one read; Linux hands out at most about 2 GiB at once.
constexpr std::size_t kLargestRead = std::size_t(1) << 30;

}  // namespace

UniqueFd OpenForReading(IoOps& io, const std::filesystem::path& path, struct stat& st)
{
    UniqueFd fd(io, io.Open(path.c_str(), kReadingFlags, 0));
    return CheckOpenedForReading(io, std::move(fd), errno, path, st);
}

UniqueFd CheckOpenedForReading(IoOps& io, UniqueFd fd, int openError, const std::filesystem::path& path,
                               struct stat& st)
{
    const std::string name = path.string();
    if (!fd.Valid()) throw VkpError(path, "Cannot open " + name + " for reading: " + std::strerror(openError));
    // The status comes from the descriptor, not the name, so type and size belong to the file that
    // was opened even if the name now leads elsewhere.
    if (io.Fstat(fd.Get(), &st) != 0) throw VkpError(path, "Cannot read the size of " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw VkpError(path, "Cannot open " + name + ": it is not a regular file");
    return fd;
}

std::size_t ReadAt(IoOps& io, int fd, std::span<std::uint8_t> out, std::uint64_t offset, const std::string& name)
{
    std::size_t done = 0;
    // A read may return less than asked, so the loop goes on from where it stopped: 10 bytes
    // wanted at offset 100, with 6 returned, leads to a read of up to 4 at 106.
    while (done < out.size()) {
        // A position past the largest off_t would not survive the cast below, so it is refused
        // first.
        if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            throw VkpError(name, "Cannot read " + name + ": " + std::strerror(EOVERFLOW), offset + done);
        const std::size_t piece = NextReadPiece(out.data() + done, std::min(out.size() - done, kLargestRead));
        const ssize_t n = io.Pread(fd, out.data() + done, piece, static_cast<off_t>(offset + done));
        if (n < 0) throw VkpError(name, "Cannot read " + name + ": " + std::strerror(errno), offset + done);
        if (n == 0) break;  // the end of the file
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::vector<std::uint8_t> ReadOpenFile(IoOps& io, int fd, std::uint64_t size, const std::filesystem::path& path)
{
    const std::string name = path.string();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const std::size_t got = ReadAt(io, fd, bytes, 0, name);
    if (got != bytes.size())
        throw VkpError(path, "Cannot read " + name + ": it ended after " + std::to_string(got) + " of its " +
                       std::to_string(bytes.size()) + " bytes (was it changed meanwhile?)");
    return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(IoOps& io, const std::filesystem::path& path)
{
    struct stat st {};
    // The descriptor must outlive the read below, which uses its number only.
    const UniqueFd fd = OpenForReading(io, path, st);
    return ReadOpenFile(io, fd.Get(), static_cast<std::uint64_t>(st.st_size), path);
}

}  // namespace vkp
