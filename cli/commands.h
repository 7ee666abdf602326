// vkptool's commands: their names, arguments and what runs them. Every
// command works through the core library, as the editor does.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

namespace vkp::cli {

// A command's words: its arguments in order (indexing and size() see only
// them), and apart from them the options it was given, each "--name" or
// "--name=VALUE". After "--" every word is an argument, even one spelled
// like an option, so the two are kept apart rather than told by their look.
class Args : public std::span<const std::string> {
public:
    Args(std::span<const std::string> arguments, std::span<const std::string> options = {})
        : std::span<const std::string>(arguments), options_(options)
    {
    }
    Args(const std::vector<std::string>& arguments) : Args(std::span<const std::string>(arguments)) {}

    std::span<const std::string> Options() const { return options_; }

private:
    std::span<const std::string> options_;
};

// The exit status of a command that changed its FILE but whose report could
// not be written (standard output or error failed afterwards, or the new
// file could not be read back): not 1, which says that nothing changed.
inline constexpr int kChangedButUnreported = 3;

// Runs one command with its arguments (the command name not included).
// Returns the exit status; throws VkpError (or another std::exception) for
// a runtime error and UsageError for a malformed number.
using CommandFn = int (*)(Args args, Console& console);

struct Command {
    std::string_view name;
    std::string_view params;   // e.g. "FILE INDEX PATH"; a last one ending in
                               // "..." may be given once or more
    std::string_view summary;
    CommandFn run;
    // The options the command takes, as the usage shows them: each
    // "[--name]" or "[--name VALUE]", e.g. "[--format png|bmp]". Options may
    // stand anywhere after the command; the command receives its arguments,
    // and apart from them each option given as "--name" or "--name=VALUE".
    std::string_view options = {};
};

// The value of option name ("--format") among a command's options, if given.
std::optional<std::string> OptionValue(Args args, std::string_view name);
// Whether option name ("--map-colours") is among a command's options.
bool HasOption(Args args, std::string_view name);

const std::vector<Command>& Commands();

// The usage text, ending with a newline.
std::string UsageText();
// "vkptool 0.3"
std::string VersionText();

// Runs the command line (argv without the program name). Throws UsageError
// for an unknown command or a wrong number of arguments.
int RunCommandLine(Args commandLine, Console& console);

// The commands.
int RunCells(Args args, Console& console);
int RunFrames(Args args, Console& console);
int RunChoreography(Args args, Console& console);
int RunGrid(Args args, Console& console);
int RunExtract(Args args, Console& console);
int RunExtractAll(Args args, Console& console);
int RunImportAll(Args args, Console& console);
int RunReplace(Args args, Console& console);
int RunTrim(Args args, Console& console);
int RunEmpty(Args args, Console& console);
int RunSetFrame(Args args, Console& console);
int RunSetFrames(Args args, Console& console);
int RunRender(Args args, Console& console);
int RunCheck(Args args, Console& console);
int RunSample(Args args, Console& console);
int RunNew(Args args, Console& console);
int RunAddCell(Args args, Console& console);
int RunDeleteCell(Args args, Console& console);
int RunMoveCell(Args args, Console& console);
int RunAddFrame(Args args, Console& console);
int RunDeleteFrame(Args args, Console& console);
int RunMoveFrame(Args args, Console& console);
int RunDump(Args args, Console& console);
int RunDiff(Args args, Console& console);
int RunUnpack(Args args, Console& console);
int RunPack(Args args, Console& console);
int RunApply(Args args, Console& console);

// A message about a file that does not name it yet, as the tool prints
// it: "FILE: message". Whether it names one is known from VkpError::path(),
// never from the text.
std::string AboutFile(const std::string& message, const std::string& file);

}  // namespace vkp::cli
