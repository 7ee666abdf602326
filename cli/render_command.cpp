// render: frames drawn as the frame editor places them and written as an
// animated GIF, a sprite sheet with its data, or one PNG per frame.
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/animation_export.h"
#include "document/animation_render.h"
#include "document/document_state.h"
#include "document/file_reading.h"
#include "document/frame_list.h"
#include "arguments.h"
#include "commands.h"

namespace vkp::cli {
namespace {

// Whether FRAMES reads as frame numbers (digits, '-' and ',' only) rather
// than as the name of a frame list.
bool IsFrameNumbers(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789-,") == std::string::npos;
}

// "12-23" (both ends included; a higher first end runs backwards), "3",
// or such items separated by commas. Every number must name a frame of doc.
std::vector<int> FrameNumbers(const std::string& text, const DocumentState& doc)
{
    std::vector<int> frames;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-', 1);
        const std::int32_t first = ParseNumber(item.substr(0, dash), "FRAMES");
        const std::int32_t last = dash == std::string::npos ? first : ParseNumber(item.substr(dash + 1), "FRAMES");
        doc.RequireFrame(first);
        doc.RequireFrame(last);
        const int step = first <= last ? 1 : -1;
        for (int f = first;; f += step) {
            frames.push_back(f);
            if (f == last) break;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return frames;
}

std::int32_t NumberOption(Args args, std::string_view name, std::int32_t fallback)
{
    const std::optional<std::string> value = OptionValue(args, name);
    return value ? ParseNumber(*value, name) : fallback;
}

}  // namespace

int RunRender(Args args, Console& console)
{
    const std::string& framesText = args[1];
    AnimationExport export_;
    export_.out = args[2];
    export_.sheet = HasOption(args, "--sheet");
    export_.fps = NumberOption(args, "--fps", export_.fps);
    export_.columns = NumberOption(args, "--columns", 0);
    const std::int32_t scale = NumberOption(args, "--scale", 1);
    const std::int32_t background = NumberOption(args, "--background", 0);
    if (OptionValue(args, "--columns") && !export_.sheet) throw UsageError("--columns goes with --sheet");
    if (OptionValue(args, "--columns") && export_.columns < 1)
        throw VkpError("--columns must be 1 or more, not " + std::to_string(export_.columns));
    if (background < 0 || background > 255)
        throw VkpError("--background must be a palette index, 0 to 255, not " + std::to_string(background));
    AnimationFormFor(export_.out, export_.sheet);  // a name that will not do is refused before anything is read

    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    std::vector<AnimationFrame> frames;
    if (IsFrameNumbers(framesText)) {
        frames = AnimationFrames(doc, FrameNumbers(framesText, doc));
    } else {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(doc.Io(), framesText);
        const std::vector<FrameListEntry> entries =
            ParseFrameList(std::string(bytes.begin(), bytes.end()), framesText);
        frames = AnimationFrames(doc, entries, framesText);
    }
    AnimationRenderer renderer(doc, std::move(frames), scale, static_cast<std::uint8_t>(background));
    for (const EmptyFrameNote& note : renderer.EmptyFrames())
        console.Err(note.sentence + ": an empty canvas at position " + std::to_string(note.position) +
                    " of the animation");
    for (const auto& path : ExportAnimation(doc.Io(), renderer, export_)) console.Out(path.string());
    return 0;
}

}  // namespace vkp::cli
