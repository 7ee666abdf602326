// What the fuzz targets share: a check that stops the run as a finding, and
// the split of one input into a header and the bytes after it, and the
// lines of a text input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

// A broken promise of the code under test: report it and abort, which
// libFuzzer records as a crash with the input that caused it.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace vkp::fuzz {

using Bytes = std::span<const std::uint8_t>;

inline bool SameBytes(Bytes a, Bytes b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The number of lines of a text: one more than its line feeds.
inline int LineCount(std::string_view text)
{
    int lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace vkp::fuzz
