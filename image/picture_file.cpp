/*
 * Reads a picture file into palette indices and keeps a note of what happened to its colours.
 * ReadPicture picks the reader by the first bytes, then lets MapPictureColours renumber an indexed
 * picture as the options ask. That step relies on the palette and the foreign index count that
 * NotePalette stores in the picture; where the count is zero it does nothing. DescribeColourNote
 * turns the finished note into text for the user.
 */
#include "image/picture_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "image/bmp_file.h"
#include "image/colour_match.h"
#include "image/palette.h"
#include "image/png_file.h"

namespace vkp {

// The rows view ownIndices rather than copy it, so call this once the vector is filled, with width
// x height entries, and again whenever its storage is replaced.
void SetOwnRows(Picture& picture, std::size_t width, std::size_t height)
{
    picture.rows.width = static_cast<std::int32_t>(width);
    picture.rows.height = static_cast<std::int32_t>(height);
    picture.rows.topDown = true;
    picture.rows.stride = width;
    picture.rows.pixelData = picture.ownIndices;
}

// Copies the counts map holds now, so every pixel has to have gone through it before.
void SetMappedRows(Picture& picture, std::size_t width, std::size_t height, const NearestColourMap& map)
{
    SetOwnRows(picture, width, height);
    picture.note.mapped = true;
    picture.note.pixels = map.Pixels();
    picture.note.inexactPixels = map.InexactPixels();
}

// The picture's rows must be set before this call, as the indices in use are read from them.
void NotePalette(Picture& picture, std::span<const Rgb> palette)
{
    picture.indexed = true;
    picture.palette.assign(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(palette.size(), kPaletteEntries)));
    // A palette that holds the built-in colour at every index (as every
    // picture this editor writes does) has no foreign index whatever the
    // pixels use: they are not looked at.
    static const std::array<Rgb, kPaletteEntries> kBuiltIn = [] {
        std::array<Rgb, kPaletteEntries> colours{};
        for (std::size_t i = 0; i < kPaletteEntries; ++i) colours[i] = BuiltInColour(static_cast<std::uint8_t>(i));
        return colours;
    }();
    // Returning here leaves the note's counts at zero, which also makes MapPictureColours leave
    // the picture alone. A palette of fewer than 256 entries never takes this way out, even if all
    // its entries agree.
    if (palette.size() >= kPaletteEntries && std::equal(kBuiltIn.begin(), kBuiltIn.end(), palette.begin())) return;
    const UsedIndices used = IndicesUsed(picture.rows);
    const PaletteComparison comparison = CompareWithBuiltIn(palette, used);
    picture.note.usedIndices = comparison.usedIndices;
    picture.note.foreignIndices = comparison.differingIndices;
    picture.note.firstForeignIndex = comparison.firstDiffering;
    if (comparison.differingIndices > 0) {
        // A trial run: only whether everything was matched is kept, and no pixel changes.
        const IndexMapping mapping = MapIndicesByColour(picture.palette, used);
        picture.note.coloursHeld = mapping.missing.empty() && mapping.withoutColour.empty();
    }
}

// All refusals come before the first change to the picture, so a caller that catches the error
// still has the indices as they were read.
void MapPictureColours(Picture& picture, PaletteColours how)
{
    if (!picture.indexed || picture.note.foreignIndices == 0 || how == PaletteColours::KeepIndices) return;
    IndexMapping mapping = MapIndicesByColour(picture.palette, IndicesUsed(picture.rows));
    const bool lacking = !mapping.missing.empty() || !mapping.withoutColour.empty();
    if (how == PaletteColours::ByColourWhereHeld && lacking) return;
    if (how == PaletteColours::ByColour && lacking) throw ColoursNotInPaletteError(mapping);
    if (how == PaletteColours::Nearest && !mapping.withoutColour.empty()) {
        mapping.missing.clear();  // those it maps; an index without a colour it cannot
        throw ColoursNotInPaletteError(mapping);
    }
    // With Nearest, each differing colour may be nearest to the entry at its own index; then
    // nothing moves and the rows go on viewing what they did.
    if (!mapping.Identity()) {
        const auto width = static_cast<std::size_t>(picture.rows.width);
        const auto height = static_cast<std::size_t>(picture.rows.height);
        std::vector<std::uint8_t> mapped(width * height);
        for (std::size_t top = 0; top < height; ++top) {
            // Row counts from the bottom while the new indices are stored top row first: at height
            // 3, the first row written comes from Row(2).
            const auto row = picture.rows.Row(static_cast<std::int32_t>(height - 1 - top));
            std::uint8_t* out = mapped.data() + top * width;
            for (std::size_t c = 0; c < width; ++c) out[c] = mapping.to[row[c]];
        }
        // The old rows may view ownIndices itself, so it is replaced only after the last row is
        // read, and the rows are then pointed at the new storage.
        picture.ownIndices = std::move(mapped);
        SetOwnRows(picture, width, height);
    }
    // The palette and foreignIndices still describe the indices as the file stored them, so a
    // picture is to be mapped only once: a second run would look up the new indices in the old
    // palette.
    picture.note.byColour = true;
    picture.note.changedIndices = mapping.changedIndices;
    picture.note.nearestIndices = mapping.nearestIndices;
}

// Indices taken by colour and indices kept exclude each other, and byColour is asked first because
// foreignIndices stays above zero after a mapping too.
std::string DescribeColourNote(const ColourNote& note)
{
    std::string text;
    if (note.byColour) {
        text = "The picture's own palette differs from the built-in palette at " +
               std::to_string(note.foreignIndices) + " of the " + std::to_string(note.usedIndices) +
               " indices its pixels use; the indices were taken by colour: " + std::to_string(note.changedIndices) +
               (note.changedIndices == 1 ? " index was" : " indices were") + " changed";
        if (note.nearestIndices > 0)
            text += ", " + std::to_string(note.nearestIndices) +
                    (note.nearestIndices == 1 ? " of them to the nearest colour, as the built-in palette lacks its own"
                                              : " of them to the nearest colour, as the built-in palette lacks theirs");
        text += ".";
    } else if (note.foreignIndices > 0) {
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
    // The size is tested first, so an empty or one-byte file is never read past its end.
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

Picture ReadPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options)
{
    const bool png = HasPngSignature(file);
    if (png || (!file.empty() && file[0] == 'B')) {  // the bitmap reader names what is wrong
        Picture picture = png ? ReadPngPicture(file, options) : ReadBmpPicture(file, options);
        MapPictureColours(picture, options.paletteColours);
        return picture;
    }
    std::string start;
    for (std::size_t i = 0; i < file.size() && i < 4; ++i) {
        // Room for a space, two digits and the closing zero. A GIF file, for instance, would be
        // reported as "47 49 46 38"; a shorter file shows just the bytes it has.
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
