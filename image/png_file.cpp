#include "image/png_file.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "base/vkp_error.h"
#include "image/colour_match.h"
#include "image/palette.h"

namespace vkp {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Largest ancillary chunk the reader keeps (text, profiles, ...) and the
// most all of them may hold together; the image data itself is streamed
// and bound by the picture's size limit.
constexpr std::size_t kChunkLimit = 4u << 20;
constexpr std::size_t kChunkCacheLimit = 8u << 20;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

struct FreeBuffer {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

std::uint32_t LoadU32Be(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The library's error as a sentence about the file.
[[noreturn]] void ThrowReadError(int error, std::span<const std::uint8_t> file)
{
    const std::string detail = std::string(" (") + spng_strerror(error) + ")";
    switch (error) {
    case SPNG_IO_EOF:
    case SPNG_IO_ERROR:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT:
        throw VkpError("The PNG picture is cut short: the file ends before its image data does" + detail + ".",
                       file.size());
    case SPNG_ECHUNK_CRC:
        throw VkpError("The PNG picture is damaged: a chunk's checksum does not match its contents" + detail +
                       ".");
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER:
        throw VkpError("The PNG picture is damaged: its compressed image data cannot be unpacked" + detail + ".");
    case SPNG_EDUP_PLTE:
        throw VkpError("The PNG picture is damaged: its palette chunk (PLTE), which may appear once, appears twice" +
                       detail + ".");
    case SPNG_ECHUNK_POS:
    case SPNG_ENOPLTE:
        throw VkpError("The PNG picture is damaged: its chunks are missing or out of order" + detail + ".");
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        if (file.size() >= 24)
            throw VkpError("The PNG picture declares " + std::to_string(LoadU32Be(&file[16])) + " x " +
                               std::to_string(LoadU32Be(&file[20])) +
                               " pixels; pictures of 1 to 16384 pixels a side can be used.",
                           16);
        break;
    case SPNG_ECHUNK_LIMITS:
        throw VkpError("The PNG picture holds more extra data (text, colour profiles) than can be read: "
                       "more than 4 MiB in one chunk or 8 MiB in all" + detail + ".");
    default:
        break;
    }
    throw VkpError("The PNG picture cannot be read" + detail + ".");
}

void Check(int error, std::span<const std::uint8_t> file)
{
    if (error != 0) ThrowReadError(error, file);
}

std::string TruecolourKind(std::uint8_t colourType)
{
    switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return "a greyscale PNG";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return "a greyscale PNG with alpha";
    case SPNG_COLOR_TYPE_TRUECOLOR: return "an RGB PNG";
    default: return "an RGBA PNG";
    }
}

// Room for one more row of indices at the end; the storage grows with the
// rows the file really holds, not with the size its header claims.
std::uint8_t* AppendRow(std::vector<std::uint8_t>& indices, std::size_t width)
{
    const std::size_t at = indices.size();
    indices.resize(at + width);
    return indices.data() + at;
}

// Decodes every row in the given output format, handing each finished row
// to take(row number from the top, bytes). Rows of an interlaced picture
// are finished only by its last pass, so they are kept whole until then.
template <typename Take>
void DecodeRows(spng_ctx* ctx, std::span<const std::uint8_t> file, const spng_ihdr& ihdr, int format, Take take)
{
    std::size_t imageBytes = 0;
    Check(spng_decoded_image_size(ctx, format, &imageBytes), file);
    const std::size_t rowBytes = imageBytes / ihdr.height;
    Check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE), file);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    // Zeroed: each pass of an interlaced picture fills in only its own
    // pixels (bits, below 8 bits a pixel) of the rows. calloc's fresh pages
    // take no memory until a row is written.
    const std::unique_ptr<std::uint8_t, FreeBuffer> buffer(
        static_cast<std::uint8_t*>(std::calloc(interlaced ? imageBytes : rowBytes, 1)));
    if (!buffer) throw VkpError("Not enough memory to read a PNG picture of " + std::to_string(ihdr.width) + " x " +
                                std::to_string(ihdr.height) + " pixels.");
    int status = 0;
    do {
        spng_row_info row{};
        // A pass of an interlaced picture may hold no rows at all (the
        // later passes of one row high): the image can end here.
        const int info = spng_get_row_info(ctx, &row);
        if (info == SPNG_EOI) break;
        Check(info, file);
        std::uint8_t* out = buffer.get() + (interlaced ? row.row_num * rowBytes : 0);
        status = spng_decode_row(ctx, out, rowBytes);
        if (status != 0 && status != SPNG_EOI) ThrowReadError(status, file);
        if (!interlaced) take(row.row_num, std::span<const std::uint8_t>(out, rowBytes));
    } while (status != SPNG_EOI);
    if (interlaced)
        for (std::uint32_t r = 0; r < ihdr.height; ++r)
            take(r, std::span<const std::uint8_t>(buffer.get() + r * rowBytes, rowBytes));
    // The chunks after the image data up to the end marker: a damaged or
    // misplaced one there refuses the file as well.
    Check(spng_decode_chunks(ctx), file);
}

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> file)
{
    return file.size() >= sizeof kPngSignature && std::equal(std::begin(kPngSignature), std::end(kPngSignature), file.begin());
}

namespace {

// The library keeps the first palette chunk and passes over a second one
// before the image data; the format allows one.
void RequireOnePalette(std::span<const std::uint8_t> file)
{
    int palettes = 0;
    for (std::size_t at = sizeof kPngSignature; file.size() - at >= 12;) {
        const std::uint64_t length = LoadU32Be(&file[at]);
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                       file.begin() + static_cast<std::ptrdiff_t>(at) + 8, "PLTE") &&
            ++palettes > 1)
            ThrowReadError(SPNG_EDUP_PLTE, file);
        if (length > file.size() - at - 12) break;  // cut short: the library says so
        at += 12 + static_cast<std::size_t>(length);
    }
}

}  // namespace

