// The peer codec of the line benchmarks: libtiff's PackBits, run entirely in
// memory through TIFFClientOpen on an 8-bit grey picture with 256 rows per
// strip, so that each picture line is one PackBits row.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_data.h"

namespace vkp::bench {

// A growable in-memory file for libtiff. The buffer is kept between uses,
// so repeated writes of the same picture neither allocate nor zero memory.
class MemoryTiffFile {
public:
    explicit MemoryTiffFile(std::size_t capacity) : capacity_(capacity), data_(new std::uint8_t[capacity]) {}

    void Reset()
    {
        size_ = 0;
        pos_ = 0;
    }
    void Assign(const std::uint8_t* bytes, std::size_t n)
    {
        Reserve(n);
        std::memcpy(data_.get(), bytes, n);
        size_ = n;
        pos_ = 0;
    }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

    // Opens a TIFF handle over this file, from its start; mode as for TIFFOpen.
    TIFF* Open(const char* mode)
    {
        pos_ = 0;
        return TIFFClientOpen("memory", mode, this, &Read, &Write, &Seek, &Close, &Size, &Map, &Unmap);
    }

private:
    void Reserve(std::size_t n)
    {
        if (n <= capacity_) return;
        const std::size_t grown = std::max(n, capacity_ * 2);
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
        std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = grown;
    }

    static MemoryTiffFile& Self(thandle_t h) { return *static_cast<MemoryTiffFile*>(h); }

    static tmsize_t Read(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiffFile& f = Self(h);
        const std::size_t k = std::min(static_cast<std::size_t>(n), f.size_ - std::min(f.pos_, f.size_));
        std::memcpy(buf, f.data_.get() + f.pos_, k);
        f.pos_ += k;
        return static_cast<tmsize_t>(k);
    }
    static tmsize_t Write(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiffFile& f = Self(h);
        const std::size_t end = f.pos_ + static_cast<std::size_t>(n);
        f.Reserve(end);
        if (f.pos_ > f.size_) std::memset(f.data_.get() + f.size_, 0, f.pos_ - f.size_);
        std::memcpy(f.data_.get() + f.pos_, buf, static_cast<std::size_t>(n));
        f.pos_ = end;
        f.size_ = std::max(f.size_, end);
        return n;
    }
    static toff_t Seek(thandle_t h, toff_t off, int whence)
    {
        MemoryTiffFile& f = Self(h);
        switch (whence) {
        case SEEK_SET: f.pos_ = static_cast<std::size_t>(off); break;
        case SEEK_CUR: f.pos_ += static_cast<std::size_t>(off); break;
        case SEEK_END: f.pos_ = f.size_ + static_cast<std::size_t>(off); break;
        default: return static_cast<toff_t>(-1);
        }
        return f.pos_;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return Self(h).size_; }
    static int Map(thandle_t h, void** base, toff_t* size)
    {
        *base = Self(h).data_.get();
        *size = Self(h).size_;
        return 1;
    }
    static void Unmap(thandle_t, void*, toff_t) {}

    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

constexpr std::uint32_t kRowsPerStrip = 256;

// Writes the picture as a PackBits TIFF into file (whose old content goes).
inline void TiffEncode(const LineImage& image, MemoryTiffFile& file)
{
    file.Reset();
    TIFF* tif = file.Open("w");
    if (!tif) throw std::runtime_error("TIFFClientOpen for writing failed");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.rows));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    const std::size_t stripBytes = std::size_t{kRowsPerStrip} * image.width;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::size_t offset = s * stripBytes;
        const std::size_t n = std::min(stripBytes, image.pixels.size() - offset);
        // libtiff takes a non-const buffer but PackBits leaves it unchanged.
        void* strip = const_cast<std::uint8_t*>(image.pixels.data() + offset);
        if (TIFFWriteEncodedStrip(tif, s, strip, static_cast<tmsize_t>(n)) < 0)
            throw std::runtime_error("TIFFWriteEncodedStrip failed");
    }
    TIFFClose(tif);
}

// An open PackBits TIFF in memory whose strips decode into a picture buffer.
class TiffDecoder {
public:
    explicit TiffDecoder(MemoryTiffFile& file) : tif_(file.Open("r"))
    {
        if (!tif_) throw std::runtime_error("TIFFClientOpen for reading failed");
    }
    ~TiffDecoder() { TIFFClose(tif_); }
    TiffDecoder(const TiffDecoder&) = delete;
    TiffDecoder& operator=(const TiffDecoder&) = delete;

    void DecodeAll(std::uint8_t* out, std::size_t size)
    {
        const std::uint32_t strips = TIFFNumberOfStrips(tif_);
        const std::size_t stripBytes = static_cast<std::size_t>(TIFFStripSize(tif_));
        for (std::uint32_t s = 0; s < strips; ++s) {
            const std::size_t offset = s * stripBytes;
            const std::size_t n = std::min(stripBytes, size - offset);
            if (TIFFReadEncodedStrip(tif_, s, out + offset, static_cast<tmsize_t>(n)) < 0)
                throw std::runtime_error("TIFFReadEncodedStrip failed");
        }
    }

private:
    TIFF* tif_;
};

}  // namespace vkp::bench
