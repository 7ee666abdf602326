// The archive on a file of some 100 MB holding 10,000 cells
// (bench_archive.h), written on the real disk under the build folder, against
// what moving its bytes costs at best. Times are wall-clock.
//
//   OpenIndex                  OpenDocument (open and index) and close,
//                              page cache warm
//   PeerSequentialRead         open, read the whole file in 1 MiB reads into
//                              a page-aligned buffer, close: the least a read
//                              of the file costs
//   HeaderReadsOnly            one pread of each cell header and nothing else:
//                              the least an index that skips cell data costs
//   ReplaceCell                Change Image of cell 5000 with a packed cell:
//                              new file beside, flushed, renamed, index reread
//   RewriteFrames              the frame editor's OK on frame 150, the same way
//   UndoReplaceCell            undo of that Change Image through its history
//                              step (checks, new file beside, flushed,
//                              renamed, index reread)
//   VkptoolSetFrames           `vkptool set-frames` changing every frame of
//                              a copy of the file (one rewrite): the process
//                              started, the file opened and indexed, the
//                              list read, the new file flushed and renamed
//   PeerCopyFsync              std::filesystem::copy_file of the same file,
//                              then fsync of the copy
//   ImportAll                  Import All replacing every one of the 10,000
//                              cells from 10,000 bitmap files (each cell gets
//                              another of the sprite pictures): the pictures
//                              found, read and compared, packed, and one
//                              flushed rewrite, on a copy kept open (the
//                              inverse edit puts the old cells back between
//                              rounds, untimed)
//   PeerCopyFsyncPack          the copy with flush of PeerCopyFsync plus, for
//                              each of the same 10,000 bitmap files, what any
//                              import must do with it: read it whole, read it
//                              as a picture (ReadPicture) and PackCell it
//   TrimAll                    Trim of all 10,000 cells (their background
//                              border cut, the frames that use them moved):
//                              every cell read and unpacked, packed again,
//                              and one flushed rewrite, on a copy kept open
//                              (the inverse edit puts the old cells back
//                              between rounds, untimed)
//   PeerCopyFsyncUnpackPack    the copy with flush of PeerCopyFsync plus, for
//                              each of the 10,000 cells, what any trim must
//                              do with it: read its data, unpack it and pack
//                              it again
//   InsertCellFirst            a new cell inserted at position 0: every cell
//                              moves and is renumbered, every frame follows;
//                              flushed, renamed, index followed (the cell is
//                              taken out again between rounds, untimed)
//   DeleteCellFirst            cell 0 deleted, its frames pointed at cell 1,
//                              the same way (put back between rounds, untimed)
//   UndoImportAll              the undo of ImportAll through its history
//                              step: the file checked against the step's
//                              fingerprint, the 10,000 old cells written back
//   VkptoolReplaceMemory       peak resident memory of `vkptool replace` with
//                              a 4096 x 4096 bitmap on a copy of the file,
//                              above that of `vkptool grid` on the same file
//                              (the process with the file open and indexed);
//                              counters in bytes
//   ExtractAllBmp, ExtractAllPng
//                              Extract All of the 10,000 cells (every core;
//                              /threads_1 and /threads_2 held to 1 and 2)
//                              into the folder of the round before, whose
//                              files already hold the same pictures
//   ExtractAllPng/new_folder   the same into a new folder each round (the
//                              old one removed, untimed)
//   PeerCopyPictures           the same 10,000 bitmap files copied one by
//                              one, as cp -r does, then one sync
//   PeerEncodePng              the same PNG files encoded on every core,
//                              nothing written
//   ImportAllUnchanged         Import All of what Extract All wrote: every
//                              picture read and compared, nothing changed
//                              (/threads_1, /threads_2 as above)
//   PeerReadInputs             the file and the 10,000 pictures, read whole
//   UnpackFolder               vkptool unpack of the file to PNG pictures
//                              and a manifest (every core), into a new folder
//                              each round (the old one removed, untimed)
//   PackFolder                 vkptool pack of that folder into a new file,
//                              flushed (the old one removed, untimed)
//   PeerPackPictures           what any pack must do: the file's bytes
//                              written and flushed, and the same 10,000 PNG
//                              pictures read whole, read as pictures and
//                              packed (every core)
//   ApplyUntouchedFolder       vkptool apply of the untouched folder to the
//                              file: nothing changes
//   ColdOpenIndex              OpenIndex with the file dropped from the page
//                              cache before each round (POSIX_FADV_DONTNEED)
//   PeerColdSequentialRead     PeerSequentialRead from the same cold state
//   VkptoolCheckMemory         peak resident memory of `vkptool check` on
//                              the file; counters in bytes
//   ImportAllUnchanged/row_major, /column_major, PeerReadInputs/...
//                              the same on a file whose cells are all
//                              row-major, or all column-major
//   VkptoolImportAllMemory     peak resident memory of `vkptool import-all`
//                              changing every cell of a fresh copy of the
//                              file, against the file's size
//
// On a file of 1,000,000 small cells (WriteSmallCellFile, some 158 MB):
//   SmallOpenIndex             OpenIndex on it, page cache warm
//   SmallPeerSequentialRead    PeerSequentialRead of it
//   SmallVkptoolSetFrame       `vkptool set-frame` of one frame of a copy
//   SmallVkptoolEmpty          `vkptool empty` of a cell near the start of
//                              that copy (another each round)
//   SmallPeerCopyFsync         PeerCopyFsync of that copy
//   SmallVkptoolSetFramesMemory
//                              peak resident memory of `vkptool set-frames`
//                              moving all 1,000,000 frames, against the
//                              frames section
//   SmallVkptoolCheckMemory    peak resident memory of `vkptool check` on it
//   VkptoolDump                `vkptool dump` of the file, its output thrown
//                              away: the process started, the file read once
//                              and every cell's data hashed, 20,000 lines
//
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// so that ours and the peers run interleaved in the same rounds.
// --data_dir=DIR puts the files elsewhere (default: beside the build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_state.h"
#include "document/edit_step.h"
#include "document/folder_apply.h"
#include "document/folder_pack.h"
#include "document/folder_unpack.h"
#include "document/export_name.h"
#include "document/import_all.h"
#include "document/edit_builders.h"
#include "document/trim.h"
#include "document/structure_edit.h"
#include "bench_archive.h"
#include "bench_bitmap.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "base/parallel_for.h"
#include "image/picture_file.h"
#include "tool_runner.h"

