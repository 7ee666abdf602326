// An indexed picture's indices taken by colour: each index its pixels use
// becomes the index the built-in palette holds that index's colour at, so a
// picture whose palette a paint program reordered comes back with the
// colours it shows rather than the numbers it stores.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "image/colour_match.h"
#include "image/palette.h"

namespace vkp {

// How the indices of an indexed picture whose own palette differs from the
// built-in one are taken.
enum class PaletteColours {
    KeepIndices,      // as they stand: the cell shows them in the built-in colours
    ByColour,         // by colour; a colour the built-in palette lacks refuses the picture
    ByColourWhereHeld,// by colour when the built-in palette holds every colour used, else kept
    Nearest,          // by colour; a colour the built-in palette lacks takes the nearest one
};

// The built-in palette's index for exactly colour: preferred when the
// palette holds the colour there, else the lowest index that holds it; -1
// when the palette holds it nowhere.
int BuiltInIndexOf(Rgb colour, std::uint8_t preferred);

// The new index of every index, worked out over the indices a picture uses.
struct IndexMapping {
    std::array<std::uint8_t, kPaletteEntries> to{};  // unused indices map to themselves
    int changedIndices = 0;  // used indices that get another index
    int nearestIndices = 0;  // used indices whose colour the built-in palette lacks
    std::vector<Rgb> missing;         // those colours, each once, in index order
    std::vector<int> withoutColour;   // used indices beyond the picture's palette

    bool Identity() const { return changedIndices == 0; }
};

// The mapping by colour of the used indices of a picture with filePalette.
// A colour the built-in palette lacks goes to the nearest entry
// (NearestBuiltInIndex) and is listed in missing; an index beyond the
// picture's palette has no colour, keeps its value and is listed in
// withoutColour.
IndexMapping MapIndicesByColour(std::span<const Rgb> filePalette, const UsedIndices& used);

// A colour as "#RRGGBB".
std::string ColourName(Rgb colour);

// An indexed picture refused because its pixels use colours the built-in
// palette does not hold, or indices its own palette gives no colour. The
// message names up to three of them; the caller may offer the nearest
// colours instead.
class ColoursNotInPaletteError : public VkpError {
public:
    ColoursNotInPaletteError(const IndexMapping& mapping, const std::string& subject = "The picture");
    // The same about the picture file at path, which the message names.
    ColoursNotInPaletteError(const ColoursNotInPaletteError& e, const std::filesystem::path& path);

    const std::vector<Rgb>& missing() const { return missing_; }
    const std::vector<int>& withoutColour() const { return withoutColour_; }

private:
    std::vector<Rgb> missing_;
    std::vector<int> withoutColour_;
};

}  // namespace vkp
