/*
 * Converts a whole text to a 32-bit number or throws, with separate messages for overflow and
 * malformed text.
 */
#include "arguments.h"

#include <charconv>
#include <system_error>

namespace vkp::cli {

std::int32_t ParseNumber(std::string_view text, std::string_view what)
{
    std::int32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // from_chars reads past every digit even on overflow, so 2147483648 is out of range but
    // 2147483648x is malformed.
    if (error == std::errc::result_out_of_range && stop == end)
        throw UsageError(std::string(what) + " " + std::string(text) +
                         " lies outside the signed 32-bit range -2147483648 to 2147483647");
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError(std::string(what) + " must be a decimal number, not '" + std::string(text) + "'");
    return value;
}

}  // namespace vkp::cli
