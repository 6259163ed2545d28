// quarvel-cli in the user's language: the catalogues the build made
// (QUARVEL_LOCALE_DIR) chosen by the locale and LANGUAGE as gettext reads
// them; the source text everywhere else (the C locale, the --json document,
// what scripts parse); help folded at 79 columns in a language written
// without blanks.
#include <gmock/gmock.h>

#include <sstream>

#include "cli/i18n.h"
#include "cli_run.h"

namespace quarvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string in(const std::string& locale) {
    return std::string("QUARVEL_LOCALEDIR=") + QUARVEL_LOCALE_DIR + " LANGUAGE= LC_MESSAGES= LANG= LC_ALL= " + locale;
}

TEST(CliLanguage, TheLocaleChoosesTheCatalogue) {
    const struct {
        const char* locale;
        const char* error;  // of `get nosuch`
        const char* usage;
        const char* help;   // a line of --help
    } cases[] = {
        {"LC_ALL=C", "quarvel-cli: \"nosuch\" is no control (see quarvel-cli controls).\n",
         "usage: quarvel-cli [OPTIONS] get CONTROL\n", "\n  list       Lists the attached cameras.\n"},
        {"LANG=en_US.UTF-8", "quarvel-cli: \"nosuch\" is no control (see quarvel-cli controls).\n",
         "usage: quarvel-cli [OPTIONS] get CONTROL\n", "\n  list       Lists the attached cameras.\n"},
        {"LANG=de_DE.UTF-8", "quarvel-cli: „nosuch“ ist kein Steuerelement (siehe quarvel-cli controls).\n",
         "Aufruf: quarvel-cli [OPTIONS] get CONTROL\n", "\n  list       Listet die angeschlossenen Kameras.\n"},
        {"LC_ALL=zh_CN.UTF-8", "quarvel-cli: “nosuch”不是控制项（见 quarvel-cli controls）。\n",
         "用法：quarvel-cli [OPTIONS] get CONTROL\n", "\n  list       列出已连接的摄像头。\n"},
        // LANGUAGE before the locale, as gettext reads it; C.UTF-8 takes it,
        // the C locale does not.
        {"LANG=de_DE.UTF-8 LANGUAGE=zh_CN:de", "“nosuch”不是控制项", "用法：", "列出已连接的摄像头。"},
        {"LC_ALL=C.UTF-8 LANGUAGE=de", "„nosuch“ ist kein Steuerelement", "Aufruf:", "Listet die angeschlossenen"},
        {"LC_ALL=C LANGUAGE=de", "\"nosuch\" is no control", "usage:", "Lists the attached cameras."},
        // German messages in an ASCII character set: gettext transliterates.
        {"LC_MESSAGES=de_DE.UTF-8", "quarvel-cli: ,,nosuch\" ist kein Steuerelement", "Aufruf:",
         "Listet die angeschlossenen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const Result r = runCli("--demo get nosuch", in(c.locale));
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.error));
        EXPECT_THAT(r.err, HasSubstr(c.usage));
        EXPECT_THAT(runCli("--help", in(c.locale)).out, HasSubstr(c.help));
    }
}

// English is the source: the default locale prints what the program says
// without a catalogue, byte for byte.
TEST(CliLanguage, TheDefaultLocaleIsTheSourceText) {
    for (const char* args : {"--help", "help profile", "--demo prset", "--demo set brightness 99999",
                             "--demo -d nosuch get brightness", "--demo upgrade"}) {
        SCOPED_TRACE(args);
        const Result source = runCli(args, "QUARVEL_LOCALEDIR=/nonexistent LC_ALL=C");
        const Result english = runCli(args, in("LANG=en_US.UTF-8"));
        EXPECT_EQ(english.out, source.out);
        EXPECT_EQ(english.err, source.err);
        const Result german = runCli(args, in("LANG=de_DE.UTF-8"));
        EXPECT_NE(german.out + german.err, source.out + source.err);
        EXPECT_EQ(german.status, source.status);
    }
}

