// Reads the merged results of every benchmark executable (the file that
// scripts/bench writes: {"runs": [<one result file per executable>]}) and
// prints one table: each figure, its peer from the same run, the ratio, the
// target and "ok" or "SHORT".
//
// Each value is the median over the repetitions (rounds) of its benchmark,
// shown with its spread: half the range between the fastest and the slowest
// round, relative to the median. In-memory figures use the thread's CPU
// time, which the other work on a shared machine disturbs least; figures
// that wait for the disk use wall-clock time.
//
// Usage: bench_report FILE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_data.h"

namespace vkp::bench {
namespace {

// The rounds of one benchmark: its times in milliseconds and its counters.
struct Rounds {
    // Collect appends to both time vectors together, so they have the same length and hold at
    // least one value for each benchmark in the map. A counter's vector can be shorter, since a
    // round adds to it only when its entry has that key.
    std::vector<double> realMs;
    std::vector<double> cpuMs;
    std::map<std::string, std::vector<double>> counters;
};

// Turns a time in the given unit into milliseconds: 2,500,000 with "ns" becomes 2.5. A unit not
// listed here, "ms" among them, leaves the number as it is.
double ToMs(double t, const std::string& unit)
{
    if (unit == "ns") return t / 1e6;
    if (unit == "us") return t / 1e3;
    if (unit == "s") return t * 1e3;
    return t;
}

// The name without the parts the library appends (/real_time,
// /iterations:2, /manual_time, ...).
std::string BaseName(const std::string& runName)
{
    // Splits at the slashes and joins the parts that are kept: "ImportAll/iterations:2/real_time"
    // becomes "ImportAll", while "ExtractAllPng/threads_2/real_time" keeps its "threads_2". The
    // names in Figures are written in this short form.
    std::string out;
    std::stringstream parts(runName);
    for (std::string part; std::getline(parts, part, '/');) {
        // The colon test drops whatever looks like key:value, so two variants of a benchmark that
        // differ just in such a part would be pooled as rounds of one.
        if (part == "real_time" || part == "manual_time" || part.find(':') != std::string::npos) continue;
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

// Gathers the rounds under their base names, across the result files of all executables. Entries
// from two files with the same base name land in the same Rounds, so a name has to be unique among
// the executables unless pooling is wanted.
std::map<std::string, Rounds> Collect(const nlohmann::json& merged)
{
    // The library writes a benchmark's own counters as plain members beside its standard fields,
    // so counters are told apart by exclusion: a numeric member not named here is taken for one.
    // An extra standard field that slips through does no harm as long as no figure asks for it by
    // name.
    static const std::vector<std::string> kNotCounters = {
        "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
        "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit"};
    std::map<std::string, Rounds> all;
    const auto runs = merged.find("runs");
    // Without this array there is nothing to report, so it ends the program; a single result file
    // without a "benchmarks" array is merely passed over below.
    if (runs == merged.end() || !runs->is_array()) throw std::runtime_error("no \"runs\" array");
    for (const nlohmann::json& run : *runs) {
        const auto benchmarks = run.find("benchmarks");
        if (benchmarks == run.end() || !benchmarks->is_array()) continue;
        for (const nlohmann::json& b : *benchmarks) {
            // With repetitions the library also writes aggregate entries such as mean and standard
            // deviation; counted as rounds, they would distort the median and the spread. Entries
            // that carry an error are left out too, so a benchmark whose rounds all failed gets no
            // map entry and is shown as "(not measured)".
            if (b.value("run_type", "") != "iteration" || b.contains("error_occurred")) continue;
            // Repetitions share one run name, which is what brings them together here. The first
            // round creates the entry, and the pushes just below fill it at once, so no entry
            // stays without times.
            Rounds& r = all[BaseName(b.value("run_name", b.value("name", "")))];
            // One unit applies to both times of an entry. Converting here lets Report compare
            // benchmarks that were registered with different units.
            const std::string unit = b.value("time_unit", "ns");
            r.realMs.push_back(ToMs(b.value("real_time", 0.0), unit));
            r.cpuMs.push_back(ToMs(b.value("cpu_time", 0.0), unit));
            // Counters are stored as written, without any unit conversion; a row that divides one
            // counter by another relies on both being in the same unit.
            for (const auto& [key, value] : b.items())
                if (value.is_number() &&
                    std::find(kNotCounters.begin(), kNotCounters.end(), key) == kNotCounters.end())
                    r.counters[key].push_back(value.get<double>());
        }
    }
    return all;
}

// The rounds of one value condensed to what a table cell shows. The spread is a fraction, and
// Report multiplies it by 100 for the percentage.
struct Stat {
    double median = 0;
    double spread = 0;  // half the range, relative to the median
};

// Takes its own copy because it sorts. The vector must not be empty; Report keeps to this by
// checking that a benchmark or counter exists first, as Collect creates neither without pushing a
// value. Rounds of 10, 12, 11 and 15 ms give a median of 11.5 and a spread of 2.5 / 11.5, shown as
// +-22%.
Stat Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    Stat s;
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // A counter may be 0 in the middle round, and the relative spread would then divide by zero,
    // so it is reported as 0.
    s.spread = s.median != 0 ? (v.back() - v.front()) / 2 / s.median : 0;
    return s;
}

// Counters: two counters of the ours benchmark, one against the other.
enum class Measure { CpuTime, RealTime, MemoryAboveBaseline, PeakMemory, Counters };
// ours/peer throughput >= target, or ours/peer time <= target, or shown
// for reference with no target.
enum class Direction { FasterBy, AtMost, Reference };

// One row of the table. Figures fills these by position, so the order of the members matters: a
// new one belongs at the end, with a default, or the existing rows would shift their values.
struct Figure {
    std::string title;
    // Both names are looked up in the map from Collect, so they must be spelled as BaseName leaves
    // them.
    std::string ours;
    std::string peer;
    Measure measure;
    Direction direction;
    // A bound on the ratio, not on a time or a size. Reference rows pass 0, which is not looked
    // at.
    double target;
    double megabytes = 0;  // bytes processed per round, for MB/s (FasterBy rows)
    // Both counters are read from the rounds of ours. The peer must still name a measured
    // benchmark, so these rows give the same name twice.
    std::string oursCounter = {}, peerCounter = {};  // for Measure::Counters
    // PeakMemory rows: the counter the peak is held against, and its name.
    std::string basis = "limit_bytes";
    std::string basisLabel = "limit";
};

// A peak-memory row: the counter peak_bytes of ours against its counter
// basis (a limit, or the size of what the run works on), at most target.
Figure PeakMemoryFigure(std::string title, std::string ours, double target, std::string basis = "limit_bytes",
                        std::string basisLabel = "limit")
{
    // The benchmark stands as its own peer, because Report looks both names up before it turns to
    // the counters. The name is therefore copied twice, while the title can be moved.
    Figure f{std::move(title), ours, ours, Measure::PeakMemory, Direction::AtMost, target};
    f.basis = std::move(basis);
    f.basisLabel = std::move(basisLabel);
    return f;
}

// The table in printing order. The names are the sole link to the benchmarks: after a rename on
// one side, the row does not fail but turns into "(not measured)".
std::vector<Figure> Figures()
{
    // The line benchmarks' pixels: 16 MiB in whole lines, in MB.
    const double lineMegabytes = static_cast<double>(kLineWidth * kLineCount) / 1e6;
    struct LineTargets {
        const char* kind;
        double pack, unpack;
    };
    // Least throughput ratios, one row per data kind. At 2.0, packing sprites must take at most
    // half the peer's time; at 0.9, unpacking noise may be a little slower than the peer.
    static constexpr LineTargets kLineTargets[] = {{"sprite", 2.0, 1.4}, {"noise", 5.0, 0.9}, {"flat", 2.5, 1.2}};
    std::vector<Figure> f;
    // The loop builds pairs such as "PackLine/noise" and "PeerPackBitsEncode/noise". Both process
    // 16,777 lines of 1000 bytes, thus 16.777 MB per round.
    for (const LineTargets& t : kLineTargets)
        f.push_back({std::string("PackLine ") + t.kind + ", MB/s of input", std::string("PackLine/") + t.kind,
                     std::string("PeerPackBitsEncode/") + t.kind, Measure::CpuTime, Direction::FasterBy, t.pack,
                     lineMegabytes});
    for (const LineTargets& t : kLineTargets)
        f.push_back({std::string("UnpackLine ") + t.kind + ", MB/s of output", std::string("UnpackLine/") + t.kind,
                     std::string("PeerPackBitsDecode/") + t.kind, Measure::CpuTime, Direction::FasterBy, t.unpack,
                     lineMegabytes});
    f.push_back({"Change Image 4000x3000, row-major", "ChangeImage/row_major", "PeerLineEncoder/row_major",
                 Measure::CpuTime, Direction::AtMost, 1.5});
    // Column-major is held against our own row-major time, not an outside peer, so speeding up
    // row-major alone makes this row harder to meet.
    f.push_back({"Change Image 4000x3000, column-major", "ChangeImage/column_major", "ChangeImage/row_major",
                 Measure::CpuTime, Direction::AtMost, 2.0});
    f.push_back({"Preview 4000x3000, row-major", "Preview/row_major", "PeerLineDecoder/row_major", Measure::CpuTime,
                 Direction::AtMost, 1.5});
    f.push_back({"Preview 4000x3000, column-major", "Preview/column_major", "Preview/row_major", Measure::CpuTime,
                 Direction::AtMost, 2.0});
    // PNG export has no target: shown against the bitmap export of the same
    // cell (the preview's bytes), and the PNG writer's share of it.
    f.push_back({"Export PNG 4000x3000, row-major", "ExportPng/row_major", "Preview/row_major", Measure::CpuTime,
                 Direction::Reference, 0});
    f.push_back({"Export PNG 4000x3000, column-major", "ExportPng/column_major", "Preview/column_major",
                 Measure::CpuTime, Direction::Reference, 0});
    // The ratio here is a share: 0.8 would mean that the writer takes 80% of the export's time.
    f.push_back({"  of which the PNG writer, row-major", "EncodePng/row_major", "ExportPng/row_major",
                 Measure::CpuTime, Direction::Reference, 0});
    // The floor of an index that skips cell data is the bare header walk;
    // the sequential read stays for reference (it depends on what a system
    // call costs on the machine).
    f.push_back({"Open and index, 100 MB / 10,000 cells", "OpenIndex", "HeaderReadsOnly", Measure::RealTime,
                 Direction::AtMost, 1.15});
    f.push_back({"  for reference: against a sequential read", "OpenIndex", "PeerSequentialRead", Measure::RealTime,
                 Direction::Reference, 0});
    f.push_back({"  for reference: bare header preads", "HeaderReadsOnly", "PeerSequentialRead", Measure::RealTime,
                 Direction::Reference, 0});
    f.push_back({"ReplaceCell on it, flushed", "ReplaceCell", "PeerCopyFsync", Measure::RealTime, Direction::AtMost,
                 1.3});
    f.push_back({"RewriteFrames on it, flushed", "RewriteFrames", "PeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"vkptool set-frames, all 10,000 frames", "VkptoolSetFrames", "PeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"Import All of 10,000 cells on it, flushed", "ImportAll", "PeerCopyFsyncPack", Measure::RealTime,
                 Direction::AtMost, 1.5});
    f.push_back({"render 1,000 frames of it to a GIF, flushed", "RenderGif", "PeerGifEncode", Measure::RealTime,
                 Direction::AtMost, 2.0});
    f.push_back({"render 1,000 frames of it to a sheet PNG, flushed", "RenderSheet", "PeerSheetPng",
                 Measure::RealTime, Direction::AtMost, 1.5});
    f.push_back({"Trim of all 10,000 cells on it, flushed", "TrimAll", "PeerCopyFsyncUnpackPack", Measure::RealTime,
                 Direction::AtMost, 1.5});
    // A target below 1 asks for a real saving: the update may take at most a fifth of the time of
    // the full fill.
    f.push_back({"List update after an edit, 100,000 cells and frames", "ListUpdateAfterEdit", "ListFillAtOpen",
                 Measure::RealTime, Direction::AtMost, 0.2});
    f.push_back({"Open in the editor, 100,000 cells and frames", "EditorOpen", "VkptoolCellsAndFrames",
                 Measure::RealTime, Direction::AtMost, 1.5});
    // The gallery: decoding must not be what a first screen waits for.
    f.push_back({"Gallery first screen, 100,000 cells, vs decoded", "GalleryFirstScreen", "GalleryPaintDecoded",
                 Measure::RealTime, Direction::AtMost, 2.0});
    f.push_back({"Gallery open plus first screen vs open plus paint", "GalleryWindowOpen", "EditorOpenPlusPaint",
                 Measure::RealTime, Direction::AtMost, 1.5});
    f.push_back({"  for reference: gallery reset to first screen", "GalleryOpenFirstScreen", "EditorOpen",
                 Measure::RealTime, Direction::Reference, 0});
    // The 0 after the target fills megabytes, so that the two names land in oursCounter and
    // peerCounter. The target of 1.0 means that the longest paint, as a median over the rounds,
    // stays within the budget counter.
    f.push_back({"Gallery scroll to the end, longest paint vs 16 ms", "GalleryScrollToEnd", "GalleryScrollToEnd",
                 Measure::Counters, Direction::AtMost, 1.0, 0, "max_paint_ms", "paint_budget_ms"});
    f.push_back({"  for reference: the same on the GUI thread's CPU clock", "GalleryScrollToEnd", "GalleryScrollToEnd",
                 Measure::Counters, Direction::Reference, 0, 0, "max_paint_cpu_ms", "paint_budget_ms"});
    f.push_back({"Gallery thumbnail cache after it, vs its bound", "GalleryScrollToEnd", "GalleryScrollToEnd",
                 Measure::Counters, Direction::AtMost, 1.0, 0, "cache_MiB", "bound_MiB"});
    // The same file on a loop-mounted btrfs image, against a copy with flush there.
    f.push_back({"btrfs: set-frame, flushed", "BtrfsSetFrame", "BtrfsPeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 0.1});
    f.push_back({"btrfs: Remove Image of the last cell", "BtrfsRemoveLast", "BtrfsPeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 0.2});
    // Removing the first cell may cost somewhat more than the whole copy, whereas the row above
    // allows the last cell a fifth of it.
    f.push_back({"btrfs: Remove Image of the first cell", "BtrfsRemoveFirst", "BtrfsPeerCopyFsync",
                 Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"undo of a Change Image on the 100 MB file", "UndoReplaceCell", "PeerCopyFsync",
                 Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"insert a cell at 0 of the 100 MB file, flushed", "InsertCellFirst", "PeerCopyFsync",
                 Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"delete cell 0 of the 100 MB file, flushed", "DeleteCellFirst", "PeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"undo of Import All of 10,000 cells", "UndoImportAll", "ImportAll", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"btrfs: add a cell after the last", "BtrfsAppendCell", "BtrfsPeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 0.2});
    // Both sizes come from counters of this one benchmark, above_baseline_bytes and bitmap_bytes,
    // hence the repeated name.
    f.push_back({"vkptool replace 4096x4096, peak memory", "VkptoolReplaceMemory", "VkptoolReplaceMemory",
                 Measure::MemoryAboveBaseline, Direction::AtMost, 3.0});
    // Work on many cells: exports against moving or encoding the same
    // pictures, the same work on 2 threads against 1, and a cold open.
    const double archiveMegabytes = 103;
    f.push_back({"extract-all 10,000 cells, BMP", "ExtractAllBmp", "PeerCopyPictures", Measure::RealTime,
                 Direction::AtMost, 2.0});
    f.push_back({"extract-all 10,000 cells, PNG", "ExtractAllPng", "PeerEncodePng", Measure::RealTime,
                 Direction::AtMost, 1.2});
    f.push_back({"extract-all 10,000 cells, PNG, into a new folder", "ExtractAllPng/new_folder", "PeerEncodePng",
                 Measure::RealTime, Direction::AtMost, 1.2});
    // The megabytes affect just the MB/s shown and cancel out of the ratio. With 1600 ms on one
    // thread and 1000 ms on two, the row shows 64 and 103 MB/s and a ratio of 1.6, which just
    // meets the target.
    f.push_back({"extract-all PNG, 2 threads against 1, MB/s of file", "ExtractAllPng/threads_2",
                 "ExtractAllPng/threads_1", Measure::RealTime, Direction::FasterBy, 1.6, archiveMegabytes});
    f.push_back({"import-all, nothing changed", "ImportAllUnchanged", "PeerReadInputs", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"import-all, nothing changed, all cells row-major", "ImportAllUnchanged/row_major",
                 "PeerReadInputs/row_major", Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"import-all, nothing changed, all cells column-major", "ImportAllUnchanged/column_major",
                 "PeerReadInputs/column_major", Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"import-all, 2 threads against 1, MB/s of file", "ImportAllUnchanged/threads_2",
                 "ImportAllUnchanged/threads_1", Measure::RealTime, Direction::FasterBy, 1.6, archiveMegabytes});
    f.push_back({"unpack of the 100 MB file, PNG, vs extract-all PNG", "UnpackFolder", "ExtractAllPng",
                 Measure::RealTime, Direction::AtMost, 1.5});
    f.push_back({"pack of its folder, flushed", "PackFolder", "PeerPackPictures", Measure::RealTime,
                 Direction::AtMost, 1.5});
    // The peer is our own pack, so this row tracks how much an untouched folder saves over packing
    // it anew.
    f.push_back({"apply of the untouched folder, vs pack", "ApplyUntouchedFolder", "PackFolder", Measure::RealTime,
                 Direction::AtMost, 0.3});
    f.push_back({"cold open and index, 100 MB", "ColdOpenIndex", "PeerColdSequentialRead", Measure::RealTime,
                 Direction::AtMost, 1.2});
    f.push_back(PeakMemoryFigure("vkptool check of the 100 MB file, peak memory", "VkptoolCheckMemory", 1.0));
    // Held against the file's size instead of a limit: the benchmark must report file_bytes beside
    // peak_bytes, or the row ends as "(counters missing)".
    f.push_back(PeakMemoryFigure("vkptool import-all changing all 10,000 cells, peak", "VkptoolImportAllMemory", 1.3,
                                 "file_bytes", "file"));
    // The file of 1,000,000 small cells (some 158 MB): the same work where
    // every record is small.
    f.push_back({"Open and index, 158 MB / 1,000,000 small cells", "SmallOpenIndex", "SmallPeerSequentialRead",
                 Measure::RealTime, Direction::AtMost, 1.3});
    f.push_back({"vkptool set-frame on it, flushed", "SmallVkptoolSetFrame", "SmallPeerCopyFsync", Measure::RealTime,
                 Direction::AtMost, 1.3});
    f.push_back({"vkptool empty of an early cell on it, flushed", "SmallVkptoolEmpty", "SmallPeerCopyFsync",
                 Measure::RealTime, Direction::AtMost, 1.3});
    // The basis is the frames section alone, so the allowance of 3.0 does not grow with the cells
    // in the file.
    f.push_back(PeakMemoryFigure("vkptool set-frames of all 1,000,000 frames, peak", "SmallVkptoolSetFramesMemory", 3.0,
                                 "frames_section_bytes", "frames"));
    f.push_back(PeakMemoryFigure("vkptool check of the 158 MB file, peak memory", "SmallVkptoolCheckMemory", 1.0));
    f.push_back({"vkptool dump of the 100 MB file, against reading it", "VkptoolDump", "PeerSequentialRead",
                 Measure::RealTime, Direction::AtMost, 2.0});
    return f;
}

// Formats one or two numbers. Both arguments are doubles, so the format may hold only
// floating-point conversions, and counts are printed with %.0f. With a single conversion the
// surplus b is ignored. Text beyond 63 characters is cut, so longer strings are joined outside.
std::string Format(const char* format, double a, double b = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// The choice of decimals goes by the unrounded value: 1.234 gives "1.23x", 12.34 gives "12.3x",
// and 9.996 still takes the first form and gives "10.00x".
std::string Ratio(double r) { return Format(r < 10 ? "%.2fx" : "%.1fx", r); }

// Joins the rounds with the figures and prints a row for each. It returns 0 even when rows are
// SHORT or missing, so a script has to read the table for the verdict; an unreadable file or
// malformed JSON leaves as an exception that main reports.
int Report(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::map<std::string, Rounds> rounds = Collect(nlohmann::json::parse(in));

    // The column widths are repeated in the row formats below and must change together with them.
    // A longer title or value is not cut but pushes the rest of its row to the right.
    std::printf("%-54s %-20s %-20s %-8s %-9s %s\n", "figure", "ours", "peer (same run)", "ratio", "target",
                "result");
    int shortCount = 0, missing = 0;
    for (const Figure& f : Figures()) {
        const auto ours = rounds.find(f.ours);
        const auto peer = rounds.find(f.peer);
        // A row needs both sides. One that lacks either is not SHORT, but it counts as missing,
        // reference rows included, and that alone withholds the closing line of success.
        if (ours == rounds.end() || peer == rounds.end()) {
            std::printf("%-54s %s\n", f.title.c_str(), "(not measured)");
            ++missing;
            continue;
        }
        std::string oursText, peerText;
        double ratio = 0;
        if (f.measure == Measure::PeakMemory) {
            const auto& c = ours->second.counters;
            // The check comes before at(), which would throw for an absent key and end the whole
            // report instead of just this row.
            if (!c.count("peak_bytes") || !c.count(f.basis)) {
                std::printf("%-54s %s\n", f.title.c_str(), "(counters missing)");
                ++missing;
                continue;
            }
            const Stat peak = Summarise(c.at("peak_bytes"));
            const Stat basis = Summarise(c.at(f.basis));
            oursText = Format("%.1f MiB +-%.0f%%", peak.median / 1048576, peak.spread * 100);
            // The label is text and Format takes only numbers, so it is appended outside.
            peerText = Format("%.1f MiB ", basis.median / 1048576) + "(" + f.basisLabel + ")";
            ratio = peak.median / basis.median;
        } else if (f.measure == Measure::MemoryAboveBaseline) {
            const auto& c = ours->second.counters;
            if (!c.count("above_baseline_bytes") || !c.count("bitmap_bytes")) {
                std::printf("%-54s %s\n", f.title.c_str(), "(counters missing)");
                ++missing;
                continue;
            }
            const Stat above = Summarise(c.at("above_baseline_bytes"));
            const Stat bitmap = Summarise(c.at("bitmap_bytes"));
            oursText = Format("%.1f MiB +-%.0f%%", above.median / 1048576, above.spread * 100);
            peerText = Format("%.1f MiB (bitmap)", bitmap.median / 1048576);
            ratio = above.median / bitmap.median;
        } else if (f.measure == Measure::Counters) {
            const auto& c = ours->second.counters;
            if (!c.count(f.oursCounter) || !c.count(f.peerCounter)) {
                std::printf("%-54s %s\n", f.title.c_str(), "(counters missing)");
                ++missing;
                continue;
            }
            const Stat o = Summarise(c.at(f.oursCounter));
            const Stat p = Summarise(c.at(f.peerCounter));
            // The counter's name stands in for a unit, as in "max_paint_ms", because these rows
            // can hold any kind of quantity.
            oursText = Format("%.2f +-%.0f%%", o.median, o.spread * 100) + " " + f.oursCounter;
            peerText = Format("%.2f", p.median) + " " + f.peerCounter;
            ratio = o.median / p.median;
        } else {
            // The same clock is used for both sides; a ratio of CPU time to wall-clock time would
            // mean nothing.
            const bool cpu = f.measure == Measure::CpuTime;
            const Stat o = Summarise(cpu ? ours->second.cpuMs : ours->second.realMs);
            const Stat p = Summarise(cpu ? peer->second.cpuMs : peer->second.realMs);
            if (f.direction == Direction::FasterBy) {
                // Milliseconds become seconds first: 16.777 MB in 8 ms is 16.777 / 0.008, about
                // 2097 MB/s. The spread printed beside it is that of the times.
                oursText = Format("%.0f MB/s +-%.0f%%", f.megabytes / (o.median / 1e3), o.spread * 100);
                peerText = Format("%.0f MB/s +-%.0f%%", f.megabytes / (p.median / 1e3), p.spread * 100);
                // Both sides are taken to process the same bytes, so the throughput ratio is the
                // inverse time ratio: 6 ms against the peer's 12 ms gives 2.0, and more is better.
                // In the time rows below, less is better.
                ratio = p.median / o.median;
            } else {
                oursText = Format("%.2f ms +-%.0f%%", o.median, o.spread * 100);
                peerText = Format("%.2f ms +-%.0f%%", p.median, p.spread * 100);
                ratio = o.median / p.median;
            }
        }
        // Reference rows leave the loop here, before the target is compared, and so can never
        // count as SHORT.
        if (f.direction == Direction::Reference) {
            std::printf("%-54s %-20s %-20s %-8s %-9s %s\n", f.title.c_str(), oursText.c_str(), peerText.c_str(),
                        Ratio(ratio).c_str(), "-", "-");
            continue;
        }
        // The unrounded ratio decides: 1.502 against a target of 1.5 is printed as "1.50x" and is
        // still SHORT. A ratio that is not a number fails either comparison.
        const bool ok = f.direction == Direction::FasterBy ? ratio >= f.target : ratio <= f.target;
        if (!ok) ++shortCount;
        // %g drops trailing zeros, so a target of 2.0 reads "2x" and 1.15 reads "1.15x".
        const std::string target = (f.direction == Direction::FasterBy ? ">= " : "<= ") + Format("%gx", f.target);
        std::printf("%-54s %-20s %-20s %-8s %-9s %s\n", f.title.c_str(), oursText.c_str(), peerText.c_str(),
                    Ratio(ratio).c_str(), target.c_str(), ok ? "ok" : "SHORT");
    }
    // Success needs both counts at zero. The pointer into the temporary string from Format stays
    // valid until the printf call is complete.
    std::printf("\n%s\n", shortCount == 0 && missing == 0
                              ? "Every figure meets its target."
                              : Format("%.0f figure(s) SHORT, %.0f not measured.", shortCount, missing).c_str());
    return 0;
}

}  // namespace
}  // namespace vkp::bench

// The exit status tells how the run went, not how the figures did: 2 for a wrong number of
// arguments, 1 for an error on reading or parsing, 0 once the table has been printed.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MERGED_RESULTS.json\n", argv[0]);
        return 2;
    }
    try {
        return vkp::bench::Report(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
