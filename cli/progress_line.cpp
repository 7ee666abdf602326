#include "progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace vkp::cli {
namespace {

// text after a carriage return, so that it is written over the line. Not
// "\r" + text: GCC 12 at -O3 warns of overlapping copies inside that
// operator+ (-Wrestrict) where there are none.
std::string Overwriting(const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 2);
    line += '\r';
    line += text;
    return line;
}

}  // namespace

ProgressLine::ProgressLine(std::string what, bool shown, Writer write, Clock::duration delay)
    : what_(std::move(what)), shown_(shown), write_(std::move(write)), delay_(delay)
{
}

bool ProgressLine::StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ProgressLine::WriteToStandardError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void ProgressLine::Update(int done, int count)
{
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < delay_ || (width_ > 0 && done < count && now - last_ < kInterval)) return;
    last_ = now;
    const int percent = count > 0 ? static_cast<int>(100LL * done / count) : 100;
    std::string text = "vkptool: " + what_ + ": " + std::to_string(done) + " of " + std::to_string(count) +
                       " cells (" + std::to_string(percent) + "%)";
    const std::size_t width = text.size();
    if (width < width_) text.append(width_ - width, ' ');  // over what a longer line left
    write_(Overwriting(text));
    width_ = width;
}

void ProgressLine::Clear()
{
    if (width_ == 0) return;
    write_(Overwriting(std::string(width_, ' ')) + '\r');
    width_ = 0;
}

}  // namespace vkp::cli
