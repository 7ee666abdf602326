// The line packing rules written out step by step, one byte at a time, with
// no attention to speed. The tests hold the production codec to these
// procedures byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkp::oracle {

inline std::int32_t CountRun(const std::uint8_t* line, std::int32_t pos, std::int32_t len)
{
    std::int32_t count = 0;
    std::int32_t k = pos + 1;
    while (k < len && count < 127 && line[k] == line[pos]) {
        count = count + 1;
        k = k + 1;
    }
    return count;
}

inline std::int32_t CountLiteral(const std::uint8_t* line, std::int32_t pos, std::int32_t len)
{
    const std::int32_t remaining = len - pos;
    if (remaining <= 2) return remaining;
    std::int32_t count = 1;
    std::int32_t k = pos + 2;
    while (k <= len && count < 127) {
        if (k <= len - 2 && line[k - 1] == line[k] && line[k] == line[k + 1]) return count;
        count = count + 1;
        k = k + 1;
    }
    return count;
}

// Packs the whole line and returns the packed bytes.
inline std::vector<std::uint8_t> PackLine(const std::vector<std::uint8_t>& bytes)
{
    const std::uint8_t* line = bytes.data();
    const auto len = static_cast<std::int32_t>(bytes.size());
    std::vector<std::uint8_t> out;
    std::int32_t i = 0;
    std::int32_t total = 0;
    while (i < len) {
        const std::int32_t a = CountRun(line, i, len);
        if (a >= 2) {
            out.push_back(static_cast<std::uint8_t>(2 * a + 1));
            out.push_back(line[i]);
            total = total + 2;
            i = i + a + 1;
        } else {
            const std::int32_t c = CountLiteral(line, i, len);
            out.push_back(static_cast<std::uint8_t>(2 * c - 2));
            for (std::int32_t j = i; j <= i + c - 1; ++j) out.push_back(line[j]);
            total = total + c + 1;
            i = i + c;
        }
    }
    (void)total;  // equals out.size()
    return out;
}

// Unpacks n bytes read from the front of stream, where a read past its end
// gives 0xFF, and returns every pixel they yield.
inline std::vector<std::uint8_t> UnpackLine(const std::vector<std::uint8_t>& stream, std::int32_t n)
{
    std::size_t at = 0;
    auto read = [&]() -> std::uint8_t {
        const std::uint8_t b = at < stream.size() ? stream[at] : std::uint8_t{0xFF};
        ++at;
        return b;
    };
    std::vector<std::uint8_t> out;
    while (n > 0) {
        const std::uint8_t c = read();
        n = n - 1;
        const std::int32_t count = (c >> 1) + 1;
        if (n == 0) break;
        if (c & 1) {
            const std::uint8_t v = read();
            n = n - 1;
            for (std::int32_t j = 0; j < count; ++j) out.push_back(v);
        } else {
            for (std::int32_t j = 0; j < count; ++j) {
                out.push_back(read());
                n = n - 1;
                if (n == 0) break;
            }
        }
    }
    return out;
}

}  // namespace vkp::oracle
