/*
 * Turns a command line into one call of a command's function. A single table holds each command's
 * arguments, options and summary as text, and that text is both printed as the usage and parsed to
 * check what was typed, so the two cannot drift apart. RunCommandLine looks the name up, has the
 * words sorted into arguments and options, checks the number of arguments and then runs the
 * command, adding the file's name to errors that lack one. The commands read their options back
 * through OptionValue and HasOption.
 */
#include "commands.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "base/vkp_error.h"
#include "arguments.h"
#include "picture_options.h"

namespace vkp::cli {
namespace {

// Counts the separating spaces and adds one, so "FILE INDEX PATH" gives 3 and an empty text 0. The
// names must therefore be separated by exactly one space. "FILE INDEX..." gives 2, which is then
// the least number accepted.
std::size_t ParamCount(std::string_view params)
{
    return params.empty() ? 0 : static_cast<std::size_t>(std::count(params.begin(), params.end(), ' ')) + 1;
}

// The last parameter may be given many times ("INDEX...").
bool LastRepeats(std::string_view params) { return params.ends_with("..."); }

// One option of a command's options text: its name and whether it takes a value.
struct OptionRule {
    std::string name;
    bool takesValue = false;
};

// Reads the rules out of the bracketed usage text: a space inside the brackets means that the
// option takes a value. "[--format png|bmp]" gives --format with a value, "[--dry-run]" gives
// --dry-run without one. The words after the space are not kept, so checking that a value is one
// of png|bmp is left to the command.
std::vector<OptionRule> OptionRules(std::string_view options)
{
    std::vector<OptionRule> rules;
    for (std::size_t open = options.find('['); open != std::string_view::npos; open = options.find('[', open + 1)) {
        // find gives npos when no bracket closes; the smaller of the two then ends the option at
        // the end of the text.
        const std::size_t close = std::min(options.find(']', open), options.size());
        const std::string_view inner = options.substr(open + 1, close - open - 1);
        const std::size_t space = inner.find(' ');
        rules.push_back({std::string(inner.substr(0, space)), space != std::string_view::npos});
    }
    return rules;
}

// The command's arguments with its options moved behind them, each as
// "--name" or "--name=VALUE"; positionalCount receives how many arguments
// come first. After "--" everything is an argument. Throws UsageError for an option the command
// does not take or one that lacks its value.
std::vector<std::string> ArgumentsThenOptions(const Command& command, Args args, std::size_t& positionalCount)
{
    const std::vector<OptionRule> rules = OptionRules(command.options);
    std::vector<std::string> positional;
    std::vector<std::string> options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;  // what follows is arguments, even if it starts with --
            continue;
        }
        // Only two leading dashes make an option. A negative number such as -5 and the single -
        // that stands for standard input are therefore arguments.
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Names must match in full; a shortened name such as --dry is refused.
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == name; });
        if (rule == rules.end())
            throw UsageError(std::string(command.name) + " takes no option " + name);
        if (!rule->takesValue) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            options.push_back(name);
        } else if (equals != std::string::npos) {
            // Already in the form the command expects. An empty value, as in --fps=, passes here
            // and reaches the command as an empty text.
            options.push_back(arg);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            // Takes the next word whatever it looks like, so a value may start with a dash, and
            // even -- is a value here. Moving i on keeps the word from being read again as an
            // argument: "--at 3" becomes "--at=3".
            options.push_back(name + "=" + args[++i]);
        }
    }
    // Counted before the options are appended, because this number is the only thing that tells
    // the two groups apart afterwards: after --, an argument may look just like an option.
    positionalCount = positional.size();
    positional.insert(positional.end(), options.begin(), options.end());
    return positional;
}

}  // namespace

// import-all's own option before those of every command that takes pictures.
constexpr std::string_view kImportAllOptions =
    "[--dry-run] [--by-colour] [--map-colours] [--anchor top-left|centre|bottom-centre|none]";
// The shared picture options are repeated by hand in the text above; this stops the build when
// they change in one place and not in the other.
static_assert(kImportAllOptions.ends_with(kPictureOptions));

