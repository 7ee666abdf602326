// How the commands that edit a file open it.
#pragma once

#include <string>

#include "console.h"
#include "document/document_state.h"

namespace vkp::cli {

// Opens path in doc (read-write unless a dry run asks for read-only); what
// an edit could not keep of the file (its owner, its other hard links) is
// said on standard error as "warning: ...".
void OpenForEditing(DocumentState& doc, const std::string& path, Console& console,
                    OpenMode mode = OpenMode::ReadWrite);

}  // namespace vkp::cli
