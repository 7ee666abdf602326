// An animation written out in one of three forms, chosen by the output's
// name: an animated GIF (name.gif); a sprite sheet (name.png with the sheet
// asked for), one indexed PNG holding every frame's canvas in a grid, with
// the sheet data beside it as name.png.json; or one indexed PNG per frame
// (name_000.png, name_001.png ...). Every form keeps the palette indices
// as drawn, the background index transparent.
//
// Everything that can be refused is refused before any file is written.
// Each file is written beside its place and renamed into place whole; when
// a later file fails, the files this run already put in place are removed
// again, so a failed run leaves none of its files behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/animation_render.h"
#include "document/io_ops.h"

namespace vkp {

inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 100;

enum class AnimationForm { Gif, Sheet, Pictures };

struct AnimationExport {
    std::filesystem::path out;
    bool sheet = false;
    int fps = 10;
    int columns = 0;  // of the sheet; 0: as near a square grid as may be
};

// The form out and sheet ask for. Throws VkpError naming out for a name
// that ends neither in .gif nor in .png (either case), and for a sheet
// asked of a GIF.
AnimationForm AnimationFormFor(const std::filesystem::path& out, bool sheet);

// The grid of a sprite sheet: columns x rows cells of the canvas's size.
struct SheetGrid {
    int columns = 1;
    int rows = 1;
    std::int32_t width = 0;   // of the whole sheet
    std::int32_t height = 0;
};

// Throws VkpError for columns below 0 and for a sheet whose side would
// pass 16384 pixels.
SheetGrid SheetGridFor(const AnimationRenderer& renderer, int columns);

// How long frame k of count is shown, in units (100 a second for a GIF,
// 1000 for the sheet data), spread so that every run of frames lasts what
// fps says, to the nearest unit.
int FrameDuration(std::size_t k, int fps, int unitsPerSecond);

// The picture of frame k of count written one per frame: base_000.png ...,
// with as many digits as the last position needs, three at least; base is
// out without its extension.
std::filesystem::path FramePictureName(const std::filesystem::path& out, std::size_t k, std::size_t count);

// The sheet data as JSON, in the layout sprite-sheet readers share: for
// each frame in order its "filename" (its name as a picture of its own),
// its rectangle in the sheet ("frame"), "rotated" and "trimmed" false,
// "spriteSourceSize" and "sourceSize" (the canvas), the origin as "pivot"
// (a fraction of the canvas) and in pixels ("origin"), "duration" in
// milliseconds, and the frame's "index", "cell", "x" and "y"; then "meta"
// with "app", "image" (the sheet's file name), "format", "size" and
// "scale".
std::string SheetData(const AnimationRenderer& renderer, const SheetGrid& grid, const std::filesystem::path& out,
                      int fps);

// Writes the animation as export_.out asks. Returns the files written, in
// order. Throws VkpError, having left none of its files behind: for what
// AnimationFormFor and SheetGridFor refuse, fps outside 1..100, a cell that
// cannot be read, and a file that cannot be written.
std::vector<std::filesystem::path> ExportAnimation(IoOps& io, AnimationRenderer& renderer,
                                                   const AnimationExport& export_);

}  // namespace vkp
