// vkptool dump and diff end to end: their output and exit statuses, and
// dump as git's textconv in a real repository.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "document/archive_index.h"
#include "document/record_dump.h"
#include "examples/demo_archive.h"
#include "core/test_support.h"
#include "run_tool.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the built vkptool as a child process on files in a temporary folder and checks its exit
// status and both output streams. The fixture lays down an intact demo archive and one cut off
// after 300 bytes, and the tests add changed copies beside them. Expected numbers and lines are
// computed from the parsed demo archive, not written out. The last test goes through sh and git
// instead, so that git itself calls the tool.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before the first Put, which writes into it, and before Run,
        // which starts the tool there.
        fs::create_directory(work);
        demo = BuildDemoArchive();
        Put("a.vkp", demo);
        Put("cut.vkp", Bytes(demo.begin(), demo.begin() + 300));
    }

    void Put(const std::string& name, const Bytes& bytes) { test::WriteFile(work / name, bytes); }
    test::ToolResult Run(const std::vector<std::string>& args) const { return test::RunTool(args, work); }

    // Declared before work, whose initialiser uses it.
    test::TempDir dir;
    fs::path work = dir / "work";
    Bytes demo;
};

TEST_F(CompareTest, DumpPrintsALinePerRecordOrRefusesADamagedFile)
{
    const ArchiveIndex index = ParseIndex(demo);
    const test::ToolResult r = Run({"dump", "a.vkp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // The header, three section headers, the records and the bytes after them.
    EXPECT_EQ(lines.size(), 5u + index.cells.size() + index.frames.size() + index.choreography.size());
    EXPECT_EQ(Run({"dump", "a.vkp"}).out, r.out);  // stable

    const test::ToolResult cut = Run({"dump", "cut.vkp"});
    EXPECT_EQ(cut.status, 1);
    // A refused file prints no lines at all, so the start of a dump can't be taken for a whole
    // one.
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find("cut.vkp: The file is damaged: "), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("(at byte offset "), std::string::npos) << cut.err;
}

TEST_F(CompareTest, DiffExitsWith0WhenTheSame1WhenDifferent2WhenItCannotCompare)
{
    Bytes moved = demo;
    const ArchiveIndex index = ParseIndex(demo);
    // Adding 1 to the parsed x makes the value differ whatever the demo holds, and touches this
    // one field of one record, hence the single line that diff must print.
    StoreI32(&moved[index.FrameOffset(3) + 28], index.frames[3].x + 1);
    Put("b.vkp", moved);
    Put("copy.vkp", demo);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // a part of standard error
    } cases[] = {
        {{"diff", "a.vkp", "copy.vkp"}, 0, "", ""},
        {{"diff", "a.vkp", "b.vkp"}, 1, "frame 3: ", ""},
        {{"diff", "a.vkp", "missing.vkp"}, 2, "", "missing.vkp"},
        {{"diff", "cut.vkp", "a.vkp"}, 2, "", "cut.vkp: The file is damaged: "},
        {{"diff", "a.vkp"}, 2, "", "diff takes 2 arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Compares only the start of the output. With an empty expectation this holds for any
        // output, so the line count below is what demands silence.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(Lines(r.out).size(), c.out.empty() ? 0u : 1u) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // An empty c.err is found in any text, so the check above proves nothing for those cases;
        // this one requires standard error to be empty exactly when no message is expected.
        EXPECT_EQ(r.err.empty(), c.err.empty()) << r.err;
    }
}

struct Shell {
    // Stays -1 if the shell can't be started, and is -1 too if it ends by a signal, so neither
    // passes for success.
    int status = -1;
    std::string out;
};

// Runs a command line with sh in folder, standard error with the output.
Shell RunShell(const std::string& command, const fs::path& folder)
{
    Shell result;
    // The braces put the redirection on the whole command line, not just its last command, and &&
    // keeps it from running elsewhere if cd fails.
    const std::string line = "cd '" + folder.string() + "' && { " + command + "; } 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Reads to the end of the output before pclose, so the command can't block on a full pipe or
    // lose its reader.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What the README tells: with *.vkp diff=vkp in .gitattributes and
// vkptool dump as the textconv, git diff shows one changed line for one
// moved frame.
TEST_F(CompareTest, AsGitsTextconvAMovedFrameIsOneChangedLine)
{
    // The user's and the system's git settings stay out of it.
    const std::string git = "GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git";
    if (RunShell(git + " --version", work).status != 0) GTEST_SKIP() << "git is not installed";
    const fs::path repo = work / "repo";
    fs::create_directory(repo);
    test::WriteFile(repo / "sprites.vkp", demo);
    std::ofstream(repo / ".gitattributes") << "*.vkp diff=vkp\n";
    // The order matters: identity and textconv are set before the first commit, and set-frame
    // rewrites the committed file so that the second commit holds just the move.
    const std::vector<std::string> setup = {
        git + " init -q",
        git + " config user.name Tester",
        git + " config user.email tester@example.invalid",
        git + " config diff.vkp.textconv \"'" VKPTOOL_PATH "' dump\"",
        git + " add .gitattributes sprites.vkp",
        git + " commit -q -m first",
        "'" VKPTOOL_PATH "' set-frame sprites.vkp 4 1 -9 -12",
        git + " commit -q -a -m 'frame 4 moved'",
    };
    for (const std::string& command : setup) {
        const Shell s = RunShell(command, repo);
        ASSERT_EQ(s.status, 0) << command << "\n" << s.out;
    }
    // Without --exit-code git diff returns 0 even when it finds differences, so another status
    // means that git or the textconv failed.
    const Shell diff = RunShell(git + " diff HEAD~1 HEAD", repo);
    ASSERT_EQ(diff.status, 0) << diff.out;
    std::vector<std::string> changed;
    for (const std::string& line : Lines(diff.out))
        if ((line.starts_with("-") && !line.starts_with("---")) || (line.starts_with("+") && !line.starts_with("+++")))
            changed.push_back(line);
    const ArchiveIndex index = ParseIndex(demo);
    // Still the old record when the removed line is checked. Only cell, x and y are then replaced,
    // so the added line must keep every other field.
    FrameRecord moved = index.frames[4];
    ASSERT_EQ(changed.size(), 2u) << diff.out;
    EXPECT_EQ(changed[0], "-frame 4 " + FrameWords(moved));
    moved.cell = 1;
    moved.x = -9;
    moved.y = -12;
    EXPECT_EQ(changed[1], "+frame 4 " + FrameWords(moved));
}

}  // namespace
}  // namespace vkp
