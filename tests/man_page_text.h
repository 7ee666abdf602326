// A built man page read as its reader sees it: roff's font changes and
// escapes taken out. Shared by the tests that hold the man pages to the
// programs.
#pragma once

#include <string>

namespace vkp::test {

// One line of roff as it reads.
inline std::string PlainRoff(const std::string& line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[++i];
        if (next == 'f' && i + 1 < line.size()) ++i;  // \fB, \fI, \fR
        else if (next == '-' || next == 'e') out += next == '-' ? '-' : '\\';
        // \& and the like stand for nothing
    }
    return out;
}

// The whole page as running text: each line plain, requests (".SH", ".RS")
// left out, every run of white space one space, so that words wrapped onto
// the next line are found together.
inline std::string ManPageText(const std::string& roff)
{
    std::string out;
    std::size_t start = 0;
    while (start < roff.size()) {
        std::size_t end = roff.find('\n', start);
        if (end == std::string::npos) end = roff.size();
        std::string line = roff.substr(start, end - start);
        start = end + 1;
        if (line.rfind('.', 0) == 0) {
            // A heading's text stays; other requests are left out.
            const std::size_t space = line.find(' ');
            if (line.rfind(".SH", 0) != 0 && line.rfind(".SS", 0) != 0) continue;
            line = space == std::string::npos ? std::string() : line.substr(space + 1);
        }
        for (const char c : PlainRoff(line) + ' ') {
            const bool blank = c == ' ' || c == '\t';
            if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
        }
    }
    return out;
}

}  // namespace vkp::test
