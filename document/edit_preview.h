// What an edit would change in the lists, without writing it: the lines a
// dry run prints.
#pragma once

#include <string>
#include <vector>

#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

// The list lines edit would change, section by section (cells, frames,
// choreography): "- LINE" for each record removed or changed, as listed
// now, then "+ LINE" for each record inserted or changed, as listed after
// the edit. Empty when the edit changes no record. Refuses (VkpError) what
// ApplyEdit would refuse before writing, but writes nothing, so it works
// on a read-only document too.
std::vector<std::string> ChangedLines(const DocumentState& doc, const DocumentEdit& edit);

}  // namespace vkp
