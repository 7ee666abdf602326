// Opening a file for reading and reading it with positioned reads whose
// counts are checked, so that a file that is not what it seemed (a named
// pipe, a device, a file cut short meanwhile) gives an error, never a hang
// or a read past its end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "document/io_ops.h"
#include "document/unique_fd.h"

namespace vkp {

// Opens path for reading without waiting (a named pipe with no writer would
// block a plain open) and refuses anything but a regular file with "Cannot
// open PATH: it is not a regular file" (reads of a regular file never wait
// on the flag, so it is left set). st receives the file's status. Throws
// VkpError.
UniqueFd OpenForReading(IoOps& io, const std::filesystem::path& path, struct stat& st);

// The flags OpenForReading opens with, and what it does with a descriptor
// opened so: one that is not valid (the open failed with openError) or not
// a regular file is refused as OpenForReading refuses it.
inline constexpr int kReadingFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
UniqueFd CheckOpenedForReading(IoOps& io, UniqueFd fd, int openError, const std::filesystem::path& path,
                               struct stat& st);

// Reads up to out.size() bytes at offset, as many calls as it takes; fewer
// only where the file ends. Throws VkpError naming the file when a read fails.
std::size_t ReadAt(IoOps& io, int fd, std::span<std::uint8_t> out, std::uint64_t offset, const std::string& name);

// The first size bytes of the open file fd (all of it, as long as it was
// when opened). Throws VkpError when it cannot be read or turns out shorter.
std::vector<std::uint8_t> ReadOpenFile(IoOps& io, int fd, std::uint64_t size, const std::filesystem::path& path);

// The whole of a regular file, as long as it was when opened. Throws
// VkpError when it cannot be read or turns out shorter meanwhile.
std::vector<std::uint8_t> ReadWholeFile(IoOps& io, const std::filesystem::path& path);

}  // namespace vkp