// Help is translated sentence by sentence: the demo camera's faults are
// listed by their tokens inside a translated sentence.
TEST(CliLanguage, HelpLeavesNoEnglishSentence) {
    const struct {
        const char* locale;
        const char* faults;
        const char* fold;  // what a line's end stands for: a blank, or nothing between wide characters
    } cases[] = {
        {"LANG=de_DE.UTF-8", "QUARVEL_DEMO_FAULTS: eine durch Kommas getrennte Liste aus stop-after=N, bad-crc,", " "},
        {"LANG=zh_CN.UTF-8", "QUARVEL_DEMO_FAULTS：以逗号分隔的列表，取", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const Result r = runCli("--help", in(c.locale));
        EXPECT_THAT(r.out, Not(HasSubstr("a comma list")));
        std::string joined = r.out;  // the paragraph as one line
        for (size_t at; (at = joined.find('\n')) != std::string::npos;) joined.replace(at, 1, c.fold);
        EXPECT_THAT(joined, HasSubstr(c.faults));
    }
}

// What scripts read stays as it is: the --json document (its "error" and
// its help too), list's fields, get's values.
TEST(CliLanguage, WhatScriptsReadIsNotTranslated) {
    for (const char* locale : {"LANG=de_DE.UTF-8", "LANG=zh_CN.UTF-8"}) {
        SCOPED_TRACE(locale);
        Result r = runCli("--demo --json get nosuch", in(locale));
        EXPECT_THAT(r.out, HasSubstr(R"("error":"\"nosuch\" is no control (see quarvel-cli controls).")"));
        EXPECT_THAT(r.err, Not(HasSubstr("is no control")));
        EXPECT_EQ(runCli("--demo --json help ptz", in(locale)).out, runCli("--demo --json help ptz").out);
        EXPECT_EQ(runCli("--demo list", in(locale)).out, runCli("--demo list").out);
        EXPECT_EQ(runCli("--demo get pan-tilt", in(locale)).out, "0 0\n");
        // Numbers are read as scripts type them, whatever the locale's own.
        r = runCli("--demo ptz left --ms 1.5", in(locale));
        EXPECT_EQ(r.status, 2);
    }
}

// Help in Chinese, which has no blanks between words, folds within 79
// columns (a wide character takes two) and starts no line with a comma.
TEST(CliLanguage, ChineseHelpFoldsWithinTheLine) {
    for (const char* args : {"help set", "help profile", "help visca", "--help"}) {
        SCOPED_TRACE(args);
        const Result r = runCli(args, in("LANG=zh_CN.UTF-8"));
        ASSERT_EQ(r.status, 0);
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);  // the usage line, as long as its synopsis
        int folded = 0;
        while (std::getline(lines, line)) {
            // The options' table is laid out by its translator.
            if (line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0 || line.rfind("   ", 0) == 0) continue;
            EXPECT_LE(displayWidth(line), 79u) << line;
            EXPECT_THAT(line, Not(StartsWith("，"))) << line;
            EXPECT_THAT(line, Not(StartsWith("。"))) << line;
            ++folded;
        }
        EXPECT_GT(folded, 2);
    }
}

TEST(CliLanguage, WrapFoldsAtBlanksAndBetweenWideCharacters) {
    const struct {
        const char* text;
        size_t width;
        const char* indent;
        const char* folded;
    } cases[] = {
        {"one two three four", 9, "", "one two\nthree\nfour\n"},
        {"one two three", 13, "", "one two three\n"},
        {"a longwordthatdoesnotfit b", 8, "", "a\nlongwordthatdoesnotfit\nb\n"},
        {"x  y", 10, "", "x  y\n"},
        {"one two three", 9, "  ", "  one two\n  three\n"},
        // Six wide characters in ten columns: five, then the sixth with the
        // full stop, which does not start a line.
        {"摄像头的镜头。", 10, "", "摄像头的镜\n头。\n"},
        {"预置位 1 到 9", 8, "", "预置位 1\n到 9\n"},
        {"（空预置位）", 6, "", "（空预\n置位）\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.width, c.indent), c.folded) << c.text;
    EXPECT_EQ(displayWidth("摄像头 ok"), 9u);
    EXPECT_EQ(padded("固件", 6), "固件  ");
}

}  // namespace
}  // namespace quarvel::cli
