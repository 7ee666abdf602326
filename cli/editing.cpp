#include "editing.h"

namespace vkp::cli {

FileForEditing::FileForEditing(const std::string& path, Console& console, OpenMode mode) : console_(console)
{
    watch_.console = &console;
    doc.SetWarningSink([&console](const std::string& warning) { console.Err("warning: " + warning); });
    doc.OpenDocument(path, mode);
    // A closed document here can only be one whose rewrite was put in place
    // and could not be read back.
    doc.AddObserver(watch_);
}

void FileForEditing::Apply(const DocumentEdit& edit)
{
    console_.FlushOut();
    ApplyEdit(doc, edit, {.inverse = false});  // nothing would keep it
}

}  // namespace vkp::cli
