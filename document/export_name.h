// Names of the bitmap files that cells are exported to.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vkp {

// base + "_" + the cell's id with at least three digits + ".BMP", as C's
// "%s_%.3d.BMP" makes it: id 7 gives "_007", 1234 "_1234", -5 "_-005".
std::filesystem::path ExportFileName(const std::filesystem::path& base, std::int32_t id);

// The base of export names from the path the user chose: the path with the
// extension of its file name cut ("/out/pic.bmp" gives "/out/pic"); a dot
// in a folder name is no extension ("/out/my.dir/pic" stays whole).
std::filesystem::path ExtractBase(const std::filesystem::path& chosenPath);

}  // namespace vkp
