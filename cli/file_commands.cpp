// check and sample: the layout check of a file, and the demo file.
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "document/atomic_file.h"
#include "document/file_reading.h"
#include "document/io_ops.h"
#include "document/layout_check.h"
#include "examples/demo_archive.h"
#include "commands.h"

namespace vkp::cli {

int RunCheck(Args args, Console& console)
{
    // Read only: checking needs no permission to write, and a damaged file
    // is what it is there to look at.
    // The file is read as the check goes, never held whole.
    struct stat st {};
    const UniqueFd file = OpenForReading(DefaultIo(), args[0], st);
    const std::vector<LayoutProblem> problems =
        CheckLayout(DefaultIo(), file.Get(), static_cast<std::uint64_t>(st.st_size));
    for (const LayoutProblem& p : problems) console.Out(p.Text());
    return problems.empty() ? 0 : 1;
}

int RunSample(Args args, Console&)
{
    AtomicFileWriter writer(DefaultIo(), args[0]);
    writer.Write(BuildDemoArchive());
    writer.Commit();
    return 0;
}

}  // namespace vkp::cli
