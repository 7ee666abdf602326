/*
 * Turns the filter text into two lists, ranges and tests, and checks cells against them. Parse
 * fills both in one pass over the text and throws at the first term it cannot read, so a caller
 * gets a whole filter or none. Matches wants a cell inside one of the ranges, if there are any,
 * and then asks Holds about the tests until one fails. FilterCells runs Matches over the index,
 * taking use counts from a CellUsage that must already be counted for that same index.
 */
#include "document/cell_filter.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "base/vkp_error.h"

namespace vkp {
namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
    // which a non-ASCII byte can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A whole decimal number of at most ten digits, nothing else.
std::optional<std::int64_t> Number(std::string_view text)
{
    // Ten digits always fit in 64 bits, so the conversion below cannot overflow.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and accepts a minus sign, so "12x"
    // fails on end and "-5" on the sign of value.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

[[noreturn]] void Refuse(std::string_view term)
{
    throw VkpError("\"" + std::string(term) +
                   "\" is not a filter term. Use positions (12, 10-20, 100-), ids (#7, #3-9), used, unused, "
                   "empty, w>N, w<N, w=N, h>N, h<N, h=N, and ! before a word to turn it around.");
}

}  // namespace

CellFilter CellFilter::Parse(std::string_view text)
{
    CellFilter filter;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" \t,", at);
        const std::string_view raw = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Steps past one separator only; a run of them, as in "12, 20", gives empty pieces that
        // are skipped.
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (raw.empty()) continue;
        // body views term, so term has to live as long as the loop step; raw keeps the user's own
        // spelling for the error message.
        const std::string term = Lower(raw);
        std::string_view body = term;

        // A range of positions or ids.
        const bool byId = body.front() == '#';
        if (byId) body.remove_prefix(1);
        if (!body.empty() && std::isdigit(static_cast<unsigned char>(body.front()))) {
            const std::size_t dash = body.find('-');
            const auto low = Number(body.substr(0, dash));
            // With no dash, substr takes the whole body and high stays equal to low: "12" gives
            // 12..12, "10-20" gives 10..20, and "100-" runs to the largest 64-bit value.
            std::optional<std::int64_t> high = low;
            if (dash != std::string_view::npos)
                high = dash + 1 == body.size() ? std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max())
                                               : Number(body.substr(dash + 1));
            if (!low || !high || *high < *low) Refuse(raw);
            filter.ranges_.push_back(Range{byId, *low, *high});
            continue;
        }
        // A # must be followed by a digit, so "#" alone and "#used" end here.
        if (byId) Refuse(raw);

        Test test;
        test.negated = body.front() == '!';
        if (test.negated) body.remove_prefix(1);
        if (body == "used" || body == "unused") {
            test.kind = Kind::Used;
            // Flips the flag instead of setting it, so "!unused" comes out the same as "used".
            if (body == "unused") test.negated = !test.negated;
        } else if (body == "empty") {
            test.kind = Kind::Empty;
        } else if (body.size() > 2 && (body[0] == 'w' || body[0] == 'h') &&
                   (body[1] == '>' || body[1] == '<' || body[1] == '=')) {
            const auto n = Number(body.substr(2));
            if (!n) Refuse(raw);
            test.n = *n;
            const bool wide = body[0] == 'w';
            test.kind = body[1] == '>' ? (wide ? Kind::WiderThan : Kind::TallerThan)
                        : body[1] == '<' ? (wide ? Kind::NarrowerThan : Kind::ShorterThan)
                                         : (wide ? Kind::WidthIs : Kind::HeightIs);
        } else {
            Refuse(raw);
        }
        filter.tests_.push_back(test);
    }
    return filter;
}

bool CellFilter::Holds(const Test& test, const CellHeader& cell, int useCount) const
{
    bool holds = false;
    switch (test.kind) {
    case Kind::Used: holds = useCount > 0; break;
    case Kind::Empty: holds = IsEmptyCell(cell); break;
    case Kind::WiderThan: holds = cell.width > test.n; break;
    case Kind::NarrowerThan: holds = cell.width < test.n; break;
    case Kind::WidthIs: holds = cell.width == test.n; break;
    case Kind::TallerThan: holds = cell.height > test.n; break;
    case Kind::ShorterThan: holds = cell.height < test.n; break;
    case Kind::HeightIs: holds = cell.height == test.n; break;
    }
    // Inequality of the two flags turns the result around when negated is set.
    return holds != test.negated;
}

bool CellFilter::Matches(int position, const CellHeader& cell, int useCount) const
{
    // Ranges widen the choice while tests narrow it: "1-5 #7 !empty" passes a cell at positions 1
    // to 5 or with id 7, provided it is not empty.
    bool inRange = ranges_.empty();
    for (const Range& r : ranges_) {
        const std::int64_t value = r.byId ? cell.id : position;
        if (value >= r.low && value <= r.high) {
            inRange = true;
            break;
        }
    }
    if (!inRange) return false;
    for (const Test& t : tests_)
        if (!Holds(t, cell, useCount)) return false;
    return true;
}

bool CellFilter::ReadsUse() const
{
    // "unused" is stored as a negated Kind::Used, so this one check covers both words.
    for (const Test& t : tests_)
        if (t.kind == Kind::Used) return true;
    return false;
}

std::vector<int> FilterCells(const ArchiveIndex& index, const CellUsage& usage, const CellFilter& filter)
{
    std::vector<int> positions;
    positions.reserve(index.cells.size());
    for (int i = 0; i < index.CellCount(); ++i)
        if (filter.Matches(i, index.cells[static_cast<std::size_t>(i)], usage.UseCount(i))) positions.push_back(i);
    return positions;
}

}  // namespace vkp
