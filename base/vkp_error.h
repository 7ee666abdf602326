// Errors raised by the core: a sentence a user understands, with the facts
// kept beside it as fields: the file it is about and the byte offset in
// that file, when there are such. Callers read the fields, never the text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vkp {

class VkpError : public std::runtime_error {
public:
    // An error about no file in particular, or about bytes whose file the
    // thrower does not know (the caller that knows rethrows with the path).
    explicit VkpError(const std::string& sentence) : VkpError({}, sentence, std::nullopt) {}
    VkpError(const std::string& sentence, std::uint64_t offset) : VkpError({}, sentence, offset) {}
    // An error about the file at path. The sentence names the path (once);
    // the offset, when given, is added as " (at byte offset N)".
    VkpError(std::filesystem::path path, const std::string& sentence,
             std::optional<std::uint64_t> offset = std::nullopt)
        : std::runtime_error(offset ? sentence + " (at byte offset " + std::to_string(*offset) + ")" : sentence),
          path_(std::move(path)),
          sentence_(sentence),
          offset_(offset)
    {
    }

    // The file the error is about; empty when it is about none.
    const std::filesystem::path& path() const { return path_; }
    // Byte offset in that file the error is about, when it is about one.
    std::optional<std::uint64_t> offset() const { return offset_; }
    // The sentence without the offset.
    const std::string& sentence() const { return sentence_; }

private:
    std::filesystem::path path_;
    std::string sentence_;
    std::optional<std::uint64_t> offset_;
};

// The open document's file is no longer the one that was read: another
// program wrote, cut, replaced or removed it. Nothing more is read from it
// or written over it until it is opened again.
class FileChangedError : public VkpError {
public:
    explicit FileChangedError(const std::string& path)
        : VkpError(std::filesystem::path(path), path + " was changed by another program since it was opened; open it again")
    {
    }
    // The same, said in the caller's words (the sentence names the path).
    FileChangedError(const std::filesystem::path& path, const std::string& sentence) : VkpError(path, sentence) {}
};

}  // namespace vkp
