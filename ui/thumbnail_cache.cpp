/*
 * Keeps entries in a list ordered by use, with a map from cell to list node, so finding, renewing
 * and dropping need no search of the list.
 */
#include "ui/thumbnail_cache.h"

#include <utility>

QImage ThumbnailCache::Find(int cell)
{
    const auto it = entries_.find(cell);
    if (it == entries_.end()) return {};
    // Splicing relinks the node without copying it, so the iterator in the map stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->picture;
}

void ThumbnailCache::Insert(int cell, QImage picture)
{
    Remove(cell);
    // Taken before the move below empties picture.
    const std::int64_t cost = CostOf(picture);
    if (cost > bound_) return;
    order_.push_front(Entry{cell, std::move(picture)});
    entries_[cell] = order_.begin();
    bytes_ += cost;
    Trim();
}

void ThumbnailCache::Remove(int cell)
{
    const auto it = entries_.find(cell);
    if (it == entries_.end()) return;
    bytes_ -= CostOf(it->second->picture);
    order_.erase(it->second);
    entries_.erase(it);
}

void ThumbnailCache::Clear()
{
    order_.clear();
    entries_.clear();
    bytes_ = 0;
}

void ThumbnailCache::SetBound(std::int64_t byteBound)
{
    bound_ = byteBound;
    Trim();
}

void ThumbnailCache::Trim()
{
    while (bytes_ > bound_ && !order_.empty()) Remove(order_.back().cell);
}
