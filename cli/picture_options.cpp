/*
 * Turns the picture options of the command line into the settings used for reading pictures and
 * moving frames, and a colour refusal into a hint. Conflicting or unknown values throw UsageError,
 * which main answers with the usage text and status 2.
 */
#include "picture_options.h"

#include "arguments.h"

namespace vkp::cli {

PictureReadOptions PictureOptions(Args args)
{
    const bool byColour = HasOption(args, "--by-colour");
    const bool mapColours = HasOption(args, "--map-colours");
    if (byColour && mapColours)
        throw UsageError("give --by-colour or --map-colours, not both (--map-colours also maps by colour where it can)");
    PictureReadOptions options;
    // --map-colours sets two fields, this one and Nearest below; with neither option given,
    // paletteColours keeps its default.
    options.mapColours = mapColours;
    if (byColour) options.paletteColours = PaletteColours::ByColour;
    if (mapColours) options.paletteColours = PaletteColours::Nearest;
    return options;
}

Anchor AnchorOption(Args args)
{
    const std::optional<std::string> value = OptionValue(args, "--anchor");
    if (!value) return Anchor::None;
    const std::optional<Anchor> anchor = ParseAnchor(*value);
    if (!anchor)
        throw UsageError("--anchor takes top-left, centre, bottom-centre or none, not '" + *value + "'");
    return *anchor;
}

std::string ColourHint(const std::exception& e)
{
    // The choice rests on the exception's dynamic type, so callers must pass the caught object by
    // reference, not a copy cut down to its base.
    if (dynamic_cast<const TruecolourPictureError*>(&e))
        return "Give --map-colours to map each pixel to the nearest colour of the built-in palette.";
    // A refusal that lists no missing colours gets no hint, and RunReplace then rethrows it
    // unchanged.
    if (const auto* refused = dynamic_cast<const ColoursNotInPaletteError*>(&e); refused && !refused->missing().empty())
        return "Give --map-colours to take the nearest colour of the built-in palette for those.";
    return {};
}

}  // namespace vkp::cli
