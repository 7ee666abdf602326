/*
 * Turns the bitmaps the core makes for cells into indexed QImages and keeps them in pictures_, a
 * map from cell position to picture. Picture answers from the map and falls back on Load, while
 * Preview goes straight to Load, which stores each picture it read before returning it. The
 * document's notifications drop the pictures concerned first and emit PicturesChanged after, so a
 * listener that asks again at once gets a fresh one.
 */
#include "ui/cell_pictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <climits>
#include <cstring>
#include <string>

#include "base/pixel_rows.h"
#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "image/bitmap_header.h"
#include "image/palette.h"
#include "ui/message_text.h"
#include "ui/path_text.h"

QImage FromBitmap(const vkp::CellHeader& cell, const std::vector<std::uint8_t>& bitmap)
{
    const std::size_t stride = vkp::BitmapStride(static_cast<std::size_t>(cell.width));
    // Pictures are held to the memory Qt lets one picture take.
    const std::uint64_t limit = std::uint64_t(std::max(0, QImageReader::allocationLimit())) << 20;
    // The limit is in bytes, made from Qt's megabytes: 128 becomes 134217728. Zero means no limit,
    // and the product is taken in 64 bits.
    if (limit != 0 && stride * static_cast<std::uint64_t>(cell.height) > limit)
        throw vkp::VkpError("The picture of " + std::to_string(cell.width) + " x " + std::to_string(cell.height) +
                            " pixels is larger than the preview can load.");
    QImage image(cell.width, cell.height, QImage::Format_Indexed8);
    if (image.isNull())
        throw vkp::VkpError("The picture of " + std::to_string(cell.width) + " x " + std::to_string(cell.height) +
                            " pixels is larger than the preview can load.");
    const std::uint8_t* palette = bitmap.data() + (vkp::kBitmapPrefixSize - vkp::kPaletteBytes);
    QList<QRgb> colours(vkp::kPaletteEntries);
    // The entries are four bytes each, blue first, so red is read from offset 2; the fourth byte
    // is not used.
    for (std::size_t k = 0; k < vkp::kPaletteEntries; ++k)
        colours[qsizetype(k)] = qRgb(palette[4 * k + 2], palette[4 * k + 1], palette[4 * k]);
    image.setColorTable(colours);
    const std::uint8_t* rows = bitmap.data() + vkp::kBitmapPrefixSize;
    for (int y = 0; y < cell.height; ++y)
        std::memcpy(image.scanLine(y), rows + std::size_t(cell.height - 1 - y) * stride, std::size_t(cell.width));
    return image;
}

CellPictures::CellPictures(vkp::DocumentState& doc, QObject* parent) : QObject(parent), doc_(doc)
{
    doc_.AddObserver(*this);
}

CellPictures::~CellPictures() { doc_.RemoveObserver(*this); }

QImage CellPictures::Picture(int i)
{
    const auto known = pictures_.find(i);
    // A null image stored for an empty cell counts as known too, so that cell is not read again.
    if (known != pictures_.end()) return known->second;
    return Load(i);
}

QImage CellPictures::Preview(int i) { return Load(i); }

QImage CellPictures::PictureOrNull(int i)
{
    try {
        return Picture(i);
    } catch (const std::exception&) {
        return {};
    }
}

QImage CellPictures::Load(int i)
{
    if (!doc_.IsOpen() || i < 0 || i >= doc_.index.CellCount()) return {};
    const vkp::CellHeader& cell = doc_.index.cells[static_cast<std::size_t>(i)];
    QImage picture;
    try {
        const auto bitmap = vkp::CellBitmap(doc_, i);
        if (bitmap) picture = FromBitmap(cell, *bitmap);
    } catch (const vkp::FileChangedError&) {
        throw;
    } catch (const vkp::VkpError& e) {
        // The two texts go into one arg call, so a percent sign in the file name is not taken for
        // a place marker.
        throw vkp::VkpError(QStringLiteral("Could not show cell %1 of %2.\n\n%3")
                                .arg(i)
                                .arg(QFileInfo(vkp::ToText(doc_.archivePath)).fileName(), vkp::What(e))
                                .toLocal8Bit()
                                .toStdString());
    }
    // A failed read throws before this line: nothing is stored for it, and the next request tries
    // again.
    pictures_[i] = picture;
    return picture;
}

void CellPictures::OnDocumentOpened(const vkp::DocumentState&)
{
    pictures_.clear();
    emit PicturesChanged(0, INT_MAX);
}

void CellPictures::OnDocumentClosed(const vkp::DocumentState& doc) { OnDocumentOpened(doc); }

void CellPictures::OnCellsChanged(const vkp::DocumentState&, int first, int last)
{
    // Both ends are included: first 3 and last 5 drop 3, 4 and 5.
    pictures_.erase(pictures_.lower_bound(first), pictures_.upper_bound(last));
    emit PicturesChanged(first, last);
}

// Pictures are held by position: records added, removed or moved shift
// the positions, so every picture is forgotten.
void CellPictures::OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int, int)
{
    if (section == vkp::Section::Cells) OnDocumentOpened(doc);
}

void CellPictures::OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int, int)
{
    if (section == vkp::Section::Cells) OnDocumentOpened(doc);
}

void CellPictures::OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int, int, int)
{
    if (section == vkp::Section::Cells) OnDocumentOpened(doc);
}
