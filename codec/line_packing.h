// Run-length packing of one cell line.
//
// A packed line is a sequence of packets. Control byte c: count = (c >> 1) + 1;
// bit 0 set: a repeat packet (c, value) giving value count times; clear: a
// literal packet (c, count bytes). The encoder is greedy and deterministic:
// repeats only for 3..128 equal bytes, literals of 1..127 bytes, two equal
// bytes always inside a literal. The decoder also takes repeats of 1 or 2
// and literals of 128, and swallows a lone last byte of its span (the
// cell's terminator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vkp {

// Bytes after line[pos] equal to it, consecutive, at most 127 (0 when pos
// is at or past the line end).
std::int32_t CountRun(std::span<const std::uint8_t> line, std::size_t pos);

// Length of the literal packet that starts at pos: up to the first run of
// three equal bytes beginning after pos, the line end, or 127. One or two
// bytes left at the line end give 1 or 2; 0 when pos is at or past the end.
std::int32_t CountLiteral(std::span<const std::uint8_t> line, std::size_t pos);

// Largest packed size of a line of len bytes (all literals).
constexpr std::size_t PackedLineBound(std::size_t len) { return len + (len + 126) / 127; }

// Packs line (any length) into out, which must hold
// PackedLineBound(line.size()) bytes; the bytes of out past the returned
// count, up to that bound, are scratch and may be overwritten. Returns the
// number of packed bytes. The same line always gives the same bytes.
std::size_t PackLine(std::span<const std::uint8_t> line, std::uint8_t* out);

// Packs line and appends the packets to out. Returns the bytes appended.
std::size_t PackLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out);

// Number of pixels the packed span yields (what UnpackLine would write
// into an out without limit).
std::size_t UnpackedLineSize(std::span<const std::uint8_t> packed);

// Unpacks the packed span into out and returns the number of pixels
// written, min(UnpackedLineSize(packed), out.size()). Pixels beyond
// out.size() are dropped; the whole span is always consumed and nothing
// outside it is read; bytes of out past the returned count are left as
// they were. A lone last byte of the span yields nothing, and a literal
// cut by the span's end gives the bytes it has.
std::size_t UnpackLine(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

}  // namespace vkp
