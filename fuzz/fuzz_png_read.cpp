// Change Image with a PNG picture: any bytes read as a picture file, with
// colours mapped and without. The reader either refuses the file with an
// error or gives one palette index for every pixel of a picture within the
// size limit, which packs into a cell that unpacks to those very indices.
#include <cstdint>
#include <span>
#include <vector>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "fuzz_check.h"
#include "image/picture_file.h"

using namespace vkp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    for (const bool mapColours : {false, true}) {
        Picture picture;
        try {
            picture = ReadPicture(file, {.mapColours = mapColours});
        } catch (const TruecolourPictureError&) {
            FUZZ_CHECK(!mapColours);
            continue;
        } catch (const VkpError&) {
            continue;
        }
        const PixelRows& rows = picture.rows;
        FUZZ_CHECK(rows.width >= 1 && rows.width <= kMaxImageSide);
        FUZZ_CHECK(rows.height >= 1 && rows.height <= kMaxImageSide);
        const std::size_t pixels = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.height);
        FUZZ_CHECK(rows.stride >= static_cast<std::size_t>(rows.width));
        FUZZ_CHECK(rows.pixelData.size() >= rows.stride * static_cast<std::size_t>(rows.height - 1) +
                                                static_cast<std::size_t>(rows.width));
        if (picture.format == PictureFormat::Png) FUZZ_CHECK(picture.ownIndices.size() == pixels);
        FUZZ_CHECK(!picture.note.mapped || (mapColours && picture.note.pixels == pixels &&
                                            picture.note.inexactPixels <= pixels));
        FUZZ_CHECK(picture.note.foreignIndices <= picture.note.usedIndices && picture.note.usedIndices <= 256);

        // Packed and unpacked again, both orientations: the same indices.
        for (const std::int32_t flags : {0, 1}) {
            const std::vector<std::uint8_t> cell = EncodePackedCell(PackCell(picture, 0, flags));
            const CellHeader header = DecodeCellHeader(cell.data());
            const auto cellData = std::span<const std::uint8_t>(cell).subspan(CellHeader::kSize);
            const IndexedImage back = UnpackCellToImage(LoadDecodeState(header, cellData), cellData);
            FUZZ_CHECK(back.width == rows.width && back.height == rows.height);
            for (std::int32_t r = 0; r < rows.height; ++r) {
                const std::size_t top = static_cast<std::size_t>(rows.height - 1 - r);
                FUZZ_CHECK(fuzz::SameBytes(
                    std::span(back.indices).subspan(top * static_cast<std::size_t>(rows.width),
                                                    static_cast<std::size_t>(rows.width)),
                    rows.Row(r)));
            }
        }
    }
    return 0;
}
