// Edits on a file system that shares blocks between files: the same 100 MB
// file of 10,000 cells (bench_archive.h) on a btrfs image that this
// benchmark formats and loop-mounts itself, which needs root. Without root,
// or where the image cannot be mounted, it says so and measures nothing
// (the table then shows "not measured").
//
//   BtrfsSetFrame        the frame editor's OK (as vkptool set-frame) on
//                        frame 150 of the open document: flushed, renamed
//   BtrfsRemoveLast      Remove Image of the last cell
//   BtrfsRemoveFirst     Remove Image of the first cell (everything moves)
//   BtrfsAppendCell      a new cell added after the last one (what
//                        precedes it stays shared)
//   BtrfsPeerCopyFsync   a copy of the file in 1 MiB reads and writes, then
//                        fsync of the copy, on the same file system
//
// Remove Image and the added cell are put back after each round, untimed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "document/structure_edit.h"

namespace vkp::bench {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(VKP_BENCH_DATA_DIR) / "btrfs";
const fs::path kImage = kRoot / "image";
const fs::path kMount = kRoot / "mnt";

fs::path Edited() { return kMount / "edited.vkp"; }
fs::path Copy() { return kMount / "copy.vkp"; }

// Mounts a fresh btrfs image; returns why not where it cannot.
std::string MountImage()
{
    if (::geteuid() != 0) return "not run as root";
    fs::create_directories(kMount);
    (void)std::system(("umount '" + kMount.string() + "' 2>/dev/null").c_str());
    const std::string make = "rm -f '" + kImage.string() + "' && truncate -s 2G '" + kImage.string() +
                             "' && mkfs.btrfs -q -f '" + kImage.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "mkfs.btrfs failed or is missing (package btrfs-progs)";
    if (std::system(("mount -o loop '" + kImage.string() + "' '" + kMount.string() + "'").c_str()) != 0)
        return "the btrfs image could not be loop-mounted";
    return {};
}

// Lazily: the document stays open until the process ends.
void Unmount() { (void)std::system(("umount -l '" + kMount.string() + "'").c_str()); }

void FlushFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + path.string());
    ::close(fd);
}

DocumentState& Document()
{
    static DocumentState doc;
    if (!doc.IsOpen()) doc.OpenDocument(Edited());
    return doc;
}

template <class Edit>
void Timed(benchmark::State& state, Edit edit)
{
    const auto start = std::chrono::steady_clock::now();
    edit();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_BtrfsSetFrame(benchmark::State& state)
{
    DocumentState& doc = Document();
    const FrameRecord frame = doc.index.frames[150];
    std::int32_t x = frame.x;
    RewriteFrames(doc, 150, frame.cell, ++x, frame.y);
    for (auto _ : state) Timed(state, [&] { RewriteFrames(doc, 150, frame.cell, ++x, frame.y); });
}

void RemoveImage(benchmark::State& state, int cell)
{
    DocumentState& doc = Document();
    for (auto _ : state) {
        DocumentEdit undo;
        Timed(state, [&] { undo = EmptyCell(doc, cell); });
        ApplyEdit(doc, undo);
    }
}

void BM_BtrfsAppendCell(benchmark::State& state)
{
    DocumentState& doc = Document();
    for (auto _ : state) {
        DocumentEdit undo;
        const CellContent cell{CellHeader{0, 3, 1, 1, 0}, {0x01, 0x00, kCellTerminator}};
        const DocumentEdit append = InsertCellsEdit(doc, doc.index.CellCount(), {cell});
        Timed(state, [&] { undo = ApplyEdit(doc, append); });
        ApplyEdit(doc, undo);
    }
}

void BM_BtrfsRemoveLast(benchmark::State& state) { RemoveImage(state, kArchiveCells - 1); }
void BM_BtrfsRemoveFirst(benchmark::State& state) { RemoveImage(state, 0); }

void CopyAndFlush(const fs::path& from, const fs::path& to)
{
    std::vector<char> buf(std::size_t{1} << 20);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from.string());
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
        if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("short write");
    if (::fsync(out) != 0) throw std::runtime_error("cannot flush " + to.string());
    ::close(in);
    ::close(out);
}

void BM_BtrfsPeerCopyFsync(benchmark::State& state)
{
    CopyAndFlush(Edited(), Copy());
    for (auto _ : state) Timed(state, [] { CopyAndFlush(Edited(), Copy()); });
}

}  // namespace
}  // namespace vkp::bench

int main(int argc, char** argv)
{
    using namespace vkp::bench;
    benchmark::Initialize(&argc, argv);
    const std::string why = MountImage();
    if (!why.empty()) {
        std::fprintf(stderr, "btrfs: not measured (%s)\n", why.c_str());
        return 0;
    }
    WriteArchiveFile(Edited());
    FlushFile(Edited());
    for (auto* b : {benchmark::RegisterBenchmark("BtrfsSetFrame", BM_BtrfsSetFrame),
                    benchmark::RegisterBenchmark("BtrfsRemoveLast", BM_BtrfsRemoveLast),
                    benchmark::RegisterBenchmark("BtrfsRemoveFirst", BM_BtrfsRemoveFirst),
                    benchmark::RegisterBenchmark("BtrfsAppendCell", BM_BtrfsAppendCell),
                    benchmark::RegisterBenchmark("BtrfsPeerCopyFsync", BM_BtrfsPeerCopyFsync)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Unmount();
    return 0;
}
