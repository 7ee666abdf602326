// Picture files read for a cell (Change Image, vkptool replace): an 8-bit
// or truecolour bitmap, or a PNG picture, recognised by the signature at
// the start of the file, never by its name. Whatever the file, what comes
// out is one palette index per pixel; what happened to the colours on the
// way is kept as a note for the user.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/pixel_rows.h"
#include "base/vkp_error.h"
#include "image/palette.h"
#include "image/palette_mapping.h"

namespace vkp {

enum class PictureFormat { Bmp, Png };

// What the user should hear about the colours of a picture taken in.
struct ColourNote {
    // An indexed picture whose own palette differs from the built-in one at
    // some of the indices its pixels use; the indices are kept all the same.
    // (Counted only where the palette differs from the built-in one at all.)
    int usedIndices = 0;
    int foreignIndices = 0;
    int firstForeignIndex = -1;
    // Every colour those indices have in the picture's palette is one the
    // built-in palette holds, so the indices could be taken by colour.
    bool coloursHeld = false;
    // The indices were taken by colour (MapPictureColours): how many of the
    // used ones changed, and how many took the nearest colour because the
    // built-in palette lacks theirs.
    bool byColour = false;
    int changedIndices = 0;
    int nearestIndices = 0;
    // A truecolour picture mapped to the built-in palette.
    bool mapped = false;
    std::uint64_t pixels = 0;
    std::uint64_t inexactPixels = 0;  // pixels whose colour is no palette entry
};

// The note as one or two sentences; empty when there is nothing to say.
std::string DescribeColourNote(const ColourNote& note);

// A picture read from a file: its pixels as palette indices. The rows view
// either the file's own bytes (which must then outlive them) or storage of
// the picture's own. Moves keep the rows valid; copies are not made.
struct Picture {
    PictureFormat format = PictureFormat::Bmp;
    std::string kind;  // e.g. "8-bit bitmap", "4-bit indexed PNG", "RGBA PNG"
    PixelRows rows;
    std::vector<std::uint8_t> ownIndices;  // the indices, when not the file's bytes
    ColourNote note;
    bool indexed = false;     // the file stores palette indices (not truecolour)
    std::vector<Rgb> palette; // an indexed file's own palette, at most 256 entries

    Picture() = default;
    Picture(Picture&&) = default;
    Picture& operator=(Picture&&) = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

class NearestColourMap;

// Makes picture's rows the width x height indices of its ownIndices (top
// row first, no fill).
void SetOwnRows(Picture& picture, std::size_t width, std::size_t height);
// The same for indices mapped from truecolour by map; notes what the
// mapping found.
void SetMappedRows(Picture& picture, std::size_t width, std::size_t height, const NearestColourMap& map);
// Keeps an indexed picture's own palette and notes how it stands against
// the built-in one, over the indices its rows use.
void NotePalette(Picture& picture, std::span<const Rgb> palette);

// Takes the indices of an indexed picture whose own palette differs from
// the built-in one as how says (see PaletteColours and MapIndicesByColour),
// its rows then viewing indices of its own, and notes what changed. Does
// nothing to a truecolour picture, to one whose palette agrees with the
// built-in one at every index its pixels use, or for KeepIndices. Throws
// ColoursNotInPaletteError, changing nothing, for ByColour when the
// built-in palette lacks a colour used or an index has no colour, and for
// Nearest when an index has no colour.
void MapPictureColours(Picture& picture, PaletteColours how);

struct PictureReadOptions {
    // Truecolour pixels become the nearest colour of the built-in palette;
    // without it a truecolour picture is refused.
    bool mapColours = false;
    // How an indexed picture's indices are taken (MapPictureColours).
    PaletteColours paletteColours = PaletteColours::KeepIndices;
};

// A truecolour picture refused because mapping its colours was not asked
// for. The caller may offer to map them and read the file again.
class TruecolourPictureError : public VkpError {
public:
    // kind: "an RGB PNG", "a 24-bit bitmap"...; subject: how the message
    // names the file.
    explicit TruecolourPictureError(const std::string& kind, const std::string& subject = "The picture")
        : VkpError(subject + " is " + kind +
                   ", with colours rather than palette indices; a cell holds palette indices."),
          kind_(kind) {}
    const std::string& kind() const { return kind_; }

private:
    std::string kind_;
};

bool HasPngSignature(std::span<const std::uint8_t> file);
bool HasBmpSignature(std::span<const std::uint8_t> file);

// Reads a whole picture file of either format, told apart by its
// signature, its indices then taken as options.paletteColours says. Throws
// TruecolourPictureError as above, ColoursNotInPaletteError as
// MapPictureColours does, and VkpError with the
// facts for a file it cannot use (neither format, damaged, too large:
// either side beyond 16384 pixels).
Picture ReadPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options = {});

}  // namespace vkp
