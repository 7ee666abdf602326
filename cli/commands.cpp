#include "commands.h"

#include <algorithm>

#include "base/vkp_error.h"
#include "arguments.h"
#include "document/export_name.h"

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
    text += "\nChanges are written to FILE at once; replace, empty and set-frame refuse a FILE\n"
            "without write permission. Exit status: 0 success, 1 runtime error\n"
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
        throw VkpError(AboutFile(e.what(), FileNames(found->params, args)));
    }
}

std::vector<std::string> FileNames(std::string_view params, Args args)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    for (std::size_t start = 0; start <= params.size() && i < args.size(); ++i) {
        const std::size_t space = std::min(params.find(' ', start), params.size());
        const std::string_view param = params.substr(start, space - start);
        if (param == "FILE" || param == "BITMAP" || param == "OUT") names.push_back(args[i]);
        if (param == "PATH") {
            names.push_back(args[i]);
            names.push_back(ExtractBase(args[i]).string() + "_");
        }
        start = space + 1;
    }
    return names;
}

std::string AboutFile(const std::string& message, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (!name.empty() && message.find(name) != std::string::npos) return message;
    return names.empty() ? message : names.front() + ": " + message;
}

}  // namespace vkp::cli
