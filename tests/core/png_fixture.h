// PNG files for tests, made and taken apart with libspng itself (and zlib's
// checksum for chunks edited by hand), independently of the code under test.
#pragma once

#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkp::test {

struct PngRecipe {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t colourType = SPNG_COLOR_TYPE_INDEXED;
    std::uint8_t depth = 8;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE, for indexed pictures
    // Samples row by row from the top, every channel of every pixel, each
    // below 2^depth (depth 16 is not used here).
    std::vector<std::uint8_t> samples;
};

inline int Channels(std::uint8_t colourType)
{
    switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

inline std::vector<std::uint8_t> MakePng(const PngRecipe& recipe)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{recipe.width, recipe.height, recipe.depth, recipe.colourType, 0, 0,
                   static_cast<std::uint8_t>(recipe.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    if (spng_set_ihdr(ctx.get(), &ihdr)) throw std::runtime_error("spng_set_ihdr");
    if (!recipe.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(recipe.palette.size());
        for (std::size_t i = 0; i < recipe.palette.size(); ++i)
            plte.entries[i] = {recipe.palette[i][0], recipe.palette[i][1], recipe.palette[i][2], 0};
        if (spng_set_plte(ctx.get(), &plte)) throw std::runtime_error("spng_set_plte");
    }
    // Rows packed as the file stores them: samples from the high bits.
    const std::size_t perRow = recipe.width * static_cast<std::size_t>(Channels(recipe.colourType));
    const std::size_t rowBytes = (perRow * recipe.depth + 7) / 8;
    std::vector<std::uint8_t> packed(rowBytes * recipe.height, 0);
    for (std::size_t r = 0; r < recipe.height; ++r)
        for (std::size_t k = 0; k < perRow; ++k) {
            const std::size_t bit = k * recipe.depth;
            packed[r * rowBytes + bit / 8] |=
                static_cast<std::uint8_t>(recipe.samples.at(r * perRow + k) << (8 - recipe.depth - bit % 8));
        }
    if (int e = spng_encode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        throw std::runtime_error(std::string("spng_encode_image: ") + spng_strerror(e));
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) throw std::runtime_error("spng_get_png_buffer");
    std::vector<std::uint8_t> file(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return file;
}

// An 8-bit indexed PNG as decoded by the library.
struct DecodedPng {
    spng_ihdr ihdr{};
    std::vector<std::array<std::uint8_t, 3>> palette;
    bool hasTransparency = false;
    std::vector<std::uint8_t> samples;  // as stored, rows from the top
};

inline DecodedPng DecodePng(const std::vector<std::uint8_t>& file)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), file.data(), file.size());
    DecodedPng png;
    if (int e = spng_get_ihdr(ctx.get(), &png.ihdr)) throw std::runtime_error(spng_strerror(e));
    std::size_t size = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size);
    png.samples.resize(size);
    if (int e = spng_decode_image(ctx.get(), png.samples.data(), size, SPNG_FMT_PNG, 0))
        throw std::runtime_error(spng_strerror(e));
    spng_plte plte{};
    if (spng_get_plte(ctx.get(), &plte) == 0)
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            png.palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    png.hasTransparency = spng_get_trns(ctx.get(), &trns) == 0;
    return png;
}

// A chunk of a PNG file: where it starts (its length field) and its type.
struct PngChunk {
    std::size_t offset = 0;
    std::uint32_t length = 0;
    std::string type;
    std::size_t End() const { return offset + 12 + length; }
};

inline std::vector<PngChunk> ChunksOf(const std::vector<std::uint8_t>& file)
{
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        PngChunk c;
        c.offset = at;
        c.length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                   std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunks.push_back(c);
        at = c.End();
    }
    return chunks;
}

// Writes the right checksum for the chunk at offset after its bytes were edited.
inline void FixChunkCrc(std::vector<std::uint8_t>& file, const PngChunk& c)
{
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, &file[c.offset + 4], static_cast<uInt>(4 + c.length)));
    for (int k = 0; k < 4; ++k) file[c.offset + 8 + c.length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
}

}  // namespace vkp::test
