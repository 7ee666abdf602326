// Records keyed by their position in a section, held in one flat array in
// ascending order of position: what an edit changes, inserts or keeps,
// costing the records themselves and an int each, with no node per record.
// Adding in ascending order (the way every edit is built) appends; adding
// out of order inserts in place.
#pragma once

#include <algorithm>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkp {

template <class Value>
class PositionMap {
public:
    using value_type = std::pair<int, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    auto rbegin() const { return entries_.rbegin(); }
    const value_type& front() const { return entries_.front(); }
    const value_type& back() const { return entries_.back(); }

    const_iterator find(int key) const
    {
        const auto it = LowerBound(key);
        return it != entries_.end() && it->first == key ? const_iterator(it) : entries_.end();
    }
    iterator find(int key)
    {
        const auto it = LowerBound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    bool contains(int key) const { return find(key) != end(); }
    // The value at key; throws std::out_of_range where there is none.
    const Value& at(int key) const
    {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("no entry at position " + std::to_string(key));
        return it->second;
    }

    // The value at key, added (value-initialised) when there is none.
    Value& operator[](int key) { return emplace(key, Value{}).first->second; }

    // Adds value at key unless key is there already (as std::map does).
    template <class V>
    std::pair<iterator, bool> emplace(int key, V&& value)
    {
        if (entries_.empty() || entries_.back().first < key) {
            entries_.emplace_back(key, std::forward<V>(value));
            return {entries_.end() - 1, true};
        }
        const auto it = LowerBound(key);
        if (it != entries_.end() && it->first == key) return {it, false};
        return {entries_.emplace(it, key, std::forward<V>(value)), true};
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
    template <class V>
    iterator emplace_hint(const_iterator, int key, V&& value)
    {
        return emplace(key, std::forward<V>(value)).first;
    }
    // Adds or replaces.
    void Set(int key, Value value) { (*this)[key] = std::move(value); }
    void insert_or_assign(int key, Value value) { Set(key, std::move(value)); }
    // Moves other's entries whose keys this lacks into this (as std::map
    // does); the others stay in other.
    void merge(PositionMap& other)
    {
        std::vector<value_type> kept;
        for (value_type& e : other.entries_) {
            if (contains(e.first))
                kept.push_back(std::move(e));
            else
                emplace(e.first, std::move(e.second));
        }
        other.entries_ = std::move(kept);
    }
    // Removes the entry at key, if any; returns how many were removed.
    std::size_t erase(int key)
    {
        const auto it = find(key);
        if (it == end()) return 0;
        entries_.erase(it);
        return 1;
    }

    friend bool operator==(const PositionMap&, const PositionMap&) = default;

private:
    typename std::vector<value_type>::iterator LowerBound(int key)
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& e, int k) { return e.first < k; });
    }
    typename std::vector<value_type>::const_iterator LowerBound(int key) const
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& e, int k) { return e.first < k; });
    }

    std::vector<value_type> entries_;
};

}  // namespace vkp
