#include "document/frame_list.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/vkp_error.h"

namespace vkp {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line, split at runs of spaces and tabs.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

enum class NumberRead { Ok, NotANumber, OutOfRange };

// A decimal signed 32-bit number: an optional minus sign and digits only.
NumberRead ReadNumber(std::string_view word, std::int32_t& value)
{
    const char* const end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value, 10);
    if (word.empty() || stop != end) return NumberRead::NotANumber;
    if (error == std::errc::result_out_of_range) return NumberRead::OutOfRange;
    return error == std::errc() ? NumberRead::Ok : NumberRead::NotANumber;
}

// A field as an error quotes it: cut after a few dozen characters, so that a
// huge word makes a short message.
std::string Quoted(std::string_view word)
{
    constexpr std::size_t kShown = 40;
    if (word.size() <= kShown) return std::string(word);
    return std::string(word.substr(0, kShown)) + "... (" + std::to_string(word.size()) + " characters)";
}

std::string At(const std::string& listName, int line) { return listName + ", line " + std::to_string(line) + ": "; }

std::int32_t ListNumber(std::string_view word, const char* what, const std::string& listName, int line,
                        bool keepAllowed)
{
    std::int32_t value = 0;
    switch (ReadNumber(word, value)) {
    case NumberRead::Ok:
        return value;
    case NumberRead::OutOfRange:
        throw VkpError(listName, At(listName, line) + what + " " + Quoted(word) +
                                     " lies outside the signed 32-bit range -2147483648 to 2147483647");
    case NumberRead::NotANumber:
        break;
    }
    throw VkpError(listName, At(listName, line) + what + " must be a decimal number" + (keepAllowed ? " or =" : "") +
                                 ", not '" + Quoted(word) + "'");
}

std::optional<std::int32_t> KeptOrNumber(std::string_view word, const char* what, const std::string& listName,
                                         int line)
{
    if (word == "=") return std::nullopt;
    return ListNumber(word, what, listName, line, true);
}

}  // namespace

std::vector<FrameListEntry> ParseFrameList(std::string_view text, const std::string& listName)
{
    std::vector<FrameListEntry> entries;
    ForEachFrameListEntry(text, listName, [&entries](const FrameListEntry& entry) { entries.push_back(entry); });
    return entries;
}

namespace {

// One line of a frame list (its "\r" and "\n" included or not): nothing for
// a blank or comment line, else its entry given to visit.
void ReadFrameListLine(std::string_view line, int lineNumber, const std::string& listName,
                       const std::function<void(const FrameListEntry&)>& visit)
{
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words.front().front() == '#') return;
    if (words.size() != 4)
        throw VkpError(listName, At(listName, lineNumber) + "expected INDEX CELL X Y, found " +
                                     std::to_string(words.size()) + " field" + (words.size() == 1 ? "" : "s"));
    FrameListEntry entry;
    entry.line = lineNumber;
    entry.change.frame = ListNumber(words[0], "INDEX", listName, lineNumber, false);
    entry.change.cell = KeptOrNumber(words[1], "CELL", listName, lineNumber);
    entry.change.x = KeptOrNumber(words[2], "X", listName, lineNumber);
    entry.change.y = KeptOrNumber(words[3], "Y", listName, lineNumber);
    visit(entry);
}

// A byte order mark, which some editors put at the start of a UTF-8 text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void ForEachFrameListEntry(std::string_view text, const std::string& listName,
                           const std::function<void(const FrameListEntry&)>& visit)
{
    int lineNumber = 0;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        ReadFrameListLine(line, ++lineNumber, listName, visit);
    }
}

void ForEachFrameListEntry(const FrameListPieces& read, const std::string& listName,
                           const std::function<void(const FrameListEntry&)>& visit)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string pending;  // the line begun in earlier pieces, or the start of the text
    std::vector<char> piece(kPiece);
    int lineNumber = 0;
    bool atStart = true;
    for (;;) {
        const std::size_t n = read(piece);
        pending.append(piece.data(), n);
        if (atStart && (pending.size() >= kByteOrderMark.size() || n == 0)) {
            if (std::string_view(pending).substr(0, kByteOrderMark.size()) == kByteOrderMark)
                pending.erase(0, kByteOrderMark.size());
            atStart = false;
        }
        if (atStart) continue;
        std::string_view rest = pending;
        for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
            ReadFrameListLine(rest.substr(0, newline + 1), ++lineNumber, listName, visit);
            rest.remove_prefix(newline + 1);
        }
        if (n == 0) {
            if (!rest.empty()) ReadFrameListLine(rest, ++lineNumber, listName, visit);
            return;
        }
        pending.erase(0, pending.size() - rest.size());
    }
}

