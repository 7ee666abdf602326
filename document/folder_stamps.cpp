#include "document/folder_stamps.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <sstream>
#include <vector>

#include "document/fast_hash.h"

#include "base/vkp_error.h"
#include "document/file_reading.h"

namespace vkp {

std::uint64_t CellHash(const CellHeader& header, std::span<const std::uint8_t> data)
{
    Xxh3Stream hash;
    const auto head = Encode(header);
    hash.Update(head.data(), head.size());
    hash.Update(data.data(), data.size());
    return hash.Digest();
}

FolderStamps ReadStamps(IoOps& io, const std::filesystem::path& folder)
{
    FolderStamps stamps;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadWholeFile(io, folder / kStampsName);
    } catch (const VkpError&) {
        return stamps;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, hash;
        PictureStamp s;
        if (!(words >> name >> s.inode >> s.size >> s.mtimeSec >> s.mtimeNsec >> hash)) continue;
        const auto r = std::from_chars(hash.data(), hash.data() + hash.size(), s.cellHash, 16);
        if (r.ec != std::errc() || r.ptr != hash.data() + hash.size()) continue;
        stamps[name] = s;
    }
    return stamps;
}

std::string StampsText(const FolderStamps& stamps)
{
    std::vector<const FolderStamps::value_type*> sorted;
    for (const auto& entry : stamps) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* entry : sorted) {
        const PictureStamp& s = entry->second;
        char hash[17];
        const auto r = std::to_chars(hash, hash + 16, s.cellHash, 16);
        out += entry->first + ' ' + std::to_string(s.inode) + ' ' + std::to_string(s.size) + ' ' + std::to_string(s.mtimeSec) + ' ' +
               std::to_string(s.mtimeNsec) + ' ' + std::string(hash, r.ptr) + '\n';
    }
    return out;
}

std::optional<PictureStamp> StampOf(IoOps& io, const std::filesystem::path& path)
{
    struct stat st {};
    if (io.Stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    PictureStamp s;
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

bool MatchesStamp(IoOps& io, const std::filesystem::path& path, const PictureStamp& stamp)
{
    const std::optional<PictureStamp> now = StampOf(io, path);
    return now && now->inode == stamp.inode && now->size == stamp.size && now->mtimeSec == stamp.mtimeSec &&
           now->mtimeNsec == stamp.mtimeNsec;
}

}  // namespace vkp
