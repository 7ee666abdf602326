/*
 * Reads a whole regular file into one vector: Fstat gives the size to allocate, and positioned
 * reads fill it until it is full or the file ends.
 */
#include "document/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/vkp_error.h"
#include "document/unique_fd.h"

namespace vkp {

std::vector<std::uint8_t> ReadFileReadOnly(IoOps& io, const std::filesystem::path& path)
{
    const std::string name = path.string();
    UniqueFd fd(io, io.Open(name.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!fd.Valid()) throw VkpError(path, "Cannot open " + name + ": " + std::strerror(errno));
    struct stat st {};
    if (io.Fstat(fd.Get(), &st) != 0) throw VkpError(path, "Cannot read " + name + ": " + std::strerror(errno));
    // Checked before allocating, since st_size is the length of the content only for a regular
    // file.
    if (!S_ISREG(st.st_mode)) throw VkpError(path, "Cannot read " + name + ": it is not a regular file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // Pread may return fewer bytes than asked, so each pass goes on at done.
    while (done < bytes.size()) {
        const ssize_t n = io.Pread(fd.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) throw VkpError(path, "Cannot read " + name + ": " + std::strerror(errno), done);
        if (n == 0) break;  // the file shrank while it was read
        done += static_cast<std::size_t>(n);
    }
    // Drops the zero-filled tail left when the file ended early.
    bytes.resize(done);
    return bytes;
}

}  // namespace vkp
