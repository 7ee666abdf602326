/*
 * Opens a document with its warnings sent to the console, which must outlive the document's use of
 * them; the sink is set first so that the open itself can warn.
 */
#include "open_for_editing.h"

namespace vkp::cli {

void OpenForEditing(DocumentState& doc, const std::string& path, Console& console, OpenMode mode)
{
    doc.SetWarningSink([&console](const std::string& warning) { console.Err("warning: " + warning); });
    doc.OpenDocument(path, mode);
}

}  // namespace vkp::cli
