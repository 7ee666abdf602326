/*
 * Starts vkptool with posix_spawn, waits for it to end and hands back its exit status and what it
 * printed. Both RunTool overloads only fill in a ToolSetting and pass it to Spawn, which does the
 * work. Output travels through two temporary files beside the working folder rather than through
 * pipes, so the child cannot block on a full pipe while the parent waits. Their names come from
 * the working folder's name, so runs at the same time need different working folders.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace vkp::test {
namespace {

std::string Slurp(const std::filesystem::path& p)
{
    // A file that cannot be opened reads as an empty string. That is how out or err stays empty
    // when the caller redirected the stream: its temporary file was then never created.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Owner of the spawn file actions.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

namespace {

ToolResult Spawn(const std::vector<std::string>& args, const std::filesystem::path& work,
                 const std::filesystem::path& stdinFrom, const ToolSetting& setting)
{
    const std::filesystem::path& stdoutTo = setting.stdoutTo;
    // Outside the folder under test, so that listing it sees only what
    // vkptool left there.
    const std::filesystem::path outPath = work.parent_path() / (work.filename().string() + ".stdout");
    const std::filesystem::path errPath = work.parent_path() / (work.filename().string() + ".stderr");

    FileActions actions;
    // The child runs in work: relative paths in args are relative to it.
    posix_spawn_file_actions_addchdir_np(actions.Get(), work.c_str());
    // The child carries out the actions in the order added, so a relative path opened from here on
    // is looked up in work.
    posix_spawn_file_actions_addopen(actions.Get(), 0, stdinFrom.empty() ? "/dev/null" : stdinFrom.c_str(), O_RDONLY, 0);
    if (stdoutTo.empty())
        posix_spawn_file_actions_addopen(actions.Get(), 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
        posix_spawn_file_actions_addopen(actions.Get(), 1, stdoutTo.c_str(), O_WRONLY, 0);
    if (setting.stderrTo.empty())
        posix_spawn_file_actions_addopen(actions.Get(), 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
        posix_spawn_file_actions_addopen(actions.Get(), 2, setting.stderrTo.c_str(), O_WRONLY, 0);

    std::string tool = VKPTOOL_PATH;
    std::vector<std::string> argvStrings = {tool};
    // Inside the script $0 is the tool and "$@" its arguments, so no argument needs shell quoting.
    if (setting.memoryLimitKiB != 0) {
        // The shell sets the limit and then becomes vkptool.
        argvStrings = {"/bin/sh", "-c", "ulimit -v " + std::to_string(setting.memoryLimitKiB) + " && exec \"$0\" \"$@\"",
                       tool};
        tool = "/bin/sh";
    }
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argvStrings, which must not change until the child is started.
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), actions.Get(), nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) throw std::runtime_error("cannot run " + tool + ": " + std::strerror(spawned));

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ToolResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& work,
                   const std::filesystem::path& stdoutTo, const std::filesystem::path& stdinFrom)
{
    return Spawn(args, work, stdinFrom, ToolSetting{stdoutTo, {}, 0});
}

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& work, const ToolSetting& setting)
{
    return Spawn(args, work, {}, setting);
}

}  // namespace vkp::test
