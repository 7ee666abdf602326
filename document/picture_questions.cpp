/*
 * Decides from an import plan or an edit whether a question is needed, words that question, and
 * turns the keep-or-map answer into a way of reading the pictures. The functions keep no state and
 * work from their arguments alone. Both anchor functions take the cells that changed size from
 * AnchorShifts; AnchorFor in the header calls AsksAnchor first and AnchorQuestion only when that
 * gave true.
 */
#include "document/picture_questions.h"

#include <algorithm>

namespace vkp {

bool AsksKeepOrMap(const ColourNote& note) { return note.foreignIndices > 0 && note.coloursHeld && !note.byColour; }

int PicturesToAskAbout(const ImportPlan& plan)
{
    return static_cast<int>(std::count_if(plan.changes.begin(), plan.changes.end(),
                                          [](const ImportChange& c) { return AsksKeepOrMap(c.note); }));
}

std::string KeepOrMapQuestion(const std::string& picture, int count)
{
    const std::string subject =
        !picture.empty() ? picture + " has a palette" : std::to_string(count) + (count == 1 ? " picture has" : " pictures have") + " palettes";
    return subject +
           " unlike the built-in one, but every colour used is in the built-in palette (a paint program may "
           "have reordered it).\n\nKeep the indices as they stand, or map each to the built-in palette's index "
           "of the same colour?";
}

std::optional<PaletteColours> ColoursAfter(KeepOrMap answer)
{
    switch (answer) {
    case KeepOrMap::KeepIndices: return PaletteColours::KeepIndices;
    case KeepOrMap::MapByColour: return PaletteColours::ByColourWhereHeld;
    case KeepOrMap::Cancel: break;
    }
    return std::nullopt;
}

bool AsksAnchor(const DocumentState& doc, const DocumentEdit& edit)
{
    // A shift of any anchor but top-left shows the size changed.
    const std::vector<CellShift> shifts = AnchorShifts(doc, Anchor::BottomCentre, edit);
    if (shifts.empty()) return false;
    // A resized cell that no frame shows needs no question: no frame would have to move.
    for (const FrameRecord& frame : doc.index.frames)
        for (const CellShift& s : shifts)
            if (frame.cell == s.cell) return true;
    return false;
}

std::string AnchorQuestion(const DocumentState& doc, const DocumentEdit& edit)
{
    // Call only when there are shifts: an empty list would take the plural branch and speak of 0
    // pictures.
    const std::vector<CellShift> shifts = AnchorShifts(doc, Anchor::BottomCentre, edit);
    std::string subject;
    if (shifts.size() == 1) {
        const int i = shifts.front().cell;
        const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
        const CellHeader& now = edit.cells.at(i).header;
        // Widened before subtracting, so neither the difference nor its negation below overflows
        // 32 bits.
        const std::int64_t dw = std::int64_t{now.width} - old.width;
        const std::int64_t dh = std::int64_t{now.height} - old.height;
        // A 20 x 30 cell given a 24 x 36 picture reads "4 x 6 pixels larger". Given 24 x 28, dw is
        // 4 and dh is -2, so both sizes are named instead.
        if (dw >= 0 && dh >= 0)
            subject = "The picture is " + std::to_string(dw) + " x " + std::to_string(dh) + " pixels larger";
        else if (dw <= 0 && dh <= 0)
            subject = "The picture is " + std::to_string(-dw) + " x " + std::to_string(-dh) + " pixels smaller";
        else
            subject = "The picture is " + std::to_string(now.width) + " x " + std::to_string(now.height) +
                      " pixels where the cell was " + std::to_string(old.width) + " x " + std::to_string(old.height);
    } else {
        subject = std::to_string(shifts.size()) + " pictures are of another size than their cells";
    }
    return subject +
           ": keep the sprite's bottom centre where it was, its top-left corner, its centre, or don't move the "
           "frames?";
}

}  // namespace vkp
