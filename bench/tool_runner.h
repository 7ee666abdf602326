// Runs a program (vkptool) for a benchmark and reports each run's peak
// resident memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vkp::bench {

// A child's peak counts the memory of the process it was started from up to
// its exec, so the program is never started from the benchmark process,
// which holds the fixtures by then: a small helper forked at the very start,
// before anything large is made, starts every run and reports what wait4
// says.
class ToolRunner {
public:
    // Forks the helper. Call first thing in main.
    static void Start() { Instance().Fork(); }
    static ToolRunner& Instance()
    {
        static ToolRunner runner;
        return runner;
    }

    // Runs argv (the program's path first), its output thrown away; returns
    // its peak resident memory in bytes. Throws if it did not exit with 0.
    std::int64_t PeakMemoryOf(const std::vector<std::string>& args)
    {
        std::uint32_t count = static_cast<std::uint32_t>(args.size());
        WriteAll(toHelper_, &count, sizeof count);
        for (const std::string& a : args) {
            const auto length = static_cast<std::uint32_t>(a.size());
            WriteAll(toHelper_, &length, sizeof length);
            WriteAll(toHelper_, a.data(), a.size());
        }
        Reply reply{};
        ReadAll(fromHelper_, &reply, sizeof reply);
        if (reply.status != 0) {
            std::string command;
            for (const std::string& a : args) command += (command.empty() ? "" : " ") + a;
            throw std::runtime_error(command + " failed");
        }
        return reply.maxrss;
    }

private:
    struct Reply {
        std::int64_t maxrss;
        std::int32_t status;  // 0: exited with 0
    };

    static void WriteAll(int fd, const void* p, std::size_t n)
    {
        const auto* b = static_cast<const char*>(p);
        while (n > 0) {
            const ssize_t w = ::write(fd, b, n);
            if (w <= 0) throw std::runtime_error("the helper that starts the runs is gone");
            b += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    static bool ReadAll(int fd, void* p, std::size_t n)
    {
        auto* b = static_cast<char*>(p);
        while (n > 0) {
            const ssize_t r = ::read(fd, b, n);
            if (r <= 0) return false;
            b += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

    void Fork()
    {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            Serve(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toHelper_ = down[1];
        fromHelper_ = up[0];
    }

    // The helper: one run per request until this process closes the pipe.
    static void Serve(int in, int out)
    {
        for (std::uint32_t count = 0; ReadAll(in, &count, sizeof count);) {
            std::vector<std::string> args(count);
            for (std::string& a : args) {
                std::uint32_t length = 0;
                if (!ReadAll(in, &length, sizeof length)) return;
                a.resize(length);
                if (!ReadAll(in, a.data(), length)) return;
            }
            const Reply reply = Run(args);
            WriteAll(out, &reply, sizeof reply);
        }
    }

    static Reply Run(std::vector<std::string>& args)
    {
        if (args.empty()) return {0, -1};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return {0, -1};
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) != pid) return {0, -1};
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return {static_cast<std::int64_t>(usage.ru_maxrss) * 1024, ok ? 0 : 1};  // ru_maxrss is in KiB
    }

    int toHelper_ = -1;
    int fromHelper_ = -1;
};

}  // namespace vkp::bench
