// The options of every command that takes a picture into a cell (replace,
// import-all, and any later one): how its colours are taken (--by-colour,
// --map-colours), which point of the sprite stays in place (--anchor), and
// the hint that a refusal of its colours ends with.
#pragma once

#include <exception>
#include <string>

#include "commands.h"
#include "document/frame_follow.h"
#include "image/picture_file.h"

namespace vkp::cli {

// The options text for the usage: "[--by-colour] [--map-colours]
// [--anchor top-left|centre|bottom-centre|none]".
inline constexpr std::string_view kPictureOptions =
    "[--by-colour] [--map-colours] [--anchor top-left|centre|bottom-centre|none]";

// --map-colours maps truecolour pictures and takes an indexed picture's
// indices by colour, the nearest colour where the built-in palette lacks
// one; --by-colour takes them by colour and refuses a colour it lacks.
// Throws UsageError when both are given.
PictureReadOptions PictureOptions(Args args);

// --anchor's value (none when not given). Throws UsageError for another value.
Anchor AnchorOption(Args args);

// The sentence that follows a picture refused for its colours, pointing to
// --map-colours: empty for any other error.
std::string ColourHint(const std::exception& e);

}  // namespace vkp::cli
