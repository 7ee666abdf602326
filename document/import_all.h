// Import All, the way back from Extract All: the picture exported for each
// cell, where one exists, put back in that cell, all of it one edit.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/document_edit.h"
#include "document/document_state.h"
#include "image/picture_file.h"

namespace vkp {

// A picture that changes its cell.
struct ImportChange {
    int cell = 0;  // position
    std::filesystem::path picture;
    ColourNote note;  // what reading its colours found, as Change Image notes it
};

// A picture that cannot be imported, and why.
struct ImportProblem {
    int cell = 0;  // position
    std::filesystem::path picture;
    std::string message;      // names the picture file
    bool truecolour = false;  // refused only because mapping its colours was not asked for
    bool coloursNotHeld = false;  // refused for colours the built-in palette lacks (PaletteColours::ByColour)
};

struct ImportPlan {
    DocumentEdit edit;                   // every change, for one rewrite
    std::vector<ImportChange> changes;   // in cell order
    std::vector<ImportProblem> problems; // in cell order; with any, nothing may be written
    int pictures = 0;                    // picture files found
    bool cancelled = false;              // the callback asked to stop: the plan is partial
};

// Called after each cell with the cells looked at so far and their count;
// returns false to stop.
using ImportProgress = std::function<bool(int done, int count)>;

// Reads the pictures exported under base (base_NNN.BMP or base_NNN.png, as
// FindExportFile finds them) and works out the edit that puts them back,
// writing nothing. For each cell in file order whose picture file exists:
// a picture holding exactly the cell's pixels leaves the cell as it is,
// byte for byte; any other goes in as Change Image puts it
// (ChangeCellImageEdit: the cell's flags kept, its id set to its position),
// an empty cell included. A picture refused, or one whose id belongs to two
// cells, is a problem; the others are still read, so every problem is known
// at once. Throws FileChangedError when the document's file changed
// meanwhile.
ImportPlan PlanImportAll(const DocumentState& doc, const std::filesystem::path& base,
                         const PictureReadOptions& options = {}, const ImportProgress& onCell = {});

// The export base of a picture that Extract All wrote: its name with the
// extension and the "_NNN" of the cell id cut ("/out/pic_007.BMP" and
// "/out/pic_-012.png" give "/out/pic"). A name without such an id only
// loses its extension, as ExtractBase cuts it.
std::filesystem::path BaseOfExportFile(const std::filesystem::path& picture);

}  // namespace vkp
