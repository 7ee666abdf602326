// Where the core reports something the user should know although the
// command succeeded (vkptool: standard error; the editor: its status line).
#pragma once

#include <functional>
#include <string>

namespace vkp {

using WarningSink = std::function<void(const std::string& warning)>;

}  // namespace vkp