namespace vkp::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kReplacedCell = 5000;
constexpr int kEditedFrame = 150;
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
constexpr std::size_t kMemoryBitmapSide = 4096;

struct Paths {
    fs::path dir;
    fs::path archive() const { return dir / "archive.vkp"; }   // read only
    fs::path edited() const { return dir / "edited.vkp"; }     // rewritten by ReplaceCell and RewriteFrames
    fs::path copy() const { return dir / "copy.vkp"; }         // the peer's copy
    fs::path setFrames() const { return dir / "set_frames.vkp"; }  // rewritten by vkptool set-frames
    // Two lists that between them move every frame back and forth.
    fs::path frameList(int k) const { return dir / ("frames_" + std::to_string(k) + ".txt"); }
    fs::path memory() const { return dir / "memory.vkp"; }     // rewritten by vkptool
    fs::path bitmap() const { return dir / "replace.bmp"; }    // 4096 x 4096
    fs::path imported() const { return dir / "imported.vkp"; } // rewritten by ImportAll
    fs::path undoImported() const { return dir / "undo_imported.vkp"; }  // rewritten by UndoImportAll
    fs::path trimmed() const { return dir / "trimmed.vkp"; }   // rewritten by TrimAll
    fs::path pictures() const { return dir / "pictures" / "cell"; }  // base of the 10,000 bitmaps
    fs::path exported(const std::string& kind) const { return dir / ("export_" + kind) / "cell"; }  // Extract All's
    fs::path importMemory() const { return dir / "import_memory.vkp"; }  // a fresh copy for each vkptool import-all
    // The same file with every cell row-major, or every cell column-major.
    fs::path oriented(Orientation o) const
    {
        return dir / (o == Orientation::RowMajor ? "archive_rows.vkp" : "archive_columns.vkp");
    }
    fs::path orientedExport(Orientation o) const
    {
        return exported(o == Orientation::RowMajor ? "rows_bmp" : "columns_bmp");
    }
    // The file of 1,000,000 small cells: read only, edited by vkptool, the
    // peer's copy, and rewritten by vkptool set-frames with two lists of
    // 1,000,000 lines.
    fs::path small() const { return dir / "small.vkp"; }
    fs::path smallEdited() const { return dir / "small_edited.vkp"; }
    fs::path smallCopy() const { return dir / "small_copy.vkp"; }
    fs::path smallSetFrames() const { return dir / "small_set_frames.vkp"; }
    fs::path smallFrameList(int k) const { return dir / ("small_frames_" + std::to_string(k) + ".txt"); }
};

Paths& DataPaths()
{
    static Paths paths{VKP_BENCH_DATA_DIR};
    return paths;
}

void FlushToDisk(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + path.string());
    ::close(fd);
}