Picture ReadPngPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options)
{
    if (file.size() >= sizeof kPngSignature) RequireOnePalette(file);
    const Context ctx(spng_ctx_new(0));
    if (!ctx) throw VkpError("Not enough memory to read a PNG picture.");
    spng_set_image_limits(ctx.get(), kMaxImageSide, kMaxImageSide);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    Check(spng_set_png_buffer(ctx.get(), file.data(), file.size()), file);

    spng_ihdr ihdr{};
    Check(spng_get_ihdr(ctx.get(), &ihdr), file);
    const std::size_t width = ihdr.width;
    const std::size_t height = ihdr.height;

    Picture picture;
    picture.format = PictureFormat::Png;
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        const unsigned depth = ihdr.bit_depth;
        picture.kind = std::to_string(depth) + "-bit indexed PNG";
        DecodeRows(ctx.get(), file, ihdr, SPNG_FMT_PNG, [&](std::uint32_t, std::span<const std::uint8_t> row) {
            // Rows arrive top first; indices packed from the high bits.
            std::uint8_t* out = AppendRow(picture.ownIndices, width);
            if (depth == 8) {
                std::copy_n(row.begin(), width, out);
                return;
            }
            const unsigned mask = (1u << depth) - 1;
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * depth;
                const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
                out[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
            }
        });
        spng_plte plte{};
        const int paletteStatus = spng_get_plte(ctx.get(), &plte);
        if (paletteStatus != 0 && paletteStatus != SPNG_ECHUNKAVAIL) ThrowReadError(paletteStatus, file);
        std::vector<Rgb> palette;
        for (std::uint32_t i = 0; paletteStatus == 0 && i < plte.n_entries && i < 256; ++i)
            palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
        SetOwnRows(picture, width, height);
        NotePalette(picture, palette);
        return picture;
    }

    const std::string kind = TruecolourKind(ihdr.color_type);
    if (!options.mapColours) throw TruecolourPictureError(kind);
    picture.kind = kind.substr(kind.find(' ') + 1);
    NearestColourMap map;
    DecodeRows(ctx.get(), file, ihdr, SPNG_FMT_RGB8, [&](std::uint32_t, std::span<const std::uint8_t> row) {
        std::uint8_t* out = AppendRow(picture.ownIndices, width);
        for (std::size_t x = 0; x < width; ++x) out[x] = map.Map({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    });
    SetMappedRows(picture, width, height, map);
    return picture;
}

namespace {

[[noreturn]] void FailToEncode(int error)
{
    throw VkpError(std::string("The PNG picture could not be made (") + spng_strerror(error) + ").");
}

void RequireEncodable(std::int32_t width, std::int32_t height, std::size_t pixels)
{
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        pixels != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw VkpError("A " + std::to_string(width) + " x " + std::to_string(height) + " picture of " +
                       std::to_string(pixels) + " pixels cannot be written as a PNG picture.");
}

// An encoder of the editor's PNG for a width x height picture, writing into
// out, its header, palette and transparency set.
Context StartPng(std::int32_t width, std::int32_t height, std::optional<std::uint8_t> transparent,
                 std::vector<std::uint8_t>& out)
{
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw VkpError("Not enough memory to write a PNG picture.");
    auto write = [](spng_ctx*, void* user, void* data, std::size_t length) -> int {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(user);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + length);
        return 0;
    };
    int error = spng_set_png_stream(ctx.get(), write, &out);
    if (error) FailToEncode(error);

    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    if ((error = spng_set_ihdr(ctx.get(), &ihdr))) FailToEncode(error);
    spng_plte plte{};
    plte.n_entries = kPaletteEntries;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
        plte.entries[i] = {c.red, c.green, c.blue, 0};
    }
    if ((error = spng_set_plte(ctx.get(), &plte))) FailToEncode(error);
    if (transparent) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<std::uint32_t>(*transparent) + 1;
        std::fill_n(trns.type3_alpha, trns.n_type3_entries, std::uint8_t{255});
        trns.type3_alpha[*transparent] = 0;
        if ((error = spng_set_trns(ctx.get(), &trns))) FailToEncode(error);
    }
    return ctx;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const IndexedImage& image, std::optional<std::uint8_t> transparent)
{
    RequireEncodable(image.width, image.height, image.indices.size());
    std::vector<std::uint8_t> out;
    const Context ctx = StartPng(image.width, image.height, transparent, out);
    if (const int error = spng_encode_image(ctx.get(), image.indices.data(), image.indices.size(), SPNG_FMT_PNG,
                                            SPNG_ENCODE_FINALIZE))
        FailToEncode(error);
    return out;
}

std::vector<std::uint8_t> EncodePngRows(std::int32_t width, std::int32_t height, const PngRowSource& row,
                                        std::optional<std::uint8_t> transparent)
{
    RequireEncodable(width, height, static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0));
    std::vector<std::uint8_t> out;
    const Context ctx = StartPng(width, height, transparent, out);
    int error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (error) FailToEncode(error);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::span<const std::uint8_t> bytes = row(y);
        if (bytes.size() != static_cast<std::size_t>(width))
            throw VkpError("Row " + std::to_string(y) + " of a PNG picture " + std::to_string(width) +
                           " pixels wide came with " + std::to_string(bytes.size()) + " pixels.");
        error = spng_encode_row(ctx.get(), bytes.data(), bytes.size());
        if (error != 0 && !(error == SPNG_EOI && y == height - 1)) FailToEncode(error);
    }
    return out;
}

}  // namespace vkp
