// Pictures of cells kept for drawing again, by cell position: the least
// recently used go first once their bytes together (pixels and bookkeeping)
// pass the bound.
#pragma once

#include <QImage>
#include <cstdint>
#include <list>
#include <unordered_map>

class ThumbnailCache {
public:
    explicit ThumbnailCache(std::int64_t byteBound) : bound_(byteBound) {}

    // The picture of cell, made the most recently used; null when none is kept.
    QImage Find(int cell);
    bool Holds(int cell) const { return entries_.count(cell) != 0; }
    // Keeps picture for cell (in place of any earlier one), then lets the
    // least recently used go until the bytes kept are within the bound. A
    // picture larger than the bound alone is not kept.
    void Insert(int cell, QImage picture);
    void Remove(int cell);
    void Clear();

    std::int64_t Bytes() const { return bytes_; }
    std::int64_t Bound() const { return bound_; }
    void SetBound(std::int64_t byteBound);
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        int cell;
        QImage picture;
    };
    using Order = std::list<Entry>;  // the most recently used first
    void Trim();
    // A picture's pixels and what keeping it costs besides: the image's
    // own record, the list's node and the map's.
    static constexpr std::int64_t kEntryOverhead = 192;
    static std::int64_t CostOf(const QImage& picture) { return picture.sizeInBytes() + kEntryOverhead; }

    std::int64_t bound_;
    std::int64_t bytes_ = 0;
    Order order_;
    std::unordered_map<int, Order::iterator> entries_;
};
