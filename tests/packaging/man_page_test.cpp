// quarvel-cli(1) documents every command of the CLI's command table, and
// nothing that is not one: a command added without its man page entry, or
// removed with its entry left behind, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/helpers.h"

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
    // The helper programs' commands, which quarvel-cli runs.
    for (const auto& helper : quarvel::cli::helperCommands()) table.insert(helper.name);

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

// The start of an exit table entry, as the three texts share it: up to its
// first parenthesis, semicolon or full stop, from a lower-case letter.
std::string head(std::string text) {
    text = text.substr(0, std::min({text.find(" ("), text.find(';'), text.find('.')}));
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The exit table of `--help` (status, text), the README's and the page's.
std::map<std::string, std::string> helpExits() {
    char arg0[] = "quarvel-cli", arg1[] = "--help";
    char* argv[] = {arg0, arg1, nullptr};
    ::testing::internal::CaptureStdout();
    quarvel::cli::run(2, argv);
    std::istringstream help(::testing::internal::GetCapturedStdout());
    std::map<std::string, std::string> out;
    std::string line, last;
    bool in = false;
    const std::regex entry(R"(  (\d+) +(.*))");
    while (std::getline(help, line)) {
        std::smatch m;
        if (line == "exit status:") in = true;
        else if (in && line.empty()) break;
        else if (in && std::regex_match(line, m, entry)) out[last = m[1]] = m[2];
        else if (in && !last.empty()) out[last] += " " + line.substr(line.find_first_not_of(' '));
    }
    return out;
}

std::map<std::string, std::string> readmeExits() {
    std::ifstream readme(QUARVEL_README);
    std::map<std::string, std::string> out;
    std::string line;
    bool in = false;
    const std::regex row(R"(\| ([0-9, ]+) \| (.*) \|)");
    while (std::getline(readme, line)) {
        std::smatch m;
        if (line == "### Exit status") in = true;
        else if (in && line.rfind("###", 0) == 0) break;
        else if (in && std::regex_match(line, m, row)) {
            std::string text = m[2];
            text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
            out[std::string(m[1]).substr(0, m[1].str().find(','))] = text;
        }
    }
    return out;
}

std::map<std::string, std::string> pageExits() {
    std::ifstream page(QUARVEL_CLI_MAN_PAGE);
    std::map<std::string, std::string> out;
    std::string line, status;
    bool in = false, tagNext = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            in = line == ".SH EXIT STATUS";
            continue;
        }
        if (!in) continue;
        if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
        } else if (tagNext) {
            status = tagWord(line);
            tagNext = false;
        } else if (!status.empty()) {
            std::string text = std::regex_replace(line, std::regex(R"(^\.B[RI]? )"), "");
            text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
            out[status] += (out[status].empty() ? "" : " ") + text;
        }
    }
    return out;
}

// One exit table: the program's help, the README and the page say the same.
TEST(CliExitTable, HelpReadmeAndPageAgree) {
    const auto help = helpExits(), readme = readmeExits(), page = pageExits();
    ASSERT_EQ(help.size(), 6u);
    for (const auto& [status, text] : help) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(readme.count(status));
        ASSERT_TRUE(page.count(status));
        EXPECT_EQ(head(readme.at(status)), head(text));
        EXPECT_EQ(head(page.at(status)), head(text));
    }
    EXPECT_EQ(head(help.at("2")), "usage, a bad value or a bad profile file");
    // visca's normal end, beside the interrupts.
    for (const auto* table : {&help, &readme, &page})
        EXPECT_NE(table->at("130").find("visca, serve and gamepad end with 0"), std::string::npos) << table->at("130");
}

}  // namespace
