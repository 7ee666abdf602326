// The program's title: the main window's caption before a file is opened,
// the start of it afterwards, and the caption of the error boxes.
#pragma once

namespace vkp {

inline constexpr char kAppTitle[] = "VKP Editor 0.3";

}  // namespace vkp
