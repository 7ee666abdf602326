// The demo VKP file that comes with the project (examples/demo.vkp, and
// `vkptool sample`): cells packed from the demo pictures, in both
// orientations and with one empty cell, frames that place them, a few
// choreography records, non-zero preserved bytes and a few bytes after
// the last record.
#pragma once

#include <cstdint>
#include <vector>

namespace vkp {

// The whole file. The same bytes on every call.
std::vector<std::uint8_t> BuildDemoArchive();

}  // namespace vkp
