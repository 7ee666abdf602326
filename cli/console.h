// Where vkptool's output goes. Standard output is held back until the
// command has succeeded, so a command that fails prints nothing there;
// messages go to standard error at once, each as one "vkptool: " line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vkp::cli {

class Console {
public:
    // Adds a line for standard output.
    void Out(std::string_view line);
    // Writes the lines held so far. Throws VkpError when standard output
    // cannot be written.
    void FlushOut();
    // Forgets the lines held so far.
    void DiscardOut() { pending_.clear(); }

    // Writes "vkptool: " and the message as one line to standard error.
    void Err(std::string_view message);
    // Writes text to standard error as it stands.
    void ErrText(std::string_view text);

    // The command has changed its FILE: from now on a failure must not be
    // reported as one that changed nothing.
    void MarkChanged() { changed_ = true; }
    bool Changed() const { return changed_; }
    // Whether anything meant for standard error could not be written.
    bool ErrFailed() const { return errFailed_; }

private:
    // Held in blocks of some 64 KiB, so that a long output (a dump of a
    // large file) is never copied again as it grows.
    std::vector<std::string> pending_;
    bool changed_ = false;
    bool errFailed_ = false;
};

}  // namespace vkp::cli
