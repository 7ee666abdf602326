/*
 * Gathers a command's standard output in memory and writes it only when FlushOut is called, while
 * text for standard error goes out at once. A failed write to standard output throws; one to
 * standard error only sets a flag that main reads at the end.
 */
#include "console.h"

#include <algorithm>
#include <cstdio>

#include "base/vkp_error.h"

namespace vkp::cli {

namespace {
constexpr std::size_t kBlock = std::size_t(64) << 10;
}

void Console::Out(std::string_view line)
{
    // The newline needs a byte too, hence >=: at capacity 65536 with 65530 held, 5 characters
    // still fit and 6 open a new block.
    if (pending_.empty() || pending_.back().size() + line.size() >= pending_.back().capacity()) {
        pending_.emplace_back();
        pending_.back().reserve(std::max(kBlock, line.size() + 1));
    }
    pending_.back().append(line);
    pending_.back().push_back('\n');
}

void Console::FlushOut()
{
    bool written = true;
    for (const std::string& block : pending_)
        written = written && std::fwrite(block.data(), 1, block.size(), stdout) == block.size();
    // Cleared before the throw, so a later flush cannot write the same lines twice.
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
