// Names of the picture files that cells are exported to, and the lookup of
// the file that holds a cell's picture among such names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "document/io_ops.h"
#include "image/picture_file.h"

namespace vkp {

// base + "_" + the cell's id with at least three digits + the extension,
// as C's "%s_%.3d.BMP" (or "%s_%.3d.png") makes it: id 7 gives "_007",
// 1234 "_1234", -5 "_-005".
std::filesystem::path ExportFileName(const std::filesystem::path& base, std::int32_t id,
                                     PictureFormat format = PictureFormat::Bmp);

// The base of export names from the path the user chose: the path with the
// extension of its file name cut ("/out/pic.bmp" gives "/out/pic"); a dot
// in a folder name is no extension ("/out/my.dir/pic" stays whole).
std::filesystem::path ExtractBase(const std::filesystem::path& chosenPath);

// The exported picture of cell id under base: base_NNN.BMP or base_NNN.png,
// whichever exists; nothing when neither does. Throws VkpError naming both
// when both exist, since either could be meant.
std::optional<std::filesystem::path> FindExportFile(IoOps& io, const std::filesystem::path& base,
                                                    std::int32_t id);

}  // namespace vkp
