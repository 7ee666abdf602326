#include "progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vkp::cli {
namespace {

TEST(ProgressLine, OneLineWrittenOverInPlaceOnlyOnATerminal)
{
    std::vector<std::string> written;
    const auto record = [&written](const std::string& text) { written.push_back(text); };
    {
        ProgressLine notTerminal("import-all a.vkp", false, record, std::chrono::milliseconds(0));
        notTerminal.Update(5, 10);
    }
    EXPECT_TRUE(written.empty());

    {
        ProgressLine slow("import-all a.vkp", true, record, std::chrono::hours(1));
        slow.Update(5, 10);  // a run shorter than the delay shows nothing
    }
    EXPECT_TRUE(written.empty());

    {
        ProgressLine line("import-all a.vkp", true, record, std::chrono::milliseconds(0));
        line.Update(10, 100);
        line.Update(11, 100);  // within the interval: not written
        line.Update(100, 100);  // the last cell always is
        line.Clear();
        line.Update(1, 9);  // a shorter line than the one before a clear
    }  // the end takes the line away
    const std::string first = "vkptool: import-all a.vkp: 10 of 100 cells (10%)";
    const std::string last = "vkptool: import-all a.vkp: 100 of 100 cells (100%)";
    const std::string after = "vkptool: import-all a.vkp: 1 of 9 cells (11%)";
    EXPECT_EQ(written, (std::vector<std::string>{"\r" + first, "\r" + last, "\r" + std::string(last.size(), ' ') + "\r",
                                                 "\r" + after, "\r" + std::string(after.size(), ' ') + "\r"}));
}

}  // namespace
}  // namespace vkp::cli
