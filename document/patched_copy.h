// The new content of a file as the old one with stretches replaced, written
// through an AtomicFileWriter at the least cost the file system allows:
// what lies before the first stretch that changes size is shared with the
// old file where blocks can be shared (only the replaced bytes are then
// written over the shared ones), and copied otherwise; what follows is
// copied, moved by the change in size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/atomic_file.h"
#include "document/byte_maker.h"

namespace vkp {

// One stretch of the old file and what goes in its place: bytes, then
// tail (bytes held elsewhere, e.g. a cell's data, which must outlive the
// patch; not copied), then madeSize bytes that make writes (a million
// records are not held twice).
struct Patch {
    std::uint64_t at = 0;
    std::uint64_t length = 0;  // bytes of the old file replaced
    std::vector<std::uint8_t> bytes;
    std::span<const std::uint8_t> tail = {};
    std::uint64_t madeSize = 0;
    ByteMaker make = {};

    std::uint64_t Size() const { return bytes.size() + tail.size() + madeSize; }
};

// How much of the start of the old file can be shared as it stands: all of
// it when no patch changes size; otherwise the whole blocks before the first
// patch that changes size, less any block a patch runs across. Patches are
// in ascending, non-overlapping order; blockSize is the file system's.
std::uint64_t SharedPrefix(const std::vector<Patch>& patches, std::uint64_t fileLength, std::uint64_t blockSize);

// The old file a patched copy is made of: fileLength bytes of the open file
// source, read through io (errors name name).
struct PatchSource {
    IoOps& io;
    int fd = -1;
    std::uint64_t fileLength = 0;
    std::string name;
};

// Writes the old file with the patches put in place. Unchanged stretches are
// shared or copied by the kernel; patches that follow one another go out in
// one write, and so do short unchanged stretches between them (read, not
// copied by the kernel, so that many small patches, such as a header in
// front of every cell, cost one large write and not two calls each). Where
// blocks cannot be shared the result is the same, byte for byte, only
// copied. Throws VkpError when a write fails or the old file ends early.
void WritePatched(AtomicFileWriter& writer, const PatchSource& source, const std::vector<Patch>& patches,
                  std::uint64_t blockSize);

}  // namespace vkp
