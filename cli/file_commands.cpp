// check and sample: the layout check of a file, and the demo file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "document/atomic_file.h"
#include "document/io_ops.h"
#include "document/layout_check.h"
#include "document/mapped_file.h"
#include "document/unique_fd.h"
#include "base/vkp_error.h"
#include "examples/demo_archive.h"
#include "commands.h"

namespace vkp::cli {

int RunCheck(Args args, Console& console)
{
    // Read only: checking needs no permission to write, and a damaged file
    // is what it is there to look at.
    const std::string& name = args[0];
    IoOps& io = DefaultIo();
    UniqueFd fd(io, io.Open(name.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!fd.Valid()) throw VkpError("Cannot open " + name + ": " + std::strerror(errno));
    struct stat st {};
    if (io.Fstat(fd.Get(), &st) != 0) throw VkpError("Cannot read the size of " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw VkpError("Cannot check " + name + ": it is not a regular file");
    const MappedFile file(fd.Get(), static_cast<std::size_t>(st.st_size));

    const std::vector<LayoutProblem> problems = CheckLayout(file.Bytes());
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
