// The text forms of frame offsets, read from outside input: the lists that
// vkptool set-frames reads and the "CELL X Y" text pasted from the
// clipboard. Any text either reads or is refused with a VkpError naming the
// list and a line that exists; what reads is what printing it back gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/vkp_error.h"
#include "document/frame_list.h"
#include "fuzz_check.h"

using namespace vkp;

namespace {

// A list line or clipboard text printed from values reads back as them.
void CheckPrintedListReadsBack(const FrameListEntry& entry)
{
    FrameRecord frame{};
    frame.cell = entry.change.cell.value_or(-1);
    frame.x = entry.change.x.value_or(std::int32_t{-2147483647 - 1});
    frame.y = entry.change.y.value_or(2147483647);
    const std::vector<FrameListEntry> again = ParseFrameList(FrameListLine(entry.change.frame, frame), "again");
    FUZZ_CHECK(again.size() == 1);
    FUZZ_CHECK(again[0].line == 1);
    FUZZ_CHECK(again[0].change.frame == entry.change.frame);
    FUZZ_CHECK(again[0].change.cell == frame.cell && again[0].change.x == frame.x && again[0].change.y == frame.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<FrameListEntry> entries = ParseFrameList(text, "list.txt");
        int previous = 0;
        for (const FrameListEntry& entry : entries) {
            FUZZ_CHECK(entry.line > previous && entry.line <= fuzz::LineCount(text));
            previous = entry.line;
            CheckPrintedListReadsBack(entry);
        }
    } catch (const VkpError& e) {
        FUZZ_CHECK(std::string(e.what()).find("list.txt") != std::string::npos);
    }

    if (const std::optional<FramePlacement> placement = ParsePlacementText(text)) {
        const std::optional<FramePlacement> again = ParsePlacementText(PlacementText(*placement));
        FUZZ_CHECK(again && *again == *placement);
    }
    return 0;
}
