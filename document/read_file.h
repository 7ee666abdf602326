// Reading a whole file for looking at it only: opened read-only through the
// I/O seam, so no permission to write is needed, and read with positioned
// reads into memory the caller owns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "document/io_ops.h"

namespace vkp {

// The bytes of the regular file at path. Throws VkpError naming the path
// when it cannot be opened or read, or is not a regular file. A file that
// shrinks while it is read gives the bytes that were there.
std::vector<std::uint8_t> ReadFileReadOnly(IoOps& io, const std::filesystem::path& path);

}  // namespace vkp
