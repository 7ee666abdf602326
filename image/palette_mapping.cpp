/*
 * Works out, for each index a picture uses, which built-in index shows the same colour, and words
 * the refusal when there is none. MapIndicesByColour asks BuiltInIndexOf for an exact match and
 * falls back to the nearest entry; it never refuses, only lists what it could not match. The
 * caller judges those lists and may pass the mapping to ColoursNotInPaletteError, which builds its
 * message from them.
 */
#include "image/palette_mapping.h"

#include <algorithm>
#include <cstdio>

namespace vkp {
namespace {

constexpr std::size_t kNamedAtMost = 3;

// "#112233, #445566 and #778899" and, beyond three, "... and N more".
template <typename T, typename Name>
std::string NameSome(const std::vector<T>& items, Name name)
{
    std::string text;
    const std::size_t shown = std::min(items.size(), kNamedAtMost);
    for (std::size_t k = 0; k < shown; ++k) {
        // " and " joins the last item only when none is left out: three items read "a, b and c",
        // five read "a, b, c and 2 more".
        if (k > 0) text += (k + 1 == shown && items.size() == shown) ? " and " : ", ";
        text += name(items[k]);
    }
    if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + " more";
    return text;
}

std::string Sentence(const std::vector<Rgb>& missing, const std::vector<int>& withoutColour, const std::string& subject)
{
    std::string text;
    if (!missing.empty())
        text = subject + " uses " + std::to_string(missing.size()) +
               (missing.size() == 1 ? " colour" : " colours") + " that the built-in palette does not hold: " +
               NameSome(missing, ColourName) + ".";
    if (!withoutColour.empty()) {
        if (!text.empty()) text += " ";
        text += subject + " uses " + (withoutColour.size() == 1 ? "index " : "indices ") +
                NameSome(withoutColour, [](int i) { return std::to_string(i); }) +
                ", which its own palette gives no colour.";
    }
    return text;
}

}  // namespace

// Trying preferred first keeps indices stable when the palette holds a colour twice: with the same
// colour at 5 and 9, index 9 stays 9 instead of becoming 5.
int BuiltInIndexOf(Rgb colour, std::uint8_t preferred)
{
    if (BuiltInColour(preferred) == colour) return preferred;
    for (int i = 0; i < static_cast<int>(kPaletteEntries); ++i)
        if (BuiltInColour(static_cast<std::uint8_t>(i)) == colour) return i;
    return -1;
}

IndexMapping MapIndicesByColour(std::span<const Rgb> filePalette, const UsedIndices& used)
{
    IndexMapping mapping;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        // Set before the checks below, so that unused indices and those beyond the file's palette
        // keep their value.
        mapping.to[i] = index;
        if (!used[i]) continue;
        if (i >= filePalette.size()) {
            mapping.withoutColour.push_back(static_cast<int>(i));
            continue;
        }
        const Rgb colour = filePalette[i];
        const int exact = BuiltInIndexOf(colour, index);
        if (exact >= 0) {
            mapping.to[i] = static_cast<std::uint8_t>(exact);
        } else {
            mapping.to[i] = NearestBuiltInIndex(colour);
            ++mapping.nearestIndices;
            // Two indices with the same lacking colour count twice in nearestIndices but are
            // listed once here.
            if (std::find(mapping.missing.begin(), mapping.missing.end(), colour) == mapping.missing.end())
                mapping.missing.push_back(colour);
        }
        // The nearest entry can sit at the index itself; such an index counts as nearest but not
        // as changed.
        if (mapping.to[i] != index) ++mapping.changedIndices;
    }
    return mapping;
}

std::string ColourName(Rgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

ColoursNotInPaletteError::ColoursNotInPaletteError(const IndexMapping& mapping, const std::string& subject)
    : VkpError(Sentence(mapping.missing, mapping.withoutColour, subject)),
      missing_(mapping.missing),
      withoutColour_(mapping.withoutColour)
{
}

// Words the message anew with the path as subject. It reads e's lists because the base is built
// before this object's own members.
ColoursNotInPaletteError::ColoursNotInPaletteError(const ColoursNotInPaletteError& e, const std::filesystem::path& path)
    : VkpError(path, Sentence(e.missing_, e.withoutColour_, path.string())), missing_(e.missing_), withoutColour_(e.withoutColour_)
{
}

}  // namespace vkp
