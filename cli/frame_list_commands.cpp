// set-frames: many frames set from a text list in one rewrite, as the frame
// editor's OK would set each of them.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/file_reading.h"
#include "document/frame_list.h"
#include "document/io_ops.h"
#include "document/list_lines.h"
#include "commands.h"
#include "editing.h"

namespace vkp::cli {
namespace {

std::string ReadStandardInput()
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        text.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    if (std::ferror(stdin)) throw VkpError("standard input", "Cannot read the frame list from standard input");
    return text;
}

std::string ReadList(const std::string& list)
{
    if (list == "-") return ReadStandardInput();
    const std::vector<std::uint8_t> bytes = ReadWholeFile(DefaultIo(), list);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int RunSetFrames(Args args, Console& console)
{
    const std::string& list = args[1];
    const bool dryRun = HasOption(args, "--dry-run");
    const std::string listName = list == "-" ? "standard input" : list;
    // The list is read through once to refuse a bad line before the file is
    // opened, then again into the edit: its lines are never held as entries,
    // and a list file is read again piece by piece, so that its text is not
    // held beside the edit either.
    std::string text = ReadList(list);
    std::size_t entries = 0;
    ForEachFrameListEntry(text, listName, [&entries](const FrameListEntry&) { ++entries; });
    const bool fromFile = list != "-";
    if (fromFile) std::string().swap(text);

    // A dry run only reads, so it also shows what a file that may not be
    // written would take.
    FileForEditing file(args[0], console, dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    DocumentState& doc = file.doc;
    DocumentEdit edit;
    if (fromFile) {
        const auto open = [&list]() -> FrameListPieces {
            struct stat st {};
            auto fd = std::make_shared<UniqueFd>(OpenForReading(DefaultIo(), list, st));
            return [fd, &list, at = std::uint64_t{0}](std::span<char> piece) mutable {
                const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(piece.data()), piece.size());
                const std::size_t n = ReadAt(DefaultIo(), fd->Get(), out, at, list);
                at += n;
                return n;
            };
        };
        edit = FrameListEdit(doc, open, entries, listName);
    } else {
        edit = FrameListEdit(doc, text, listName);
        std::string().swap(text);  // the edit holds it all now: the list's memory goes back
    }
    if (edit.Empty()) return 0;  // nothing changes: the file is not touched
    if (dryRun) {
        // Refused as the real run would be.
        RequireFramesWhereTheHeaderSays(doc);
        for (const auto& [f, frame] : edit.frames) console.Out(FormatFrameLine(frame));
        return 0;
    }
    file.Apply(edit);
    return 0;
}

}  // namespace vkp::cli
