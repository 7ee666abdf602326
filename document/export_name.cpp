#include "document/export_name.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/vkp_error.h"

namespace vkp {
namespace {

// Whether a file of that name is there; any answer but "no such file"
// counts as there, so that a file that cannot be read is reported when it
// is opened rather than passed over. (Import All finds its pictures the
// same way, by opening the BMP name: see OpenExportFile there.)
bool Exists(IoOps& io, const std::filesystem::path& path)
{
    struct stat st {};
    if (io.Stat(path.c_str(), &st) == 0) return true;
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