// Built once, at the first call, and listed by the usage in this order. The texts are views of
// string constants, so they stay valid as long as the program runs. Changing a params or options
// text changes what the command line accepts, not just what is printed; a command without an
// options text takes none.
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"cells", "FILE", "list the cells", RunCells},
        {"frames", "FILE", "list the frames; with --set-list as set-frames lines", RunFrames, "[--set-list]"},
        {"choreography", "FILE", "list the choreography records", RunChoreography},
        {"grid", "FILE INDEX", "show choreography record INDEX as a grid", RunGrid},
        {"extract", "FILE INDEX PATH", "write cell INDEX as PATH-without-extension_ID.BMP (or .png)", RunExtract,
         "[--format png|bmp]"},
        {"extract-all", "FILE PATH", "write every cell that is not empty, named as for extract", RunExtractAll,
         "[--format png|bmp]"},
        {"import-all", "FILE PATH", "put back the pictures extract-all wrote; print each that changes a cell",
         RunImportAll, kImportAllOptions},
        {"replace", "FILE INDEX PICTURE", "replace the image of cell INDEX by a bitmap or PNG PICTURE", RunReplace,
         kPictureOptions},
        {"trim", "FILE INDEX...", "cut each cell's border of background; move its frames so it stays put", RunTrim,
         "[--background I] [--dry-run]"},
        {"empty", "FILE INDEX", "remove the image of cell INDEX", RunEmpty},
        {"set-frame", "FILE INDEX CELL X Y", "set the cell, X and Y of frame INDEX", RunSetFrame},
        {"set-frames", "FILE LIST", "set frames from LIST's lines INDEX CELL X Y (= keeps a value)", RunSetFrames,
         "[--dry-run]"},
        {"render", "FILE FRAMES OUT", "draw FRAMES at their offsets into a GIF, a PNG sheet or PNGs", RunRender,
         "[--fps N] [--scale K] [--background I] [--columns C] [--sheet]"},
        {"new", "FILE", "write a new FILE with no records (refuses an existing FILE)", RunNew},
        {"add-cell", "FILE PICTURE...", "add each bitmap or PNG PICTURE as a new cell, in order, at N or at the end",
         RunAddCell, "[--at N] [--column-major] [--by-colour] [--map-colours] [--dry-run]"},
        {"delete-cell", "FILE INDEX...", "remove the cells; frames using them refused unless --retarget", RunDeleteCell,
         "[--retarget CELL] [--dry-run]"},
        {"move-cell", "FILE FROM TO", "move cell FROM to position TO; frames follow their cells", RunMoveCell,
         "[--dry-run]"},
        {"add-frame", "FILE CELL X Y", "add a frame (a copy of the one before, or of --like) at N or at the end",
         RunAddFrame, "[--at N] [--like FRAME] [--dry-run]"},
        {"delete-frame", "FILE INDEX...", "remove the frames", RunDeleteFrame, "[--dry-run]"},
        {"move-frame", "FILE FROM TO", "move frame FROM to position TO", RunMoveFrame, "[--dry-run]"},
        {"unpack", "FILE DIR", "write FILE as a new folder DIR: a picture per cell and a manifest", RunUnpack,
         "[--format png|bmp]"},
        {"pack", "DIR FILE", "build a new FILE from the folder DIR (unpack's, edited or not)", RunPack,
         "[--by-colour] [--map-colours]"},
        {"apply", "DIR FILE", "make FILE what the folder DIR describes, in one rewrite", RunApply,
         "[--dry-run] [--by-colour] [--map-colours]"},
        {"check", "FILE", "check the layout of FILE; one line per problem", RunCheck},
        {"dump", "FILE", "print one stable line per record (a textconv for git diff)", RunDump},
        {"diff", "A B", "print what differs between A and B, record by record", RunDiff},
        {"sample", "OUT", "write the demo VKP file to OUT", RunSample},
    };
    return commands;
}