// Reads a file whole once, so its pages are in the page cache.
void WarmPageCache(const fs::path& path)
{
    std::vector<char> buf(kReadChunk);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

// The picture Import All gives cell i: the sprite of the distinct cell after
// its own, so every cell changes.
int PictureOf(int i) { return (i + 1) % kDistinctCells; }

// The 10,000 bitmap files that Import All reads, named as Extract All names
// them, written once per run and flushed.
void WritePictureFiles()
{
    const fs::path base = DataPaths().pictures();
    fs::create_directories(base.parent_path());
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < kDistinctCells; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        distinct.push_back(MakeBitmapFile(
            MakeSpritePicture(240 + (ku * 7) % 61, 240 + (ku * 13) % 61, (kDefaultSeed + ku) ^ 0x1234)));
    }
    for (int i = 0; i < kArchiveCells; ++i) {
        const auto& bytes = distinct[static_cast<std::size_t>(PictureOf(i))];
        std::ofstream(ExportFileName(base, i), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ::sync();
}

// Reads the 10,000 pictures once, so that both Import All and its peer find
// them in the page cache.
void WarmPictures()
{
    for (int i = 0; i < kArchiveCells; ++i) WarmPageCache(ExportFileName(DataPaths().pictures(), i));
}

// The files, made once per run and flushed, so no write-back of them is
// left to disturb the timings.
void PrepareFiles()
{
    const Paths& p = DataPaths();
    fs::create_directories(p.dir);
    WriteArchiveFile(p.archive());
    FlushToDisk(p.archive());
    WritePictureFiles();
    for (const fs::path& target :
         {p.edited(), p.memory(), p.setFrames(), p.imported(), p.undoImported(), p.trimmed()}) {
        fs::copy_file(p.archive(), target, fs::copy_options::overwrite_existing);
        FlushToDisk(target);
    }
    const std::vector<std::uint8_t> bitmap =
        MakeBitmapFile(MakeSpritePicture(kMemoryBitmapSide, kMemoryBitmapSide));
    std::ofstream(p.bitmap(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
    FlushToDisk(p.bitmap());
    for (int k = 0; k < 2; ++k) {
        std::ofstream list(p.frameList(k), std::ios::trunc);
        for (int f = 0; f < kArchiveFrames; ++f) list << f << " = " << (f % 50 - 25 + 1 - k) << " =\n";
    }
    for (const Orientation o : {Orientation::RowMajor, Orientation::ColumnMajor}) {
        WriteArchiveFile(p.oriented(o), o);
        FlushToDisk(p.oriented(o));
    }
    WriteSmallCellFile(p.small());
    FlushToDisk(p.small());
    for (const fs::path& target : {p.smallEdited(), p.smallSetFrames()}) {
        fs::copy_file(p.small(), target, fs::copy_options::overwrite_existing);
        FlushToDisk(target);
    }
    for (int k = 0; k < 2; ++k) {
        std::ofstream list(p.smallFrameList(k), std::ios::trunc);
        for (int f = 0; f < kSmallFrames; ++f) list << f << " = " << (f % 50 - 25 + 1 - k) << " =\n";
    }
}

void ReportFile(benchmark::State& state, const fs::path& path)
{
    const auto size = static_cast<std::int64_t>(fs::file_size(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["file_bytes"] = static_cast<double>(size);
}

void OpenIndex(const fs::path& path, int cells = kArchiveCells)
{
    DocumentState doc;
    doc.OpenDocument(path);
    if (doc.index.CellCount() != cells) throw std::runtime_error("the index lost cells");
    benchmark::DoNotOptimize(doc.index.cells.data());
}

void BM_OpenIndex(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    WarmPageCache(path);
    for (int i = 0; i < 3; ++i) OpenIndex(path);
    for (auto _ : state) OpenIndex(path);
    ReportFile(state, path);
}

// A buffer of kReadChunk bytes for the peers' reads, on a page boundary:
// the kernel copies into memory 1 to 31 bytes past a page boundary several
// times slower, where a plain vector of this size begins or not depending on
// the heap's state, so the peers would measure that rather than the read.
struct ReadBuffer {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes{static_cast<char*>(std::aligned_alloc(4096, kReadChunk))};
    char* data() { return bytes.get(); }
    std::size_t size() const { return kReadChunk; }
};

std::uint64_t ReadSequentially(const fs::path& path, ReadBuffer& buf)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::uint64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::uint64_t>(n);
    ::close(fd);
    return total;
}

void BM_PeerSequentialRead(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    ReadBuffer buf;
    for (int i = 0; i < 3; ++i) ReadSequentially(path, buf);
    for (auto _ : state) benchmark::DoNotOptimize(ReadSequentially(path, buf));
    ReportFile(state, path);
}

// What any index that reads the cell headers without the cell data costs at
// the least: one positioned read of each header, nothing else (no checks,
// no records kept).
std::uint64_t ReadHeadersOnly(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::uint8_t header[CellHeader::kSize];
    std::uint64_t at = kFirstCellOffset;
    for (int i = 0; i < kArchiveCells; ++i) {
        if (::pread(fd, header, sizeof header, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof header))
            throw std::runtime_error("short read in " + path.string());
        at += CellHeader::kSize + static_cast<std::uint64_t>(DecodeCellHeader(header).size);
    }
    ::close(fd);
    return at;
}

void BM_HeaderReadsOnly(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    for (int i = 0; i < 3; ++i) ReadHeadersOnly(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadHeadersOnly(path));
    ReportFile(state, path);
}

// The edited file's document, open for the whole run as in the editor.
DocumentState& EditedDocument()
{
    static DocumentState doc;
    if (!doc.IsOpen()) {
        doc.OpenDocument(DataPaths().edited());
    }
    return doc;
}

// Two packed pictures for the replaced cell, in its orientation and of
// about its size. The rounds put them in by turns: an edit that changes
// nothing writes nothing.
const PackedCell& Replacement(int round)
{
    static const std::array<PackedCell, 2> packed = [] {
        const CellHeader old = EditedDocument().index.cells[kReplacedCell];
        std::array<PackedCell, 2> cells;
        for (std::uint32_t k = 0; k < 2; ++k) {
            const LineImage picture = MakeSpritePicture(270, 270, kDefaultSeed ^ (0xA11CE + k));
            cells[k] = PackCell(std::span<const std::uint8_t>(MakeBitmapFile(picture)), kReplacedCell, old.flags);
        }
        return cells;
    }();
    return packed[static_cast<std::size_t>(round % 2)];
}

void BM_ReplaceCell(benchmark::State& state)
{
    DocumentState& doc = EditedDocument();
    int round = 0;
    ReplaceCell(doc, kReplacedCell, Replacement(round++));  // a first round
    for (auto _ : state) ReplaceCell(doc, kReplacedCell, Replacement(round++));
    ReportFile(state, DataPaths().edited());
}

void BM_RewriteFrames(benchmark::State& state)
{
    DocumentState& doc = EditedDocument();
    const FrameRecord frame = doc.index.frames[kEditedFrame];
    std::int32_t x = frame.x;
    RewriteFrames(doc, kEditedFrame, frame.cell, ++x, frame.y);  // a first round
    for (auto _ : state) RewriteFrames(doc, kEditedFrame, frame.cell, ++x, frame.y);
    ReportFile(state, DataPaths().edited());
}

void BM_UndoReplaceCell(benchmark::State& state)
{
    DocumentState& doc = EditedDocument();
    for (auto _ : state) {
        // The Change Image that is undone, untimed: on an emptied cell, so
        // that it changes the file each round.
        EditStep::Apply(doc, EmptyCellEdit(doc, kReplacedCell));
        EditStep step = EditStep::Apply(doc, ReplaceCellEdit(doc, kReplacedCell, Replacement(0)));
        const auto start = std::chrono::steady_clock::now();
        step.Cross(doc);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().edited());
}

void CopyAndFlush(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + to.string());
    ::close(fd);
}

void BM_PeerCopyFsync(benchmark::State& state)
{
    const Paths& p = DataPaths();
    CopyAndFlush(p.edited(), p.copy());  // a first round
    for (auto _ : state) CopyAndFlush(p.edited(), p.copy());
    ReportFile(state, p.edited());
}

void BM_ImportAll(benchmark::State& state)
{
    static DocumentState doc;
    if (!doc.IsOpen()) doc.OpenDocument(DataPaths().imported());
    const fs::path base = DataPaths().pictures();
    const auto importAll = [&] {
        const ImportPlan plan = PlanImportAll(doc, base);
        if (plan.changes.size() != static_cast<std::size_t>(kArchiveCells) || !plan.problems.empty())
            throw std::runtime_error("Import All did not change every cell");
        return ApplyEdit(doc, plan.edit);
    };
    WarmPictures();
    ApplyEdit(doc, importAll());  // a first round
    for (auto _ : state) {
        const DocumentEdit inverse = importAll();
        state.PauseTiming();
        ApplyEdit(doc, inverse);
        state.ResumeTiming();
    }
    ReportFile(state, DataPaths().imported());
}

// A structural edit of the 100 MB file, timed, and put back untimed.
template <class Build>
void TimedAndPutBack(benchmark::State& state, Build build)
{
    DocumentState& doc = EditedDocument();
    for (auto _ : state) {
        const DocumentEdit edit = build(doc);
        const auto start = std::chrono::steady_clock::now();
        const DocumentEdit inverse = ApplyEdit(doc, edit);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ApplyEdit(doc, inverse);
    }
    ReportFile(state, DataPaths().edited());
}

void BM_InsertCellFirst(benchmark::State& state)
{
    const PackedCell& packed = Replacement(0);
    TimedAndPutBack(state, [&](const DocumentState& doc) {
        return InsertCellsEdit(doc, 0, {CellContentOf(packed, 0, packed.header.flags)});
    });
}

void BM_DeleteCellFirst(benchmark::State& state)
{
    TimedAndPutBack(state, [](const DocumentState& doc) {
        const int first[] = {0};
        return RemoveCellsEdit(doc, first, 1);
    });
}

void BM_UndoImportAll(benchmark::State& state)
{
    // A file of its own: ImportAll's document holds imported.vkp open across
    // the interleaved rounds and would find it changed by this one.
    static DocumentState doc;
    if (!doc.IsOpen()) doc.OpenDocument(DataPaths().undoImported());
    WarmPictures();
    for (auto _ : state) {
        // The Import All that is undone, untimed.
        const ImportPlan plan = PlanImportAll(doc, DataPaths().pictures());
        if (plan.changes.size() != static_cast<std::size_t>(kArchiveCells))
            throw std::runtime_error("Import All did not change every cell");
        EditStep step = EditStep::Apply(doc, plan.edit);
        const auto start = std::chrono::steady_clock::now();
        step.Cross(doc);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().undoImported());
}

// Reads a whole file with plain system calls.
std::vector<std::uint8_t> ReadWhole(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) throw std::runtime_error("cannot open " + path.string());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short read in " + path.string());
    ::close(fd);
    return bytes;
}

void BM_PeerCopyFsyncPack(benchmark::State& state)
{
    const Paths& p = DataPaths();
    const ArchiveIndex& index = EditedDocument().index;
    const auto run = [&] {
        CopyAndFlush(p.edited(), p.copy());
        std::size_t packed = 0;
        for (int i = 0; i < kArchiveCells; ++i) {
            const std::vector<std::uint8_t> file = ReadWhole(ExportFileName(p.pictures(), i));
            packed += PackCell(ReadPicture(file), i, index.cells[static_cast<std::size_t>(i)].flags).packedLines.size();
        }
        return packed;
    };
    WarmPictures();
    run();  // a first round
    for (auto _ : state) benchmark::DoNotOptimize(run());
    ReportFile(state, p.edited());
}

void BM_TrimAll(benchmark::State& state)
{
    static DocumentState doc;
    if (!doc.IsOpen()) doc.OpenDocument(DataPaths().trimmed());
    std::vector<int> all(static_cast<std::size_t>(kArchiveCells));
    for (int i = 0; i < kArchiveCells; ++i) all[static_cast<std::size_t>(i)] = i;
    const auto trimAll = [&] {
        const TrimPlan plan = PlanTrim(doc, all);
        if (plan.trimmed.empty()) throw std::runtime_error("Trim changed no cell");
        return ApplyEdit(doc, plan.edit);
    };
    WarmPageCache(DataPaths().trimmed());
    ApplyEdit(doc, trimAll());  // a first round
    for (auto _ : state) {
        const DocumentEdit inverse = trimAll();
        state.PauseTiming();
        ApplyEdit(doc, inverse);
        state.ResumeTiming();
    }
    ReportFile(state, DataPaths().trimmed());
}

DocumentState& ArchiveDocument();

void BM_PeerCopyFsyncUnpackPack(benchmark::State& state)
{
    const Paths& p = DataPaths();
    // The cells of the file no benchmark edits: the undo of a Change Image
    // leaves a cell of the edited file empty, whenever it runs first.
    const DocumentState& doc = ArchiveDocument();
    const auto run = [&] {
        CopyAndFlush(p.edited(), p.copy());
        std::size_t packed = 0;
        for (int i = 0; i < kArchiveCells; ++i) {
            const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
            const std::vector<std::uint8_t> data = doc.ReadCellData(i);
            const IndexedImage image = UnpackCellToImage(LoadDecodeState(cell, data), data);
            const PixelRows rows{image.width, image.height, true, static_cast<std::size_t>(image.width), image.indices};
            packed += PackCell(rows, i, cell.flags).packedLines.size();
        }
        return packed;
    };
    WarmPageCache(p.edited());
    run();  // a first round
    for (auto _ : state) benchmark::DoNotOptimize(run());
    ReportFile(state, p.edited());
}

std::int64_t PeakMemoryOf(const std::vector<std::string>& args) { return ToolRunner::Instance().PeakMemoryOf(args); }

void BM_VkptoolSetFrames(benchmark::State& state)
{
    const Paths& p = DataPaths();
    WarmPageCache(p.setFrames());
    auto args = [&p](int k) {
        return std::vector<std::string>{VKP_VKPTOOL_PATH, "set-frames", p.setFrames().string(), p.frameList(k).string()};
    };
    PeakMemoryOf(args(0));  // a first round
    int k = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PeakMemoryOf(args(k));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        k = 1 - k;
    }
    ReportFile(state, p.setFrames());
}

void BM_VkptoolReplaceMemory(benchmark::State& state)
{
    const Paths& p = DataPaths();
    const std::string file = p.memory().string();
    const std::vector<std::string> baselineArgs = {VKP_VKPTOOL_PATH, "grid", file, "0"};
    const std::vector<std::string> replaceArgs = {VKP_VKPTOOL_PATH, "replace", file, std::to_string(kReplacedCell),
                                                  p.bitmap().string()};
    WarmPageCache(p.memory());
    PeakMemoryOf(replaceArgs);  // a first round
    std::int64_t baseline = 0, replace = 0;
    for (auto _ : state) {
        baseline = PeakMemoryOf(baselineArgs);
        const auto start = std::chrono::steady_clock::now();
        replace = PeakMemoryOf(replaceArgs);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto bitmapBytes = static_cast<double>(fs::file_size(p.bitmap()));
    state.counters["baseline_bytes"] = static_cast<double>(baseline);
    state.counters["replace_bytes"] = static_cast<double>(replace);
    state.counters["above_baseline_bytes"] = static_cast<double>(replace - baseline);
    state.counters["bitmap_bytes"] = bitmapBytes;
    state.counters["above_baseline_per_bitmap"] = static_cast<double>(replace - baseline) / bitmapBytes;
}


// Sets VKP_THREADS for as long as it lives (0: every core).
class Threads {
public:
    explicit Threads(int n)
    {
        if (n > 0) ::setenv("VKP_THREADS", std::to_string(n).c_str(), 1);
    }
    ~Threads() { ::unsetenv("VKP_THREADS"); }
};

DocumentState& ArchiveDocument()
{
    static DocumentState doc;
    if (!doc.IsOpen()) doc.OpenDocument(DataPaths().archive(), OpenMode::ReadOnly);
    return doc;
}

void ExtractAllTo(const fs::path& base, PictureFormat format)
{
    fs::create_directories(base.parent_path());
    const ExtractSummary s = ExtractAll(ArchiveDocument(), base, {}, format);
    if (s.written != kArchiveCells) throw std::runtime_error("Extract All missed cells");
}

// Extract All of the 10,000 cells as bitmaps or PNG files, on the given
// number of threads (0: every core).
void BM_ExtractAll(benchmark::State& state, PictureFormat format, int threads)
{
    const Threads count(threads);
    const fs::path base = DataPaths().exported(format == PictureFormat::Png ? "png" : "bmp");
    WarmPageCache(DataPaths().archive());
    ExtractAllTo(base, format);  // a first round
    for (auto _ : state) ExtractAllTo(base, format);
    ReportFile(state, DataPaths().archive());
}

// Extract All as PNG into a new folder each round (the folder of the round
// before removed, untimed): every picture written under a new name.
void BM_ExtractAllPngNewFolder(benchmark::State& state)
{
    const fs::path base = DataPaths().exported("png_new");
    WarmPageCache(DataPaths().archive());
    for (auto _ : state) {
        fs::remove_all(base.parent_path());
        const auto start = std::chrono::steady_clock::now();
        ExtractAllTo(base, PictureFormat::Png);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().archive());
}

// The same bitmap files copied one by one, as cp -r copies them, and one
// flush of the file system at the end.
void BM_PeerCopyPictures(benchmark::State& state)
{
    const fs::path from = DataPaths().exported("bmp");
    const fs::path to = DataPaths().dir / "export_copy" / "cell";
    ExtractAllTo(from, PictureFormat::Bmp);
    fs::create_directories(to.parent_path());
    const auto run = [&] {
        for (int i = 0; i < kArchiveCells; ++i)
            fs::copy_file(ExportFileName(from, i), ExportFileName(to, i), fs::copy_options::overwrite_existing);
        ::sync();
    };
    run();
    for (auto _ : state) run();
    ReportFile(state, DataPaths().archive());
}

// The same PNG files encoded from the cells on every core, and nothing
// written: what any PNG export costs at the least.
void BM_PeerEncodePng(benchmark::State& state)
{
    DocumentState& doc = ArchiveDocument();
    WarmPageCache(DataPaths().archive());
    const auto run = [&] {
        std::vector<std::size_t> sizes(kArchiveCells);
        ParallelFor(sizes.size(), WorkerThreads(), [&](std::size_t i) {
            const int cell = static_cast<int>(i);
            sizes[i] = UnpackCellToFile(doc.index.cells[i], doc.ReadCellData(cell), PictureFormat::Png).size();
        });
        return sizes;
    };
    run();
    for (auto _ : state) benchmark::DoNotOptimize(run());
    ReportFile(state, DataPaths().archive());
}

// The file of 10,000 cells whose cells all run one way, open read-only,
// and its cells extracted as bitmaps once.
struct OrientedFile {
    DocumentState doc;
    fs::path exported;
};

OrientedFile& Oriented(Orientation o)
{
    static std::array<OrientedFile, 2> files;
    OrientedFile& f = files[o == Orientation::RowMajor ? 0 : 1];
    if (!f.doc.IsOpen()) {
        f.doc.OpenDocument(DataPaths().oriented(o), OpenMode::ReadOnly);
        f.exported = DataPaths().orientedExport(o);
        fs::create_directories(f.exported.parent_path());
        if (ExtractAll(f.doc, f.exported, {}, PictureFormat::Bmp).written != kArchiveCells)
            throw std::runtime_error("Extract All missed cells");
    }
    return f;
}

// Import All of the pictures Extract All wrote, so that nothing changes:
// every picture found, read and compared with its cell.
void ImportUnchanged(benchmark::State& state, const DocumentState& doc, const fs::path& base, const fs::path& file)
{
    const auto run = [&] {
        const ImportPlan plan = PlanImportAll(doc, base);
        if (!plan.edit.Empty() || plan.pictures != kArchiveCells) throw std::runtime_error("Import All changed cells");
    };
    run();
    for (auto _ : state) run();
    ReportFile(state, file);
}

void BM_ImportAllUnchanged(benchmark::State& state, int threads)
{
    const Threads count(threads);
    const fs::path base = DataPaths().exported("bmp");
    ExtractAllTo(base, PictureFormat::Bmp);
    ImportUnchanged(state, ArchiveDocument(), base, DataPaths().archive());
}

void BM_ImportAllUnchangedOriented(benchmark::State& state, Orientation o)
{
    OrientedFile& f = Oriented(o);
    ImportUnchanged(state, f.doc, f.exported, DataPaths().oriented(o));
}

// What Import All reads: the file and every picture, each read whole.
void PeerReadInputs(benchmark::State& state, const fs::path& file, const fs::path& base)
{
    const auto run = [&] {
        std::size_t total = ReadWhole(file).size();
        for (int i = 0; i < kArchiveCells; ++i) total += ReadWhole(ExportFileName(base, i)).size();
        return total;
    };
    run();
    for (auto _ : state) benchmark::DoNotOptimize(run());
    ReportFile(state, file);
}

void BM_PeerReadInputs(benchmark::State& state)
{
    const fs::path base = DataPaths().exported("bmp");
    ExtractAllTo(base, PictureFormat::Bmp);
    PeerReadInputs(state, DataPaths().archive(), base);
}

void BM_PeerReadInputsOriented(benchmark::State& state, Orientation o)
{
    PeerReadInputs(state, DataPaths().oriented(o), Oriented(o).exported);
}

fs::path FolderPath() { return DataPaths().dir / "folder"; }

// The folder form of the file, written afresh.
void UnpackAfresh()
{
    fs::remove_all(FolderPath());
    const UnpackSummary s = UnpackToFolder(ArchiveDocument(), FolderPath());
    if (s.pictures + s.raw + s.empty != kArchiveCells) throw std::runtime_error("unpack missed cells");
}

void BM_UnpackFolder(benchmark::State& state)
{
    WarmPageCache(DataPaths().archive());
    UnpackAfresh();
    for (auto _ : state) {
        fs::remove_all(FolderPath());
        const auto start = std::chrono::steady_clock::now();
        UnpackAfresh();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().archive());
}

void BM_PackFolder(benchmark::State& state)
{
    UnpackAfresh();
    const fs::path packed = DataPaths().dir / "packed.vkp";
    for (auto _ : state) {
        fs::remove(packed);
        const auto start = std::chrono::steady_clock::now();
        PackFolder(DefaultIo(), FolderPath(), packed);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().archive());
}

void BM_PeerPackPictures(benchmark::State& state)
{
    UnpackAfresh();
    const std::vector<std::uint8_t> file = ReadWhole(DataPaths().archive());
    const ArchiveIndex& index = ArchiveDocument().index;
    const fs::path copy = DataPaths().dir / "peer_packed.vkp";
    for (auto _ : state) {
        fs::remove(copy);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<std::uint8_t>> pictures(kArchiveCells);
        char name[32];
        for (int i = 0; i < kArchiveCells; ++i) {
            std::snprintf(name, sizeof name, "cell-%04d.png", i);
            pictures[static_cast<std::size_t>(i)] = ReadWhole(FolderPath() / name);
        }
        std::vector<std::size_t> sizes(kArchiveCells);
        ParallelFor(sizes.size(), WorkerThreads(), [&](std::size_t i) {
            sizes[i] = PackCell(ReadPicture(pictures[i]), static_cast<std::int32_t>(i), index.cells[i].flags)
                           .packedLines.size();
        });
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()) || ::fsync(fd) != 0)
            throw std::runtime_error("cannot write " + copy.string());
        ::close(fd);
        benchmark::DoNotOptimize(sizes);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().archive());
}

void BM_ApplyUntouchedFolder(benchmark::State& state)
{
    UnpackAfresh();
    DocumentState& doc = ArchiveDocument();
    const auto run = [&] {
        if (!FolderEdit(doc, FolderPath()).Empty()) throw std::runtime_error("the untouched folder changed cells");
    };
    run();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, DataPaths().archive());
}

