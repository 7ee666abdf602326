/*
 * Lists what an edit would alter by running its planning step alone. PlanEdit checks and compares,
 * FollowEdit brings a copy of the index up to date, and SectionLines takes the old lines from the
 * real index and the new ones from the copy.
 */
#include "document/edit_preview.h"

#include "document/edit_plan.h"
#include "document/index_follow.h"
#include "document/list_lines.h"

namespace vkp {
namespace {

template <class Record, class Changed>
void SectionLines(const ArchiveIndex& before, const ArchiveIndex& after, ListKind list,
                  const SectionPlan<Record>& section, const Changed& changed, std::vector<std::string>& out)
{
    std::vector<std::pair<int, std::string>> gone, come;
    for (const int r : section.removed) gone.emplace_back(r, ListLine(before, list, r));
    for (const auto& c : changed) gone.emplace_back(c.before, ListLine(before, list, c.before));
    for (const auto& i : section.inserted) come.emplace_back(i.at, ListLine(after, list, i.at));
    for (const auto& c : changed) come.emplace_back(c.after, ListLine(after, list, c.after));
    // Changed records were added behind the removed or inserted ones, so each list is put back
    // into order of position: old positions for gone, new ones for come.
    std::stable_sort(gone.begin(), gone.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(come.begin(), come.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, line] : gone) out.push_back("- " + line);
    for (const auto& [at, line] : come) out.push_back("+ " + line);
}

}  // namespace

std::vector<std::string> ChangedLines(const DocumentState& doc, const DocumentEdit& edit)
{
    doc.RequireOpen();
    const EditPlan plan = PlanEdit(doc, edit, false, nullptr);
    std::vector<std::string> lines;
    if (plan.Empty()) return lines;
    // FollowEdit works on a copy because the old lines are still read from doc.index.
    ArchiveIndex after = doc.index;
    FollowEdit(after, plan);
    SectionLines(doc.index, after, ListKind::Cells, plan.cells, plan.changedCells, lines);
    SectionLines(doc.index, after, ListKind::Frames, plan.frames, plan.changedFrames, lines);
    SectionLines(doc.index, after, ListKind::Choreography, plan.choreography, plan.changedChoreography, lines);
    return lines;
}

}  // namespace vkp
