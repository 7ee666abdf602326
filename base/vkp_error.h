// Errors raised by the core: a sentence a user understands, and where the
// problem lies in the file when there is such a place.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vkp {

class VkpError : public std::runtime_error {
public:
    explicit VkpError(const std::string& message)
        : std::runtime_error(message) {}
    VkpError(const std::string& message, std::uint64_t offset)
        : std::runtime_error(message + " (at byte offset " + std::to_string(offset) + ")"),
          offset_(offset) {}

    // Byte offset in the file the message is about, when it is about one.
    std::optional<std::uint64_t> offset() const { return offset_; }

private:
    std::optional<std::uint64_t> offset_;
};

// The open document's file is no longer the one that was read: another
// program wrote, cut, replaced or removed it. Nothing more is read from it
// or written over it until it is opened again.
class FileChangedError : public VkpError {
public:
    explicit FileChangedError(const std::string& path)
        : VkpError(path + " was changed by another program since it was opened; open it again") {}
};

}  // namespace vkp