namespace {

// Checks each entry against the open document (a frame it has, listed once)
// and adds it to the edit. Which frames are listed is held as a bit each;
// the line that listed a frame first is looked for again only when it is
// listed a second time.
class FrameListApplier {
public:
    // Reads the whole list again, each entry given to the visitor.
    using ReadAgain = std::function<void(const std::function<void(const FrameListEntry&)>&)>;

    FrameListApplier(const DocumentState& doc, const std::string& listName, ReadAgain readAgain)
        : doc_(doc), listName_(listName), readAgain_(std::move(readAgain)), count_(doc.index.FrameCount()),
          listed_(static_cast<std::size_t>(count_), false)
    {
        doc.RequireOpen();
    }

    void Add(const FrameListEntry& e)
    {
        const int f = e.change.frame;
        if (f < 0 || f >= count_)
            throw VkpError(listName_, At(listName_, e.line) + "there is no frame " + std::to_string(f) + " in " +
                                          doc_.archivePath.string() + " (it has " + std::to_string(count_) +
                                          " frames, 0 to " + std::to_string(count_ - 1) + ")");
        auto listed = listed_[static_cast<std::size_t>(f)];
        if (listed) {
            const int first = FirstLineListing(f);
            throw VkpError(listName_, At(listName_, e.line) + "frame " + std::to_string(f) + " is already listed " +
                                          (first > 0 && first < e.line ? "on line " + std::to_string(first)
                                                                       : std::string("on an earlier line")));
        }
        listed = true;
        PutFrameChange(edit_, doc_, e.change);
    }

    // Room for n entries (each frame is listed at most once).
    void Reserve(std::size_t n) { edit_.frames.reserve(std::min(n, static_cast<std::size_t>(count_))); }

    DocumentEdit Take() { return std::move(edit_); }

private:
    // The first line that lists frame f (0 if the list, read again, has none).
    int FirstLineListing(int f) const
    {
        struct Found {
            int line;
        };
        try {
            readAgain_([f](const FrameListEntry& e) {
                if (e.change.frame == f) throw Found{e.line};
            });
        } catch (const Found& found) {
            return found.line;
        }
        return 0;
    }

    const DocumentState& doc_;
    const std::string& listName_;
    ReadAgain readAgain_;
    int count_;
    std::vector<bool> listed_;  // frame -> listed already
    DocumentEdit edit_;
};

}  // namespace

DocumentEdit FrameListEdit(const DocumentState& doc, const std::vector<FrameListEntry>& entries,
                           const std::string& listName)
{
    FrameListApplier applier(doc, listName, [&entries](const auto& visit) {
        for (const FrameListEntry& e : entries) visit(e);
    });
    applier.Reserve(entries.size());
    for (const FrameListEntry& e : entries) applier.Add(e);
    return applier.Take();
}

DocumentEdit FrameListEdit(const DocumentState& doc, std::string_view text, const std::string& listName)
{
    FrameListApplier applier(doc, listName,
                             [text, &listName](const auto& visit) { ForEachFrameListEntry(text, listName, visit); });
    applier.Reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    ForEachFrameListEntry(text, listName, [&applier](const FrameListEntry& e) { applier.Add(e); });
    return applier.Take();
}

DocumentEdit FrameListEdit(const DocumentState& doc, const std::function<FrameListPieces()>& open,
                           std::size_t entries, const std::string& listName)
{
    FrameListApplier applier(doc, listName,
                             [&open, &listName](const auto& visit) { ForEachFrameListEntry(open(), listName, visit); });
    applier.Reserve(entries);
    ForEachFrameListEntry(open(), listName, [&applier](const FrameListEntry& e) { applier.Add(e); });
    return applier.Take();
}

std::string FrameListLine(int index, const FrameRecord& frame)
{
    return std::to_string(index) + " " + std::to_string(frame.cell) + " " + std::to_string(frame.x) + " " +
           std::to_string(frame.y);
}

std::string PlacementText(const FramePlacement& placement)
{
    return std::to_string(placement.cell) + " " + std::to_string(placement.x) + " " + std::to_string(placement.y);
}

std::optional<FramePlacement> ParsePlacementText(std::string_view text)
{
    // Line breaks around the numbers (a copied line ends in one) are white space too.
    std::string flat(text);
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
    const std::vector<std::string_view> words = Words(flat);
    if (words.size() != 3) return std::nullopt;
    FramePlacement placement;
    if (ReadNumber(words[0], placement.cell) != NumberRead::Ok || ReadNumber(words[1], placement.x) != NumberRead::Ok ||
        ReadNumber(words[2], placement.y) != NumberRead::Ok)
        return std::nullopt;
    return placement;
}

}  // namespace vkp
