// The two questions the editor asks when a picture goes into a cell, and
// what each answer does, without the windows: whether to take an indexed
// picture's indices by colour ("Keep indices / Map by colour / Cancel"),
// and which point of the sprite stays in place when the picture is of
// another size. The windows only show the question and pass the answer on.
#pragma once

#include <optional>
#include <string>

#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/frame_follow.h"
#include "document/import_all.h"
#include "image/picture_file.h"

namespace vkp {

enum class KeepOrMap { KeepIndices, MapByColour, Cancel };

// Whether the editor asks about a picture read with its indices kept: its
// own palette differs from the built-in one at an index its pixels use,
// and the built-in palette holds every colour they use.
bool AsksKeepOrMap(const ColourNote& note);

// The pictures of an Import All that the question is about (asked once
// for all of them).
int PicturesToAskAbout(const ImportPlan& plan);

// The question for a single picture (named) or for count pictures of an
// Import All (picture empty).
std::string KeepOrMapQuestion(const std::string& picture, int count = 1);

// How the pictures are read again after the answer: nothing for Cancel
// (the command ends, nothing written). Map by colour takes by colour the
// pictures whose colours the built-in palette holds, and keeps the
// indices of any other as they stand.
std::optional<PaletteColours> ColoursAfter(KeepOrMap answer);

// Whether the editor asks which point of the sprite stays in place: edit
// gives a cell that held a picture one of another size, and a frame uses
// that cell.
bool AsksAnchor(const DocumentState& doc, const DocumentEdit& edit);

// "The picture is 4 x 6 pixels larger: ..." for the first cell of edit
// whose picture changes size, or "N pictures are of another size: ..."
// when there are more.
std::string AnchorQuestion(const DocumentState& doc, const DocumentEdit& edit);

// The anchor of a command: the one remembered (until the editor closes)
// if any, else ask()'s answer, which is then remembered; nothing when the
// question was cancelled. Asks only when AsksAnchor; otherwise None.
template <typename Ask>
std::optional<Anchor> AnchorFor(const DocumentState& doc, const DocumentEdit& edit, std::optional<Anchor>& remembered,
                                Ask ask)
{
    if (!AsksAnchor(doc, edit)) return Anchor::None;
    if (remembered) return remembered;
    const std::optional<Anchor> answer = ask(AnchorQuestion(doc, edit));
    if (answer) remembered = answer;
    return answer;
}

}  // namespace vkp