std::string UsageText()
{
    std::string text = "Usage: vkptool COMMAND ARGUMENTS...\n"
                       "       vkptool --help | --version\n"
                       "\n"
                       "Commands (INDEX counts from 0; numbers are decimal, signed 32-bit):\n";
    // The left column of a command's line: name, arguments and options, with no trailing space
    // when there are no options.
    auto left = [](const Command& c) {
        return std::string(c.name) + " " + std::string(c.params) + (c.options.empty() ? "" : " ") +
               std::string(c.options);
    };
    // A command whose arguments and options are very long does not push
    // every summary to the right.
    constexpr std::size_t kLongest = 50;
    // The widest left column among those of at most kLongest characters. The 47 characters of trim
    // count towards it, the 55 of delete-cell do not.
    std::size_t width = 0;
    for (const Command& c : Commands())
        if (left(c).size() <= kLongest) width = std::max(width, left(c).size());
    for (const Command& c : Commands()) {
        std::string line = left(c);
        // Pads short lines to the common width. Taking the larger of the two sizes keeps resize
        // from cutting a line that is longer than the width, whose summary simply starts further
        // right.
        line.resize(std::max(width, line.size()), ' ');
        text += "  " + line + "  " + std::string(c.summary) + "\n";
    }
    text += "\n--format png writes 8-bit indexed PNG files (name_ID.png) in place of bitmaps.\n"
            "PICTURE is an 8-bit bitmap or a PNG, told apart by its first bytes. An indexed\n"
            "picture's palette indices are taken as they stand (a note says when its own\n"
            "palette differs from the built-in one); with --by-colour each index becomes the\n"
            "built-in palette's index of the same colour, and a colour the built-in palette\n"
            "lacks refuses the picture. A truecolour picture is refused unless --map-colours\n"
            "is given: each pixel then takes the nearest colour of the built-in palette, and\n"
            "an indexed picture is taken by colour, the nearest one where it is lacking.\n"
            "--anchor moves the frames that use a cell whose picture changes size so that\n"
            "the sprite's top-left corner, centre or bottom centre stays where it was.\n"
            "trim cuts the border lines made only of the background index (default 0) and\n"
            "moves each frame that uses a trimmed cell by what was cut at its left and top.\n"
            "\nLIST is a text file, or - for standard input: one INDEX CELL X Y line per frame,\n"
            "blank lines and lines starting with # skipped. set-frames --dry-run prints the\n"
            "lines of the frames it would change, as frames would print them afterwards, and\n"
            "writes nothing; frames --set-list prints every frame as a LIST line.\n"
            "\nrender: FRAMES is 12-23 (both included), a comma list of such, or a LIST file\n"
            "(its CELL X Y drawn in place of the frames'). Every frame is drawn on one canvas\n"
            "around one origin; OUT.gif is an animated GIF, OUT.png with --sheet one sheet of\n"
            "C columns and its data OUT.png.json, OUT.png alone OUT_000.png, OUT_001.png...\n"
            "Index I (default 0) is transparent; --fps (default 10) sets the frame delays.\n"
            "\nadd-cell packs each picture in row lines (--column-major: column lines) with\n"
            "its position as id. Cells that move get their new position as id, and frames\n"
            "follow the cells they name; delete-cell --retarget CELL points the frames of\n"
            "removed cells at CELL (its INDEX before the change). add-frame copies every\n"
            "other word of the frame before it (or of --like FRAME). A --dry-run prints\n"
            "\"- LINE\" for each record removed or changed and \"+ LINE\" for each record\n"
            "added or changed, as the lists would show them, and writes nothing.\n"
            "\ndump prints a line per header and record: each cell's words and a hash of its\n"
            "data, each frame's ten words, each choreography record's words and a hash of\n"
            "its payload, and the count and hash of the bytes after the last record.\n"
            "diff compares records by position; x and y of changed pixels count from the\n"
            "top-left pixel. Its exit status is 0 when A and B are the same, 1 when they\n"
            "differ, 2 when one cannot be read.\n"
            "\nunpack writes one indexed PNG (or bitmap) per cell and DIR/manifest.txt: the\n"
            "header, one line per cell, frame and choreography record. Cells a picture\n"
            "cannot give back byte for byte are kept raw. pack gives back the file unpack\n"
            "read, byte for byte; apply changes FILE only where DIR differs from it, and\n"
            "refuses a malformed manifest line naming its number.\n"
            "\nChanges are written to FILE at once; every command that changes FILE refuses\n"
            "a FILE without write permission (a --dry-run only reads it).\n"
            "Options end at --: vkptool cells -- --odd-name.vkp\n"
            "\nExit status: 0 success; 1 runtime error (or problems found by check), FILE\n"
            "unchanged; 2 usage error; 3 FILE was changed, but its report could not be\n"
            "written (standard output or error failed, or the new file could not be read\n"
            "back).\n";
    return text;
}

