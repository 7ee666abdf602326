#include "console.h"

#include <cstdio>

#include "base/vkp_error.h"

namespace vkp::cli {

void Console::Out(std::string_view line)
{
    pending_.append(line);
    pending_.push_back('\n');
}

void Console::FlushOut()
{
    const bool written = std::fwrite(pending_.data(), 1, pending_.size(), stdout) == pending_.size();
    pending_.clear();
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
        throw VkpError("Cannot write to standard output");
}

void Console::Err(std::string_view message)
{
    std::string line = "vkptool: ";
    line.append(message);
    line.push_back('\n');
    ErrText(line);
}

void Console::ErrText(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
    if (!written || std::fflush(stderr) != 0) errFailed_ = true;
}

}  // namespace vkp::cli
