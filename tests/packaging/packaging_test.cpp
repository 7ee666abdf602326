// What the package installs beside the programs, checked against the
// programs themselves: the man pages and the bash completion list exactly
// the commands and options that --help lists, the versions agree, and the
// desktop entry, file type and icons are what the desktop reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/man_page_text.h"

#ifdef VKPEDIT_PATH
#include "ui/app_title.h"
#endif

namespace {

namespace fs = std::filesystem;

using vkp::test::PlainRoff;

const fs::path kSource = VKP_PACKAGING_SOURCE_DIR;
const fs::path kBuilt = VKP_PACKAGING_BINARY_DIR;

struct Output {
    int status = -1;
    std::string text;  // standard output
};

// Runs a shell command line and catches its standard output.
Output Shell(const std::string& command)
{
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// s as one word of a shell command line.
std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trimmed(std::string s)
{
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The left column of a help listing ("  name ARGS   what it does"): the
// text up to the first run of two spaces.
std::string LeftColumn(const std::string& line)
{
    const std::string text = Trimmed(line);
    return Trimmed(text.substr(0, text.find("  ")));
}

// vkptool --help: each command with its arguments ("grid FILE INDEX"), in
// the order listed, and the options of its usage lines.
struct ToolHelp {
    std::vector<std::string> commands;
    std::vector<std::string> options;
};

ToolHelp VkptoolHelp()
{
    const Output help = Shell(Quoted(VKPTOOL_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    ToolHelp parsed;
    bool inCommands = false;
    for (const std::string& line : Lines(help.text)) {
        if (line.rfind("Usage:", 0) == 0 || (!inCommands && line.rfind("       ", 0) == 0)) {
            std::istringstream words(line);
            for (std::string w; words >> w;)
                if (w.rfind("--", 0) == 0) parsed.options.push_back(w);
        } else if (line.rfind("Commands", 0) == 0) {
            inCommands = true;
        } else if (inCommands && line.empty()) {
            inCommands = false;
        } else if (inCommands) {
            parsed.commands.push_back(LeftColumn(line));
        }
    }
    EXPECT_GE(parsed.commands.size(), 10u) << help.text;
    EXPECT_FALSE(parsed.options.empty()) << help.text;
    return parsed;
}

std::string CommandName(const std::string& command) { return command.substr(0, command.find(' ')); }

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The terms a man page section defines: each line that a ".RS" (the
// indented description) follows.
std::vector<std::string> ManTerms(const fs::path& page, const std::string& section)
{
    std::vector<std::string> terms;
    bool inside = false;
    std::string previous;
    for (const std::string& line : Lines(ReadText(page))) {
        if (line.rfind(".SH ", 0) == 0) inside = PlainRoff(line.substr(4)) == "\"" + section + "\"" ||
                                                 PlainRoff(line.substr(4)) == section;
        else if (inside && line.rfind(".RS", 0) == 0) terms.push_back(PlainRoff(previous));
        previous = line;
    }
    return terms;
}

TEST(VkptoolManPage, DescribesEveryCommandAndOptionOfTheHelpWithItsArguments)
{
    const ToolHelp help = VkptoolHelp();
    const fs::path page = kBuilt / "vkptool.1";
    const std::vector<std::string> described = ManTerms(page, "COMMANDS");
    for (const std::string& command : help.commands)
        if (std::find(described.begin(), described.end(), command) == described.end())
            ADD_FAILURE() << "vkptool(1) describes no command \"" << command << "\" (packaging/vkptool.1.scd.in, "
                          << "COMMANDS: a line *" << CommandName(command) << "* with its arguments, as --help lists it)";
    EXPECT_EQ(described, help.commands);
    EXPECT_EQ(ManTerms(page, "OPTIONS"), help.options);
    EXPECT_NE(ReadText(page).find("\"vkpedit " VKP_PROJECT_VERSION "\""), std::string::npos);
    EXPECT_EQ(Shell("gzip -dc " + Quoted((kBuilt / "vkptool.1.gz").string())).text, ReadText(page));
}

// What the completion offers for the words so far (the last one being
// completed), run by bash in folder.
std::set<std::string> Completions(const std::vector<std::string>& words, const fs::path& folder)
{
    std::string list;
    for (const std::string& w : words) list += " " + Quoted(w);
    const std::string script = "source " + Quoted((kSource / "vkptool.bash-completion").string()) +
                               " && COMP_WORDS=(vkptool" + list + ") && COMP_CWORD=" +
                               std::to_string(words.size()) + " && _vkptool && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const Output out = Shell("cd " + Quoted(folder.string()) + " && bash -c " + Quoted(script));
    EXPECT_EQ(out.status, 0) << script;
    std::set<std::string> offered;
    for (const std::string& line : Lines(out.text))
        if (!line.empty()) offered.insert(line);
    return offered;
}

TEST(VkptoolCompletion, OffersEveryCommandAndOptionOfTheHelp)
{
    const ToolHelp help = VkptoolHelp();
    std::set<std::string> expected(help.options.begin(), help.options.end());
    for (const std::string& c : help.commands) expected.insert(CommandName(c));
    EXPECT_EQ(Completions({""}, fs::temp_directory_path()), expected);
    EXPECT_EQ(Completions({"ex"}, fs::temp_directory_path()), (std::set<std::string>{"extract", "extract-all"}));
}

TEST(VkptoolCompletion, CompletesEachArgumentByWhatItNamesAndNothingPastTheLast)
{
    // A folder of this run's own: runs of the suite from other checkouts may
    // use the temporary folder at the same time.
    const fs::path folder = fs::temp_directory_path() / ("vkp_completion_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "art");
    for (const char* name : {"a.vkp", "B.VKP", "c.bmp", "e.PNG", "d.txt"}) std::ofstream(folder / name).put('x');
    const std::set<std::string> vkpFiles = {"art", "a.vkp", "B.VKP"};
    const std::set<std::string> pictures = {"art", "c.bmp", "e.PNG"};
    const std::set<std::string> anyPath = {"art", "a.vkp", "B.VKP", "c.bmp", "e.PNG", "d.txt"};
    const std::map<std::string, std::set<std::string>> byKind = {
        {"FILE", vkpFiles}, {"PICTURE", pictures}, {"PATH", anyPath}, {"LIST", anyPath}, {"FRAMES", anyPath}, {"OUT", anyPath},
        {"INDEX", {}},      {"CELL", {}},          {"X", {}},         {"Y", {}},
        {"FROM", {}},       {"TO", {}},            {"PICTURE...", pictures}, {"INDEX...", {}},
        {"DIR", {"art"}}};

    for (const std::string& command : VkptoolHelp().commands) {
        // The arguments, then the options in brackets ("[--format png|bmp]").
        std::vector<std::string> params;
        std::set<std::string> options;
        for (const std::string& w : Words(command.substr(CommandName(command).size()))) {
            if (w.rfind("[--", 0) == 0) options.insert(w.substr(1, w.find(']') == std::string::npos ? std::string::npos : w.find(']') - 1));
            else if (w.front() != '[' && w.back() != ']') params.push_back(w);
        }
        std::vector<std::string> words = {CommandName(command)};
        for (std::size_t i = 0; i <= params.size(); ++i) {
            words.push_back("");
            const std::set<std::string> offered = Completions(words, folder);
            if (i == params.size()) {
                // A last argument that repeats ("PICTURE...") is offered again.
                std::set<std::string> expected = options;
                if (!params.empty() && params.back().ends_with("...")) {
                    const auto kind = byKind.find(params.back());
                    if (kind != byKind.end()) expected.insert(kind->second.begin(), kind->second.end());
                }
                EXPECT_EQ(offered, expected) << command << ": past the last argument, its options";
            } else if (const auto kind = byKind.find(params[i]); kind == byKind.end()) {
                ADD_FAILURE() << command << ": an argument of a new kind, " << params[i];
            } else {
                EXPECT_EQ(offered, kind->second) << command << ", argument " << params[i];
            }
            words.back() = "x";
        }
    }
    fs::remove_all(folder);
}

TEST(Versions, AreTheProjectVersion)
{
    EXPECT_EQ(Shell(Quoted(VKPTOOL_PATH) + " --version").text, "vkptool " VKP_PROJECT_VERSION "\n");
#ifdef VKPEDIT_PATH
    EXPECT_EQ(Shell("QT_QPA_PLATFORM=none " + Quoted(VKPEDIT_PATH) + " --version").text,
              "vkpedit " VKP_PROJECT_VERSION "\n");
    // The windows' captions start with the title.
    EXPECT_EQ(std::string(vkp::kAppTitle), "VKP Editor " VKP_PROJECT_VERSION);
#endif
}

#ifdef VKPEDIT_PATH

TEST(VkpeditManPage, DescribesEveryOptionAndTheArgumentOfTheHelp)
{
    // No display: help and version come without one.
    const Output help = Shell("QT_QPA_PLATFORM=none " + Quoted(VKPEDIT_PATH) + " --help");
    ASSERT_EQ(help.status, 0) << help.text;
    std::vector<std::string> options;
    std::string section;
    for (const std::string& line : Lines(help.text)) {
        if (line.empty() || line.back() == ':') section = line;
        else if (section == "Options:") options.push_back(LeftColumn(line));
    }
    EXPECT_NE(help.text.find("[options] [file]"), std::string::npos) << help.text;
    EXPECT_NE(help.text.find("\n  file "), std::string::npos) << help.text;

    const fs::path page = kBuilt / "vkpedit.1";
    EXPECT_EQ(ManTerms(page, "OPTIONS"), options);
    std::string synopsis;
    for (const std::string& line : Lines(ReadText(page))) synopsis += PlainRoff(line) + "\n";
    EXPECT_NE(synopsis.find("vkpedit [file]"), std::string::npos);
}

// The value of key in a desktop entry's main group.
std::string DesktopValue(const std::string& entry, const std::string& key)
{
    for (const std::string& line : Lines(entry))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

TEST(DesktopIntegration, EntryFileTypeAndIconsFitTogether)
{
    const fs::path entry = kSource / "vkpedit.desktop";
    const Output valid = Shell("desktop-file-validate " + Quoted(entry.string()) + " 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.text;
    EXPECT_EQ(valid.text, "");
    const std::string text = ReadText(entry);
    EXPECT_EQ(DesktopValue(text, "Exec"), "vkpedit %f");
    EXPECT_EQ(DesktopValue(text, "MimeType"), "application/x-vkp;");

    // The file type as the desktop's MIME database compiles it: known by
    // its name, in any case.
    const fs::path mime = fs::temp_directory_path() / "vkp_mime_test";
    fs::remove_all(mime);
    fs::create_directories(mime / "packages");
    fs::copy_file(kSource / "vkpedit-mime.xml", mime / "packages" / "vkpedit.xml");
    const Output update = Shell("update-mime-database " + Quoted(mime.string()) + " 2>&1");
    EXPECT_EQ(update.status, 0) << update.text;
    EXPECT_NE(ReadText(mime / "globs2").find(":application/x-vkp:*.vkp"), std::string::npos);
    EXPECT_NE(ReadText(mime / "icons").find("application/x-vkp:vkpedit"), std::string::npos);
    fs::remove_all(mime);

    // The icon the entry and the file type name, at every size drawn.
    const std::string icon = DesktopValue(text, "Icon");
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string size = std::to_string(side);
        const fs::path png = kBuilt / "icons/hicolor" / (size + "x" + size) / "apps" / (icon + ".png");
        EXPECT_NE(Shell("file -b " + Quoted(png.string())).text.find("PNG image data, " + size + " x " + size),
                  std::string::npos)
            << png;
    }
}

#endif

}  // namespace
