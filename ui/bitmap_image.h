// The picture of a complete bitmap file's bytes, as both windows show cells.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>

// A null image when the bytes are no bitmap Qt can read.
inline QImage BitmapImage(std::span<const std::uint8_t> bitmapFile)
{
    return QImage::fromData(bitmapFile.data(), static_cast<int>(bitmapFile.size()), "BMP");
}
