// What Unpack to Folder remembers of the pictures it wrote, so that Apply
// Folder need not decode a picture nobody touched: for each picture file
// its inode, size and modification time as written, and a hash of the cell's
// bytes (header and data) it was made from. Kept in the folder as
// kStampsName, a cache: a folder without it (or with stamps that no longer
// fit, as after a checkout) is read in full, with the same result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "base/vkp_format.h"
#include "document/io_ops.h"

namespace vkp {

inline constexpr std::string_view kStampsName = ".vkp-stamps";

struct PictureStamp {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::uint64_t cellHash = 0;

    friend bool operator==(const PictureStamp&, const PictureStamp&) = default;
};

// By picture file name.
using FolderStamps = std::unordered_map<std::string, PictureStamp>;

// The hash of a cell's bytes as the file holds them: its header and data.
std::uint64_t CellHash(const CellHeader& header, std::span<const std::uint8_t> data);

// The stamps of folder; none when it has no stamps file or one that cannot
// be read (lines not understood are passed over).
FolderStamps ReadStamps(IoOps& io, const std::filesystem::path& folder);

// The stamps as the text of the stamps file.
std::string StampsText(const FolderStamps& stamps);

// Whether the file at path is the one stamp was taken of: the same inode,
// size and modification time.
// The stamp of the file at path (cellHash left 0); nothing when it cannot
// be looked at.
std::optional<PictureStamp> StampOf(IoOps& io, const std::filesystem::path& path);

bool MatchesStamp(IoOps& io, const std::filesystem::path& path, const PictureStamp& stamp);

}  // namespace vkp