// Drops the file's pages from the page cache (it is flushed already).
void DropFromCache(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        throw std::runtime_error("cannot drop " + path.string() + " from the page cache");
    ::close(fd);
}

// Open and index of the file with nothing of it cached, against reading it
// whole in order from the same state.
void BM_ColdOpenIndex(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    for (auto _ : state) {
        state.PauseTiming();
        DropFromCache(path);
        state.ResumeTiming();
        OpenIndex(path);
    }
    ReportFile(state, path);
}

void BM_PeerColdSequentialRead(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    ReadBuffer buf;
    for (auto _ : state) {
        state.PauseTiming();
        DropFromCache(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadSequentially(path, buf));
    }
    ReportFile(state, path);
}

void CheckMemory(benchmark::State& state, const fs::path& path);

// Peak resident memory of vkptool check on the file, against 64 MiB.
void BM_VkptoolCheckMemory(benchmark::State& state) { CheckMemory(state, DataPaths().archive()); }

// Peak resident memory of vkptool import-all changing every cell of a
// fresh copy of the 100 MB file (made and flushed before each round,
// untimed), against the file's size.
void BM_VkptoolImportAllMemory(benchmark::State& state)
{
    const Paths& p = DataPaths();
    const std::vector<std::string> args = {VKP_VKPTOOL_PATH, "import-all", p.importMemory().string(),
                                           p.pictures().string()};
    WarmPictures();
    std::int64_t peak = 0;
    for (auto _ : state) {
        CopyAndFlush(p.archive(), p.importMemory());
        const auto start = std::chrono::steady_clock::now();
        peak = PeakMemoryOf(args);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(p.archive()));
}

