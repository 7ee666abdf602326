// vkptool: lists, grids, exports and edits of VKP files from the command
// line, through the same core as the editor.
#include <exception>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "console.h"

int main(int argc, char** argv)
{
    using namespace vkp::cli;
    Console console;
    const std::vector<std::string> commandLine(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    try {
        const int status = RunCommandLine(commandLine, console);
        console.FlushOut();
        return console.Changed() && console.ErrFailed() ? kChangedButUnreported : status;
    } catch (const UsageError& e) {
        console.DiscardOut();
        console.Err(e.what());
        console.ErrText(UsageText());
        return 2;
    } catch (const std::exception& e) {
        console.DiscardOut();
        console.Err(e.what());
        // Status 1 says that nothing changed.
        return console.Changed() ? kChangedButUnreported : 1;
    }
}
