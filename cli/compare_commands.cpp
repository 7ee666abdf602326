// dump and diff: a file's records as stable text (a textconv for git), and
// what differs between two files record by record.
#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <vector>

#include "base/vkp_error.h"
#include "document/archive_diff.h"
#include "document/archive_index.h"
#include "document/file_reading.h"
#include "document/io_ops.h"
#include "document/record_dump.h"
#include "commands.h"

namespace vkp::cli {
namespace {

// diff's exit status when a file cannot be compared.
constexpr int kDiffTrouble = 2;

struct ReadArchive {
    std::vector<std::uint8_t> bytes;
    ArchiveIndex index;
};

// The whole file and its index; a VkpError that names path.
ReadArchive Read(const std::string& path)
{
    ReadArchive archive;
    archive.bytes = ReadWholeFile(DefaultIo(), path);
    try {
        archive.index = ParseIndex(archive.bytes);
    } catch (const VkpError& e) {
        throw VkpError(path, AboutFile(e.sentence(), path), e.offset());
    }
    return archive;
}

}  // namespace

int RunDump(Args args, Console& console)
{
    struct stat st {};
    const UniqueFd file = OpenForReading(DefaultIo(), args[0], st);
    DumpRecords(DefaultIo(), file.Get(), static_cast<std::uint64_t>(st.st_size), args[0],
                [&](const std::string& line) { console.Out(line); });
    return 0;
}

int RunDiff(Args args, Console& console)
{
    // As cmp and diff: 0 the same, 1 different, 2 trouble (nothing printed
    // on standard output).
    try {
        const ReadArchive a = Read(args[0]);
        const ReadArchive b = Read(args[1]);
        const std::vector<std::string> lines = DiffArchives({args[0], a.bytes, a.index}, {args[1], b.bytes, b.index});
        for (const std::string& line : lines) console.Out(line);
        return lines.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        console.Err("Not enough memory to compare " + args[0] + " and " + args[1]);
    } catch (const std::exception& e) {
        console.Err(e.what());
    }
    console.DiscardOut();
    return kDiffTrouble;
}

}  // namespace vkp::cli
