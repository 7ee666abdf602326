// Runs the vkptool binary as a child process and captures what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vkp::test {

struct ToolResult {
    int status = -1;   // exit status; -1 when it did not exit normally
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs vkptool with args in the folder work (which must exist), with
// standard input empty, or read from the file stdinFrom when given. Its output is caught in files under work, which
// are removed again. With stdoutTo, standard output goes to that file
// instead (a device such as /dev/full included) and out stays empty.
ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& work,
                   const std::filesystem::path& stdoutTo = {}, const std::filesystem::path& stdinFrom = {});

// The same with more of the child's surroundings chosen.
struct ToolSetting {
    std::filesystem::path stdoutTo;    // as for RunTool
    std::filesystem::path stderrTo;    // likewise for standard error (err then stays empty)
    long memoryLimitKiB = 0;           // the child's address space (ulimit -v), when not 0
};
ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& work, const ToolSetting& setting);

}  // namespace vkp::test
