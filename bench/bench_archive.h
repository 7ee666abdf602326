// Large VKP files for the archive benchmarks, written deterministically:
//
//   WriteArchiveFile:    10,000 cells of about 10 KB each (some 100 MB in
//                        all), 10,000 frames and 100 choreography records of
//                        150 payload words. The cells repeat a set of 64
//                        distinct sprite pictures (MakeSpritePicture), half
//                        of them row-major and half column-major (or all
//                        of one orientation, when asked).
//   WriteSmallCellFile:  1,000,000 cells of about 118 bytes each (sprites of
//                        7..11 pixels a side), 1,000,000 frames and the
//                        same 100 choreography records: some 158 MB, where
//                        every record is small.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/vkp_format.h"
#include "bench_bitmap.h"
#include "bench_data.h"

namespace vkp::bench {

constexpr int kArchiveCells = 10000;
constexpr int kArchiveFrames = 10000;
constexpr int kArchiveChoreography = 100;
constexpr int kDistinctCells = 64;
constexpr std::int32_t kPayloadWords = 150;

constexpr int kSmallCells = 1000000;
constexpr int kSmallFrames = 1000000;

// Which way the cells of a file run.
enum class Orientation { Mixed, RowMajor, ColumnMajor };

inline std::int32_t FlagsOf(Orientation orientation, int k)
{
    const bool columns = orientation == Orientation::ColumnMajor || (orientation == Orientation::Mixed && k % 2 == 1);
    return columns ? kColumnMajorFlag : 0;
}

// The k-th distinct cell (header and data), with id 0: a sprite picture
// of 240..300 pixels a side, row-major for even k, column-major for odd k
// (or as orientation says).
inline std::vector<std::uint8_t> MakeArchiveCell(int k, Orientation orientation = Orientation::Mixed)
{
    const auto ku = static_cast<std::size_t>(k);
    const LineImage picture = MakeSpritePicture(240 + (ku * 7) % 61, 240 + (ku * 13) % 61, kDefaultSeed + ku);
    return MakeCellBytes(picture, 0, FlagsOf(orientation, k));
}

// The k-th distinct small cell: a sprite of 8..12 pixels a side.
inline std::vector<std::uint8_t> MakeSmallCell(int k)
{
    const auto ku = static_cast<std::size_t>(k);
    const LineImage picture = MakeSpritePicture(7 + (ku * 3) % 5, 7 + (ku * 7) % 5, kDefaultSeed + 0x5A11 + ku);
    return MakeCellBytes(picture, 0, FlagsOf(Orientation::Mixed, k));
}

namespace detail {

// Writes a file of cellCount cells repeating distinct (each given its
// position as id), frameCount frames and the choreography records; returns
// its length.
inline std::uint64_t WriteRecords(const std::filesystem::path& path, std::vector<std::vector<std::uint8_t>> distinct,
                                  int cellCount, int frameCount)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto put = [&out](const auto& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto cellOf = [&distinct](int i) -> std::vector<std::uint8_t>& {
        return distinct[static_cast<std::size_t>(i) % distinct.size()];
    };
    std::uint64_t cellBytes = 0;
    for (int i = 0; i < cellCount; ++i) cellBytes += cellOf(i).size();
    const std::uint64_t framesOffset = kFirstCellOffset + cellBytes;
    const std::uint64_t choreographyOffset =
        framesOffset + SectionHeader::kSize + FrameRecord::kSize * static_cast<std::uint64_t>(frameCount);

    FileHeader fileHeader;
    for (std::size_t i = 0; i < fileHeader.preserved.size(); ++i) fileHeader.preserved[i] = static_cast<std::uint8_t>(i);
    fileHeader.framesOffset = static_cast<std::int32_t>(framesOffset);
    fileHeader.choreographyOffset = static_cast<std::int32_t>(choreographyOffset);
    put(Encode(fileHeader));
    put(Encode(SectionHeader{0, cellCount, 0}));
    for (int i = 0; i < cellCount; ++i) {
        std::vector<std::uint8_t>& cell = cellOf(i);
        StoreI32(cell.data(), i);  // the cell's id: its position
        put(cell);
    }
    put(Encode(SectionHeader{0, frameCount, 0}));
    for (int k = 0; k < frameCount; ++k) {
        FrameRecord frame;
        frame.id = k;
        frame.cell = static_cast<std::int32_t>((std::int64_t{k} * 37) % cellCount);
        frame.x = k % 50 - 25;
        frame.y = k % 40 - 20;
        put(Encode(frame));
    }
    put(Encode(SectionHeader{0, kArchiveChoreography, 0}));
    std::vector<std::uint8_t> payload(4 * std::size_t{kPayloadWords});
    for (int k = 0; k < kArchiveChoreography; ++k) {
        ChoreographyHeader header;
        header.id = k;
        header.size = 4 * (kPayloadWords + kChoreographyHeaderWords);
        header.columns = 10;
        put(Encode(header));
        for (std::size_t w = 0; w < payload.size(); w += 4) StoreI32(&payload[w], static_cast<std::int32_t>(w / 4 + k));
        put(payload);
    }
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return std::filesystem::file_size(path);
}

}  // namespace detail

// Writes the file of 10,000 cells and returns its length.
inline std::uint64_t WriteArchiveFile(const std::filesystem::path& path, Orientation orientation = Orientation::Mixed)
{
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < kDistinctCells; ++k) distinct.push_back(MakeArchiveCell(k, orientation));
    return detail::WriteRecords(path, std::move(distinct), kArchiveCells, kArchiveFrames);
}

// Writes the file of 1,000,000 small cells and returns its length.
inline std::uint64_t WriteSmallCellFile(const std::filesystem::path& path)
{
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < kDistinctCells; ++k) distinct.push_back(MakeSmallCell(k));
    return detail::WriteRecords(path, std::move(distinct), kSmallCells, kSmallFrames);
}

}  // namespace vkp::bench
