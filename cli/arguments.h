// The command line as vkptool reads it: strict decimal numbers, and the
// usage error that a malformed command line raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vkp::cli {

// A command line that does not fit any command; vkptool shows the usage
// and exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads text as a signed 32-bit decimal number: an optional minus sign and
// digits, nothing else (no spaces, no plus sign, no trailing characters).
// Throws UsageError naming what (e.g. "INDEX") for anything else or a
// number outside -2147483648 to 2147483647.
std::int32_t ParseNumber(std::string_view text, std::string_view what);

}  // namespace vkp::cli
