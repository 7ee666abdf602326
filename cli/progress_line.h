// How far a long run has got, as one line on standard error that is
// written over in place ("\r"), for a person watching a terminal. Nothing
// is written when standard error is not a terminal, nor for a run short
// enough not to need it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace vkp::cli {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds kDelay{500};
    static constexpr std::chrono::milliseconds kInterval{100};

    // what: e.g. "import-all demo.vkp". shown: whether standard error is a
    // terminal. write: where the text goes (standard error, flushed).
    // delay: how long a run goes before the line shows.
    explicit ProgressLine(std::string what, bool shown = StandardErrorIsTerminal(),
                          Writer write = WriteToStandardError, Clock::duration delay = kDelay);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // done of count cells: the line shows it once the run has taken the
    // delay, then at most every kInterval, and always at the last cell.
    void Update(int done, int count);
    // Takes the line away (before other output, and at the end).
    void Clear();

    static bool StandardErrorIsTerminal();
    static void WriteToStandardError(const std::string& text);

private:
    std::string what_;
    bool shown_;
    Writer write_;
    Clock::duration delay_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
    std::size_t width_ = 0;  // characters on the line now; 0: no line
};

}  // namespace vkp::cli