std::string VersionText() { return std::string("vkptool ") + VKPTOOL_VERSION; }

// Everything that can be wrong with the command line's shape is found before the command runs, so
// such a UsageError leaves the files untouched. A UsageError from the command itself, for instance
// for a malformed number, passes through both handlers below unchanged.
int RunCommandLine(Args commandLine, Console& console)
{
    if (commandLine.empty()) throw UsageError("no command given");
    const std::string& name = commandLine[0];
    // Counts only when it stands alone. With more words after it, --help is looked up as a
    // command, is not found and gets its own message below.
    if (commandLine.size() == 1 && name == "--help") {
        std::string usage = UsageText();
        usage.pop_back();  // Out ends the line
        console.Out(usage);
        return 0;
    }
    if (commandLine.size() == 1 && name == "--version") {
        console.Out(VersionText());
        return 0;
    }
    const auto found = std::find_if(Commands().begin(), Commands().end(),
                                    [&](const Command& c) { return c.name == name; });
    if (found == Commands().end()) {
        if (name == "--help" || name == "--version") throw UsageError(name + " takes no arguments");
        throw UsageError("unknown command '" + name + "'");
    }
    std::size_t given = 0;
    // Args holds views and no strings of its own, so this vector has to live until the command has
    // returned.
    const std::vector<std::string> arranged = ArgumentsThenOptions(*found, commandLine.subspan(1), given);
    const Args args(std::span<const std::string>(arranged).first(given),
                    std::span<const std::string>(arranged).subspan(given));
    // Options are not counted. "trim a.vkp 3 4 --dry-run" gives 3 arguments where at least 2 are
    // wanted and passes; "cells" alone fails with "cells takes 1 argument (FILE), not 0".
    const std::size_t wanted = ParamCount(found->params);
    if (LastRepeats(found->params) ? given < wanted : given != wanted)
        throw UsageError(name + " takes " + (LastRepeats(found->params) ? "at least " : "") + std::to_string(wanted) +
                         " argument" + (wanted == 1 ? "" : "s") + " (" + std::string(found->params) + "), not " +
                         std::to_string(given));
    try {
        return found->run(args, console);
    } catch (const std::bad_alloc&) {
        // Memory can run out before or after a write, so the message says that nothing was changed
        // only if the console has no change on record. The error thrown here already carries its
        // path and does not enter the handler below, which belongs to the same try.
        throw VkpError(args.empty() ? std::filesystem::path() : std::filesystem::path(args[0]),
                       "Not enough memory to run " + name + (args.empty() ? "" : " on " + args[0]) +
                           (console.Changed() ? "" : "; nothing was changed"));
    } catch (const VkpError& e) {
        // An error that has a path is passed on as it is, since it may concern another file than
        // the first argument, such as a picture.
        if (!e.path().empty() || args.empty()) throw;
        // An error about no file in particular is about the command's FILE.
        throw VkpError(args[0], AboutFile(e.sentence(), args[0]), e.offset());
    }
}

// Looks for the name followed directly by an equals sign, so that a longer option that starts with
// the same letters does not match. The search goes on to the end: "--fps 10 --fps 20" gives 20.
// The value is all that follows that sign, further equals signs included. An option given with an
// empty value returns an empty text, which differs from the nullopt of one not given.
std::optional<std::string> OptionValue(Args args, std::string_view name)
{
    std::optional<std::string> value;
    for (const std::string& arg : args.Options())
        if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
            value = arg.substr(name.size() + 1);  // the last one given counts
    return value;
}

// Compares whole words, so it suits options without a value. One that takes a value is stored as
// "--fps=10" and would not be found here under "--fps"; OptionValue is the way to ask for it.
bool HasOption(Args args, std::string_view name)
{
    const std::span<const std::string> options = args.Options();
    return std::find(options.begin(), options.end(), name) != options.end();
}

std::string AboutFile(const std::string& message, const std::string& file) { return file + ": " + message; }

}  // namespace vkp::cli
