// A long run of new bytes made piece by piece where it is used (written,
// or compared with what a file holds), so that a million records are never
// held twice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace vkp {

// Writes bytes [from, from + out.size()) of the run into out.
using ByteMaker = std::function<void(std::uint64_t from, std::span<std::uint8_t> out)>;

}  // namespace vkp
