#include "commands.h"

#include <algorithm>

#include "base/vkp_error.h"
#include "arguments.h"

namespace vkp::cli {
namespace {

std::size_t ParamCount(std::string_view params)
{
    return params.empty() ? 0 : static_cast<std::size_t>(std::count(params.begin(), params.end(), ' ')) + 1;
}

}  // namespace

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"cells", "FILE", "list the cells", RunCells},
        {"frames", "FILE", "list the frames", RunFrames},
        {"choreography", "FILE", "list the choreography records", RunChoreography},
        {"grid", "FILE INDEX", "show choreography record INDEX as a grid", RunGrid},
        {"extract", "FILE INDEX PATH", "write cell INDEX as the bitmap PATH-without-extension_ID.BMP", RunExtract},
        {"extract-all", "FILE PATH", "write every cell that is not empty, named as for extract", RunExtractAll},
        {"replace", "FILE INDEX BITMAP", "replace the image of cell INDEX by an 8-bit BITMAP", RunReplace},
        {"empty", "FILE INDEX", "remove the image of cell INDEX", RunEmpty},
        {"set-frame", "FILE INDEX CELL X Y", "set the cell, X and Y of frame INDEX", RunSetFrame},
        {"check", "FILE", "check the layout of FILE; one line per problem", RunCheck},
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
    std::size_t width = 0;
    for (const Command& c : Commands()) width = std::max(width, c.name.size() + 1 + c.params.size());
    for (const Command& c : Commands()) {
        std::string left = std::string(c.name) + " " + std::string(c.params);
        left.resize(width, ' ');
        text += "  " + left + "  " + std::string(c.summary) + "\n";
    }
    text += "\nChanges are written to FILE at once. Exit status: 0 success, 1 runtime error\n"
            "(or problems found by check), 2 usage error.\n";
    return text;
}

std::string VersionText() { return std::string("vkptool ") + VKPTOOL_VERSION; }

int RunCommandLine(Args commandLine, Console& console)
{
    if (commandLine.empty()) throw UsageError("no command given");
    const std::string& name = commandLine[0];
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
    const Args args = commandLine.subspan(1);
    if (args.size() != ParamCount(found->params))
        throw UsageError(name + " takes " + std::to_string(ParamCount(found->params)) + " argument" +
                         (ParamCount(found->params) == 1 ? "" : "s") + " (" + std::string(found->params) +
                         "), not " + std::to_string(args.size()));
    try {
        return found->run(args, console);
    } catch (const VkpError& e) {
        if (!e.path().empty() || args.empty()) throw;
        // An error about no file in particular is about the command's FILE.
        throw VkpError(args[0], AboutFile(e.sentence(), args[0]), e.offset());
    }
}

std::string AboutFile(const std::string& message, const std::string& file) { return file + ": " + message; }

}  // namespace vkp::cli
