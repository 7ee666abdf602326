#include "image/picture_file.h"

#include <cstdio>

#include "image/bmp_file.h"
#include "image/colour_match.h"
#include "image/png_file.h"

namespace vkp {

void SetOwnRows(Picture& picture, std::size_t width, std::size_t height)
{
    picture.rows.width = static_cast<std::int32_t>(width);
    picture.rows.height = static_cast<std::int32_t>(height);
    picture.rows.topDown = true;
    picture.rows.stride = width;
    picture.rows.pixelData = picture.ownIndices;
}

void SetMappedRows(Picture& picture, std::size_t width, std::size_t height, const NearestColourMap& map)
{
    SetOwnRows(picture, width, height);
    picture.note.mapped = true;
    picture.note.pixels = map.Pixels();
    picture.note.inexactPixels = map.InexactPixels();
}

void NotePalette(Picture& picture, std::span<const Rgb> palette)
{
    const PaletteComparison comparison = CompareWithBuiltIn(palette, IndicesUsed(picture.rows));
    picture.note.usedIndices = comparison.usedIndices;
    picture.note.foreignIndices = comparison.differingIndices;
    picture.note.firstForeignIndex = comparison.firstDiffering;
}

std::string DescribeColourNote(const ColourNote& note)
{
    std::string text;
    if (note.foreignIndices > 0) {
        text = "The picture's own palette differs from the built-in palette at " +
               std::to_string(note.foreignIndices) + " of the " + std::to_string(note.usedIndices) +
               " indices its pixels use (the first is index " + std::to_string(note.firstForeignIndex) +
               "); the indices were kept, so the cell shows them in the built-in colours.";
    }
    if (note.mapped) {
        if (!text.empty()) text += " ";
        text += "Colours were mapped to the nearest colour of the built-in palette: " +
                std::to_string(note.inexactPixels) + " of " + std::to_string(note.pixels) +
                " pixels had no exact match.";
    }
    return text;
}

bool HasBmpSignature(std::span<const std::uint8_t> file)
{
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

Picture ReadPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options)
{
    if (HasPngSignature(file)) return ReadPngPicture(file, options);
    if (!file.empty() && file[0] == 'B') return ReadBmpPicture(file, options);  // it names what is wrong
    std::string start;
    for (std::size_t i = 0; i < file.size() && i < 4; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", file[i]);
        start += hex;
    }
    throw VkpError(file.empty() ? std::string("The file is empty: it holds no picture.")
                                : "The file is neither a bitmap (it would begin with \"BM\") nor a PNG "
                                  "picture: it begins with the bytes " + start + ".",
                   0);
}

}  // namespace vkp
