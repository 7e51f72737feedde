// The README's table of programs and the help pages say the same as the one
// file of facts they are made from (resources/help/programs.txt).

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The first five fields of a line in the facts file, in file order.
struct Fact {
    std::string program, name, task, state, usage;
};

std::string trim(const std::string& s)
{
    // Spaces alone are cut, not tabs. For "  ab " a is 2 and b is 3, giving substr(2, 2); a text
    // of nothing but spaces has no first character and becomes empty.
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> split(const std::string& line, const std::string& by)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // at jumps past the separator just found. The piece after the last one is added below, so n
    // separators give n + 1 parts and an empty line gives one empty part.
    for (size_t next; (next = line.find(by, at)) != std::string::npos; at = next + by.size())
        parts.push_back(trim(line.substr(at, next - at)));
    parts.push_back(trim(line.substr(at)));
    return parts;
}

std::vector<Fact> facts()
{
    std::vector<Fact> all;
    std::istringstream in(pyrovane::test::readFile(fs::path(PYROVANE_SOURCE_DIR) / "resources/help/programs.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = split(line, "|");
        // A line with fewer fields is filled up with empty strings, so the indexes below stay in
        // range. An empty usage is a valid value that the help page test tells apart.
        f.resize(6);
        all.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return all;
}

// The rows of the README's table of programs: program (without its
// backticks), task, state.
std::vector<std::vector<std::string>> readmeRows(const std::string& readme)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readme);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // The header must match to the letter; otherwise no row is collected and the comparison of
        // counts fails.
        if (line == "| program | task | state |") {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (line.rfind("|", 0) != 0)
            break;
        if (line.rfind("|---", 0) == 0)
            continue;
        // Drops the outer bars first: "| `x` | burn | done |" leaves three cells once split and
        // trimmed. The separator includes its spaces, so a bar without them stays inside a cell.
        std::vector<std::string> cells = split(line.substr(1, line.size() - 2), " | ");
        // The length test leaves a cell of two bare backticks as it is.
        if (!cells.empty() && cells[0].size() > 2 && cells[0].front() == '`' && cells[0].back() == '`')
            cells[0] = cells[0].substr(1, cells[0].size() - 2);
        rows.push_back(cells);
    }
    return rows;
}

// What the help page shows of a text: markup characters escaped, `name` as code.
std::string asHtml(const std::string& text)
{
    // Backticks take turns opening and closing: "a `b` < c" becomes "a <code>b</code> &lt; c".
    // Going through the text once, character by character, keeps the ampersand of an inserted
    // "&lt;" from being escaped again.
    std::string out;
    bool code = false;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '`')
            out += (code = !code) ? "<code>" : "</code>";
        else
            out += c;
    }
    return out;
}

} // namespace

TEST(HelpFacts, ReadmeTableIsTheFactsFile)
{
    const std::vector<Fact> all = facts();
    // Guards against a facts file that is empty or cut short, where the loop would pass after
    // comparing little or nothing.
    ASSERT_GE(all.size(), 14u);
    const auto rows = readmeRows(pyrovane::test::readFile(fs::path(PYROVANE_SOURCE_DIR) / "README.md"));
    // Must stop the test, since the loop uses one index for both lists. Rows are matched by
    // position, so the order has to agree too.
    ASSERT_EQ(rows.size(), all.size()) << "the README's table and the facts list different programs";
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].program);
        ASSERT_EQ(rows[i].size(), 3u);
        EXPECT_EQ(rows[i][0], all[i].program);
        EXPECT_EQ(rows[i][1], all[i].task);
        EXPECT_EQ(rows[i][2], all[i].state);
    }
}

TEST(HelpFacts, EveryProgramHasItsHelpPage)
{
    const fs::path help = fs::path(PYROVANE_PROGRAM_DIR) / "help";
    const std::string index = pyrovane::test::readFile(help / "index.html");
    for (const Fact& f : facts()) {
        SCOPED_TRACE(f.program);
        // The page's file name is the program's name, and the index must link to that same name.
        const fs::path page = help / (f.program + ".html");
        ASSERT_TRUE(fs::is_regular_file(page));
        const std::string text = pyrovane::test::readFile(page);
        EXPECT_NE(text.find("<h1>" + asHtml(f.name) + "</h1>"), std::string::npos);
        EXPECT_NE(text.find(asHtml(f.task)), std::string::npos);
        EXPECT_NE(text.find("<b>State:</b> " + asHtml(f.state) + "."), std::string::npos);
        // A program without a usage text must say so on its page, so a missing command line cannot
        // go unnoticed.
        if (!f.usage.empty())
            EXPECT_NE(text.find("<pre>" + asHtml(f.usage) + "</pre>"), std::string::npos);
        else
            EXPECT_NE(text.find("takes no command line yet"), std::string::npos);
        EXPECT_NE(text.find("PYROVANE_VIRTUAL_RECORDERS"), std::string::npos);
        EXPECT_NE(index.find("href=\"" + f.program + ".html\""), std::string::npos);
    }
}

// The places the programs and the help send a new user to exist there.
TEST(HelpFacts, ReadmeHasWhatTheProgramsPointTo)
{
    const std::string readme = pyrovane::test::readFile(fs::path(PYROVANE_SOURCE_DIR) / "README.md");
    // The line breaks on both sides make this match a whole heading line, not the same words
    // within a sentence.
    EXPECT_NE(readme.find("\n## Trying it with a virtual recorder\n"), std::string::npos);
    EXPECT_NE(readme.find(".demo/recorders/E"), std::string::npos);
    EXPECT_NE(readme.find("pyrovane-vrec insert $PYROVANE_VIRTUAL_RECORDERS/E DVD+R"), std::string::npos);
    EXPECT_NE(readme.find("PYROVANE_VIRTUAL_RECORDERS=$PWD/.demo/recorders"), std::string::npos);
}
