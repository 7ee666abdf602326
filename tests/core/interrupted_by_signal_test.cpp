// SIGINT, SIGTERM and SIGHUP in the middle of a rewrite: the process ends by
// that signal, its temporary file is gone and the file holds its old bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/edit_builders.h"
#include "test_support.h"

namespace vkp {
namespace {

// Sends the process a signal at the first write of a new file: the
// temporary file exists and holds part of the new content.
class SignalAtFirstWriteIo : public IoOps {
public:
    explicit SignalAtFirstWriteIo(int signal) : signal_(signal) {}
    ssize_t Write(int fd, const void* buf, std::size_t len) override { return Interrupt(IoOps::Write(fd, buf, len)); }
    ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len) override
    {
        return Interrupt(IoOps::CopyRange(inFd, inOffset, outFd, len));
    }

private:
    ssize_t Interrupt(ssize_t n)
    {
        ::raise(signal_);
        return n;
    }
    int signal_;
};

TEST(InterruptedBySignal, TheTemporaryFileIsRemovedAndTheProcessEndsByTheSignal)
{
    test::TempDir dir;
    const auto path = dir / "t.vkp";
    test::VkpBuilder b;
    b.AddEmptyCell(0, 4, 0);
    for (int f = 0; f < 50; ++f) b.AddFrame({f, {}, 0, f, f, 0});
    const std::vector<std::uint8_t> before = b.Build();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::WriteFile(path, before);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // As a fresh process would start: the signals at their default action.
            for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            try {
                SignalAtFirstWriteIo io(signal);
                DocumentState doc(io);
                doc.OpenDocument(path);
                RewriteFrames(doc, 3, 0, 99, 99);
            } catch (...) {
            }
            ::_exit(0);  // not reached when the signal ends the process
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"t.vkp"});
        EXPECT_EQ(test::ReadFile(path), before);
    }
}

}  // namespace
}  // namespace vkp
