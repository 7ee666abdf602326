/*
 * Moves frames to make up for pictures that change size, inside the edit that carries those
 * pictures. AnchorFrames joins the two halves: AnchorShifts compares the cell sizes in edit with
 * the document's, and MoveFramesOfCells applies the resulting shifts to the frames. The new
 * pictures must therefore be in edit first. Moves build on frame records already in edit, so a
 * second run on the same edit moves the frames again.
 */
#include "document/frame_follow.h"

#include "base/saturating.h"

namespace vkp {
namespace {

// Division by 2 rounded toward minus infinity.
std::int64_t FloorHalf(std::int64_t d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); }

}  // namespace

int MoveFramesOfCells(const DocumentState& doc, std::span<const CellShift> shifts, DocumentEdit& edit)
{
    if (shifts.empty()) return 0;
    const int cellCount = doc.index.CellCount();
    // Indexed by cell, so one pass over the frames finds each shift without searching the list.
    std::vector<std::optional<CellShift>> shiftOf(static_cast<std::size_t>(cellCount));
    for (const CellShift& s : shifts) {
        doc.RequireCell(s.cell);
        shiftOf[static_cast<std::size_t>(s.cell)] = s;
    }
    int moved = 0;
    const int frameCount = static_cast<int>(doc.index.frames.size());
    for (int f = 0; f < frameCount; ++f) {
        const FrameRecord& old = doc.index.frames[static_cast<std::size_t>(f)];
        const auto found = edit.frames.find(f);
        // A record pending in edit wins, so a frame just given another cell follows that new
        // cell's shift.
        FrameRecord frame = found != edit.frames.end() ? found->second : old;
        if (frame.cell < 0 || frame.cell >= cellCount) continue;
        const std::optional<CellShift>& shift = shiftOf[static_cast<std::size_t>(frame.cell)];
        if (!shift || (shift->dx == 0 && shift->dy == 0)) continue;
        frame.x = SaturatingAdd(frame.x, shift->dx);
        frame.y = SaturatingAdd(frame.y, shift->dy);
        // The move can cancel a pending change: document x 10, pending x 12 and dx -2 give 10, so
        // the entry goes and is not counted.
        if (frame == old) {
            edit.frames.erase(f);
            continue;
        }
        edit.frames.insert_or_assign(f, frame);
        ++moved;
    }
    return moved;
}

std::optional<Anchor> ParseAnchor(std::string_view text)
{
    if (text == "none") return Anchor::None;
    if (text == "top-left") return Anchor::TopLeft;
    if (text == "centre" || text == "center") return Anchor::Centre;
    if (text == "bottom-centre" || text == "bottom-center") return Anchor::BottomCentre;
    return std::nullopt;
}

std::string_view AnchorName(Anchor anchor)
{
    switch (anchor) {
    case Anchor::TopLeft: return "top-left";
    case Anchor::Centre: return "centre";
    case Anchor::BottomCentre: return "bottom-centre";
    case Anchor::None: break;
    }
    return "none";
}

CellShift AnchorShift(Anchor anchor, int cell, std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2)
{
    // Widened first, as the difference of two 32-bit values may not fit in 32 bits.
    const std::int64_t dw = std::int64_t{w1} - w2;
    const std::int64_t dh = std::int64_t{h1} - h2;
    switch (anchor) {
    case Anchor::Centre: return {cell, ClampToInt32(FloorHalf(dw)), ClampToInt32(FloorHalf(dh))};
    // From 10 x 20 to 7 x 14 the move is (1, 6): a frame at y = -20 goes to -14 and its bottom
    // edge stays at 0.
    case Anchor::BottomCentre: return {cell, ClampToInt32(FloorHalf(dw)), ClampToInt32(dh)};
    case Anchor::None:
    case Anchor::TopLeft: break;
    }
    return {cell, 0, 0};
}

std::vector<CellShift> AnchorShifts(const DocumentState& doc, Anchor anchor, const DocumentEdit& edit)
{
    std::vector<CellShift> shifts;
    if (anchor == Anchor::None || anchor == Anchor::TopLeft) return shifts;
    for (const auto& [i, content] : edit.cells) {
        doc.RequireCell(i);
        const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
        if (IsEmptyCell(old) || IsEmptyCell(content.header)) continue;
        const CellShift shift = AnchorShift(anchor, i, old.width, old.height, content.header.width, content.header.height);
        if (shift.dx != 0 || shift.dy != 0) shifts.push_back(shift);
    }
    return shifts;
}

int AnchorFrames(const DocumentState& doc, Anchor anchor, DocumentEdit& edit)
{
    // The shifts are complete before edit is changed.
    return MoveFramesOfCells(doc, AnchorShifts(doc, anchor, edit), edit);
}

std::string FramesMovedNote(int frames, Anchor anchor)
{
    if (frames == 0) return {};
    // The hyphenated name is the option's spelling; the sentence needs a space.
    const std::string point = anchor == Anchor::BottomCentre ? "bottom centre" : std::string(AnchorName(anchor));
    return std::to_string(frames) + (frames == 1 ? " frame was" : " frames were") +
           " moved to keep the sprite's " + point + " where it was.";
}

}  // namespace vkp
