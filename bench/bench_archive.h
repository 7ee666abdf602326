// A large VKP file for the archive benchmarks, written deterministically:
// 10,000 cells of about 10 KB each (some 100 MB in all), 10,000 frames and 100
// choreography records of 150 payload words.
//
// The cells repeat a set of 64 distinct sprite pictures (MakeSpritePicture),
// half of them row-major and half column-major.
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

// The k-th distinct cell (header and data), with id 0: a sprite picture
// of 240..300 pixels a side, row-major for even k, column-major for odd k.
inline std::vector<std::uint8_t> MakeArchiveCell(int k)
{
    const auto ku = static_cast<std::size_t>(k);
    const LineImage picture = MakeSpritePicture(240 + (ku * 7) % 61, 240 + (ku * 13) % 61, kDefaultSeed + ku);
    return MakeCellBytes(picture, 0, k % 2 == 1 ? kColumnMajorFlag : 0);
}

// Writes the file and returns its length.
inline std::uint64_t WriteArchiveFile(const std::filesystem::path& path)
{
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < kDistinctCells; ++k) distinct.push_back(MakeArchiveCell(k));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto put = [&out](const auto& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::uint64_t cellBytes = 0;
    for (int i = 0; i < kArchiveCells; ++i) cellBytes += distinct[static_cast<std::size_t>(i % kDistinctCells)].size();
    const std::uint64_t framesOffset = kFirstCellOffset + cellBytes;
    const std::uint64_t choreographyOffset =
        framesOffset + SectionHeader::kSize + FrameRecord::kSize * std::uint64_t{kArchiveFrames};

    FileHeader fileHeader;
    for (std::size_t i = 0; i < fileHeader.preserved.size(); ++i) fileHeader.preserved[i] = static_cast<std::uint8_t>(i);
    fileHeader.framesOffset = static_cast<std::int32_t>(framesOffset);
    fileHeader.choreographyOffset = static_cast<std::int32_t>(choreographyOffset);
    put(Encode(fileHeader));
    put(Encode(SectionHeader{0, kArchiveCells, 0}));
    for (int i = 0; i < kArchiveCells; ++i) {
        std::vector<std::uint8_t>& cell = distinct[static_cast<std::size_t>(i % kDistinctCells)];
        StoreI32(cell.data(), i);  // the cell's id: its position
        put(cell);
    }
    put(Encode(SectionHeader{0, kArchiveFrames, 0}));
    for (int k = 0; k < kArchiveFrames; ++k) {
        FrameRecord frame;
        frame.id = k;
        frame.cell = (k * 37) % kArchiveCells;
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

}  // namespace vkp::bench
