// quarvel-cli(1) documents every command of the CLI's command table, and
// nothing that is not one: a command added without its man page entry, or
// removed with its entry left behind, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

// The first word of a man page tag line, without its font macro, font
// escapes and quotes: `.B list`, `\fBget\fR \fICONTROL\fR`, `.BI "log " DIR`.
std::string tagWord(std::string line) {
    if (!line.empty() && line[0] == '.') {
        const auto sp = line.find(' ');
        line = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    line = std::regex_replace(line, std::regex(R"(\\f(\(..|\[[^\]]*\]|.))"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    std::istringstream words(line);
    std::string word;
    words >> word;
    return word.substr(0, word.find_first_of("|[="));
}

// The tags of the .TP entries in the page's COMMANDS section.
std::set<std::string> documentedCommands(std::istream& page) {
    std::set<std::string> out;
    bool inCommands = false, tagNext = false;
    std::string line;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inCommands = line.find("COMMANDS") != std::string::npos;
            tagNext = false;
            continue;
        }
        if (!inCommands) continue;
        if (tagNext) {
            out.insert(tagWord(line));
            tagNext = false;
        } else if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
        }
    }
    return out;
}

TEST(CliManPage, TagWordsOfTheEntryForms) {
    const struct {
        const char* line;
        const char* word;
    } cases[] = {
        {".B list", "list"},
        {R"(\fBget\fR \fICONTROL\fR)", "get"},
        {R"(\fBptz\fR \fBleft\fR|\fBright\fR [\fB\-\-ms\fR \fIN\fR])", "ptz"},
        {R"(.BI "log " DIRECTORY)", "log"},
        {R"(\f(BIexposure\-comp\fP)", "exposure-comp"},
    };
    for (const auto& c : cases) EXPECT_EQ(tagWord(c.line), c.word) << c.line;
}

TEST(CliManPage, DocumentsExactlyTheCommandTable) {
    std::ifstream page(QUARVEL_CLI_MAN_PAGE);
    ASSERT_TRUE(page) << "cannot read " << QUARVEL_CLI_MAN_PAGE;
    const std::set<std::string> documented = documentedCommands(page);

    std::set<std::string> table;
    for (const auto& cmd : quarvel::cli::commands()) table.insert(cmd.name);
    ASSERT_FALSE(table.empty());

    for (const auto& name : table)
        EXPECT_TRUE(documented.count(name)) << "quarvel-cli " << name << " has no entry under COMMANDS in "
                                            << QUARVEL_CLI_MAN_PAGE;
    for (const auto& name : documented) {
        // `help COMMAND` belongs to the option parser, not to the table.
        if (name == "help") continue;
        EXPECT_TRUE(table.count(name)) << QUARVEL_CLI_MAN_PAGE << " documents \"" << name
                                       << "\", which is no command of quarvel-cli";
    }
}

TEST(CliManPage, FindsOnlyTheCommandsSection) {
    std::istringstream page(
        ".SH OPTIONS\n.TP\n.B \\-\\-demo\nx\n"
        ".SH COMMANDS\n.TP\n.B list\nLists.\n.IP\nnot a tag\n.TP\n\\fBset\\fR \\fICONTROL VALUE\\fR\nWrites.\n"
        ".SH EXIT STATUS\n.TP\n.B 0\n");
    EXPECT_EQ(documentedCommands(page), (std::set<std::string>{"list", "set"}));
}

}  // namespace
