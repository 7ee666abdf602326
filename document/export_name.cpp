#include "document/export_name.h"

#include <cstdio>

namespace vkp {

std::filesystem::path ExportFileName(const std::filesystem::path& base, std::int32_t id)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%.3d.BMP", static_cast<int>(id));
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

}  // namespace vkp