// ---- The file of 1,000,000 small cells ----

void BM_SmallOpenIndex(benchmark::State& state)
{
    const fs::path path = DataPaths().small();
    WarmPageCache(path);
    OpenIndex(path, kSmallCells);
    for (auto _ : state) OpenIndex(path, kSmallCells);
    ReportFile(state, path);
}

void BM_SmallPeerSequentialRead(benchmark::State& state)
{
    const fs::path path = DataPaths().small();
    ReadBuffer buf;
    ReadSequentially(path, buf);
    for (auto _ : state) benchmark::DoNotOptimize(ReadSequentially(path, buf));
    ReportFile(state, path);
}

// A vkptool run on the small file, timed from its start to its end.
void TimedTool(benchmark::State& state, const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    PeakMemoryOf(args);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// vkptool set-frame of one frame, by turns to two places.
void BM_SmallVkptoolSetFrame(benchmark::State& state)
{
    const std::string file = DataPaths().smallEdited().string();
    const auto args = [&](int round) {
        return std::vector<std::string>{VKP_VKPTOOL_PATH, "set-frame", file, std::to_string(kEditedFrame),
                                        std::to_string(kEditedFrame * 37), std::to_string(round % 2), "7"};
    };
    WarmPageCache(DataPaths().smallEdited());
    int round = 0;
    PeakMemoryOf(args(round++));  // a first round
    for (auto _ : state) TimedTool(state, args(round++));
    ReportFile(state, DataPaths().smallEdited());
}

// vkptool empty of one cell near the start (another each round, so that
// each changes the file and moves nearly all of it).
void BM_SmallVkptoolEmpty(benchmark::State& state)
{
    const std::string file = DataPaths().smallEdited().string();
    static int next = 1;
    const auto args = [&] { return std::vector<std::string>{VKP_VKPTOOL_PATH, "empty", file, std::to_string(next++)}; };
    WarmPageCache(DataPaths().smallEdited());
    PeakMemoryOf(args());  // a first round
    for (auto _ : state) TimedTool(state, args());
    ReportFile(state, DataPaths().smallEdited());
}

void BM_SmallPeerCopyFsync(benchmark::State& state)
{
    const Paths& p = DataPaths();
    CopyAndFlush(p.smallEdited(), p.smallCopy());  // a first round
    for (auto _ : state) CopyAndFlush(p.smallEdited(), p.smallCopy());
    ReportFile(state, p.smallEdited());
}

// Peak resident memory of vkptool set-frames moving all 1,000,000 frames
// (the two lists by turns), against the frames section.
void BM_SmallVkptoolSetFramesMemory(benchmark::State& state)
{
    const Paths& p = DataPaths();
    const auto args = [&p](int k) {
        return std::vector<std::string>{VKP_VKPTOOL_PATH, "set-frames", p.smallSetFrames().string(),
                                        p.smallFrameList(k).string()};
    };
    WarmPageCache(p.smallSetFrames());
    // The list last applied, kept across rounds (each repetition calls this
    // anew): every timed round applies the other one, so that each moves
    // every frame. An untimed round of list 1 first puts the file in a
    // known state.
    static int last = -1;
    if (last < 0) PeakMemoryOf(args(last = 1));
    std::int64_t peak = 0;
    for (auto _ : state) {
        const int k = 1 - last;
        const auto start = std::chrono::steady_clock::now();
        peak = PeakMemoryOf(args(k));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        last = k;
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["frames_section_bytes"] =
        static_cast<double>(SectionHeader::kSize + FrameRecord::kSize * std::uint64_t{kSmallFrames});
}

// Peak resident memory of vkptool check, against 64 MiB.
void CheckMemory(benchmark::State& state, const fs::path& path)
{
    const std::vector<std::string> args = {VKP_VKPTOOL_PATH, "check", path.string()};
    std::int64_t peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak = PeakMemoryOf(args);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["limit_bytes"] = 64.0 * 1024 * 1024;
}

void BM_SmallVkptoolCheckMemory(benchmark::State& state) { CheckMemory(state, DataPaths().small()); }
// vkptool dump of the file, page cache warm, against PeerSequentialRead.
void BM_VkptoolDump(benchmark::State& state)
{
    const fs::path path = DataPaths().archive();
    const std::vector<std::string> args = {VKP_VKPTOOL_PATH, "dump", path.string()};
    PeakMemoryOf(args);  // a first round
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PeakMemoryOf(args);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ReportFile(state, path);
}

void RegisterAll()
{
    benchmark::RegisterBenchmark("OpenIndex", BM_OpenIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("HeaderReadsOnly", BM_HeaderReadsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("PeerSequentialRead", BM_PeerSequentialRead)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (auto* b : {benchmark::RegisterBenchmark("ReplaceCell", BM_ReplaceCell),
                    benchmark::RegisterBenchmark("RewriteFrames", BM_RewriteFrames),
                    benchmark::RegisterBenchmark("PeerCopyFsync", BM_PeerCopyFsync),
                    benchmark::RegisterBenchmark("ImportAll", BM_ImportAll),
                    benchmark::RegisterBenchmark("PeerCopyFsyncPack", BM_PeerCopyFsyncPack),
                    benchmark::RegisterBenchmark("TrimAll", BM_TrimAll),
                    benchmark::RegisterBenchmark("PeerCopyFsyncUnpackPack", BM_PeerCopyFsyncUnpackPack)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    for (auto* b : {benchmark::RegisterBenchmark("UndoReplaceCell", BM_UndoReplaceCell),
                    benchmark::RegisterBenchmark("InsertCellFirst", BM_InsertCellFirst),
                    benchmark::RegisterBenchmark("DeleteCellFirst", BM_DeleteCellFirst),
                    benchmark::RegisterBenchmark("UndoImportAll", BM_UndoImportAll)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    benchmark::RegisterBenchmark("VkptoolSetFrames", BM_VkptoolSetFrames)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("VkptoolReplaceMemory", BM_VkptoolReplaceMemory)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    for (auto* b : {benchmark::RegisterBenchmark("ExtractAllBmp", BM_ExtractAll, PictureFormat::Bmp, 0),
                    benchmark::RegisterBenchmark("PeerCopyPictures", BM_PeerCopyPictures),
                    benchmark::RegisterBenchmark("ExtractAllPng", BM_ExtractAll, PictureFormat::Png, 0),
                    benchmark::RegisterBenchmark("ExtractAllPng/threads_1", BM_ExtractAll, PictureFormat::Png, 1),
                    benchmark::RegisterBenchmark("ExtractAllPng/threads_2", BM_ExtractAll, PictureFormat::Png, 2),
                    benchmark::RegisterBenchmark("PeerEncodePng", BM_PeerEncodePng),
                    benchmark::RegisterBenchmark("ImportAllUnchanged", BM_ImportAllUnchanged, 0),
                    benchmark::RegisterBenchmark("ImportAllUnchanged/threads_1", BM_ImportAllUnchanged, 1),
                    benchmark::RegisterBenchmark("ImportAllUnchanged/threads_2", BM_ImportAllUnchanged, 2),
                    benchmark::RegisterBenchmark("PeerReadInputs", BM_PeerReadInputs),
                    benchmark::RegisterBenchmark("ColdOpenIndex", BM_ColdOpenIndex),
                    benchmark::RegisterBenchmark("PeerColdSequentialRead", BM_PeerColdSequentialRead)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    for (const Orientation o : {Orientation::RowMajor, Orientation::ColumnMajor}) {
        const std::string kind = o == Orientation::RowMajor ? "/row_major" : "/column_major";
        for (auto* b : {benchmark::RegisterBenchmark(("ImportAllUnchanged" + kind).c_str(),
                                                     BM_ImportAllUnchangedOriented, o),
                        benchmark::RegisterBenchmark(("PeerReadInputs" + kind).c_str(), BM_PeerReadInputsOriented, o)})
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    }
    // The file of 1,000,000 small cells.
    for (auto* b : {benchmark::RegisterBenchmark("SmallOpenIndex", BM_SmallOpenIndex),
                    benchmark::RegisterBenchmark("SmallPeerSequentialRead", BM_SmallPeerSequentialRead),
                    benchmark::RegisterBenchmark("SmallPeerCopyFsync", BM_SmallPeerCopyFsync)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    for (auto* b : {benchmark::RegisterBenchmark("SmallVkptoolSetFrame", BM_SmallVkptoolSetFrame),
                    benchmark::RegisterBenchmark("SmallVkptoolEmpty", BM_SmallVkptoolEmpty)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    for (auto* b : {benchmark::RegisterBenchmark("VkptoolCheckMemory", BM_VkptoolCheckMemory),
                    benchmark::RegisterBenchmark("SmallVkptoolCheckMemory", BM_SmallVkptoolCheckMemory),
                    benchmark::RegisterBenchmark("SmallVkptoolSetFramesMemory", BM_SmallVkptoolSetFramesMemory),
                    benchmark::RegisterBenchmark("VkptoolImportAllMemory", BM_VkptoolImportAllMemory)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("ExtractAllPng/new_folder", BM_ExtractAllPngNewFolder)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("VkptoolDump", BM_VkptoolDump)->Unit(benchmark::kMillisecond)->UseManualTime();
    for (auto* b : {benchmark::RegisterBenchmark("UnpackFolder", BM_UnpackFolder),
                    benchmark::RegisterBenchmark("PackFolder", BM_PackFolder),
                    benchmark::RegisterBenchmark("PeerPackPictures", BM_PeerPackPictures),
                    benchmark::RegisterBenchmark("ApplyUntouchedFolder", BM_ApplyUntouchedFolder)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

}  // namespace
}  // namespace vkp::bench

int main(int argc, char** argv)
{
    vkp::bench::ToolRunner::Start();
    benchmark::Initialize(&argc, argv);
    constexpr std::string_view kDataDir = "--data_dir=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kDataDir)) {
            vkp::bench::DataPaths().dir = std::string(arg.substr(kDataDir.size()));
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    vkp::bench::PrepareFiles();
    vkp::bench::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
