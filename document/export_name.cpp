#include "document/export_name.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/vkp_error.h"
#include "document/unique_fd.h"

namespace vkp {
namespace {

// Whether a file of that name is there; any answer but "no such file"
// counts as there, so that a file that cannot be read is reported when it
// is opened rather than passed over.
bool Exists(IoOps& io, const std::filesystem::path& path)
{
    const std::string name = path.string();
    UniqueFd fd(io, io.Open(name.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (fd.Valid()) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

std::filesystem::path ExportFileName(const std::filesystem::path& base, std::int32_t id, PictureFormat format)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, format == PictureFormat::Png ? "_%.3d.png" : "_%.3d.BMP",
                  static_cast<int>(id));
    std::filesystem::path name = base;
    name += suffix;
    return name;
}

std::filesystem::path ExtractBase(const std::filesystem::path& chosenPath)
{
    std::filesystem::path base = chosenPath;
    base.replace_extension();
    return base;
}

std::optional<std::filesystem::path> FindExportFile(IoOps& io, const std::filesystem::path& base, std::int32_t id)
{
    const std::filesystem::path bmp = ExportFileName(base, id, PictureFormat::Bmp);
    const std::filesystem::path png = ExportFileName(base, id, PictureFormat::Png);
    const bool hasBmp = Exists(io, bmp);
    const bool hasPng = Exists(io, png);
    if (hasBmp && hasPng)
        throw VkpError("Both " + bmp.string() + " and " + png.string() + " exist for cell id " +
                       std::to_string(id) + "; remove or rename one of them.");
    if (hasBmp) return bmp;
    if (hasPng) return png;
    return std::nullopt;
}

}  // namespace vkp
