// quarvel_completions SHELL TEMPLATE OUTPUT: the shells' completion scripts
// of quarvel-cli, made at build time from the program's own tables: the
// commands (and the helper programs' commands, whose options their table
// knows), the options each parser declares with the kinds of their values,
// the words after each command, the control names and the preset numbers.
// TEMPLATE is the shell's script with the line @QUARVEL_COMPLETION_TABLE@,
// which becomes the table in the shell's own syntax (bash, zsh or fish).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/helpers.h"
#include "control_channel/control_table.h"
#include "profiles/camera_store.h"
#include "usb/platform.h"

namespace {

using quarvel::cli::CommandWords;
using quarvel::cli::OptionInfo;

struct Entry {
    std::string name, summary;
    std::vector<OptionInfo> options;
    CommandWords words;
};

struct Table {
    std::vector<OptionInfo> options;  // the program's
    std::vector<Entry> commands;
    std::vector<std::string> readable, writable, backends, presets;
};

// A command's options that are not the program's (its parser declares
// --help too): the program's are offered anywhere already.
std::vector<OptionInfo> ownOptions(std::vector<OptionInfo> options, const std::vector<OptionInfo>& program) {
    std::erase_if(options, [&](const OptionInfo& o) {
        return std::find(program.begin(), program.end(), o) != program.end();
    });
    return options;
}

Table table() {
    using namespace quarvel::cli;
    Table t;
    t.options = programOptions();
    for (const Command& c : commands())
        t.commands.push_back({c.name, summaryOf(c), ownOptions(commandOptions(c), t.options), c.words});
    for (const HelperCommand& h : helperCommands())
        if (!findCommand(h.name)) t.commands.push_back({h.name, h.summary, ownOptions(h.options, t.options), {}});
    t.commands.push_back({"help", "Describes a command.", {}, {.first = "COMMAND"}});
    for (const auto& c : quarvel::controlTable()) {
        if (c.readable()) t.readable.emplace_back(c.name);
        if (c.writable()) t.writable.emplace_back(c.name);
    }
    t.backends = quarvel::usb::backendNames();
    for (int i = 1; i <= quarvel::profiles::kPresetCount; ++i) t.presets.push_back(std::to_string(i));
    return t;
}

// A word in single quotes, as all three shells read it.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string list(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + quoted(w);
    return out;
}

// An option as the scripts read it: NAME, or NAME=KIND when it takes a value.
std::vector<std::string> optionWords(const std::vector<OptionInfo>& options) {
    std::vector<std::string> out;
    for (const auto& o : options)
        for (const auto& n : o.names) out.push_back(o.value.empty() ? n : n + "=" + o.value);
    return out;
}

// The options a command takes once its action is typed: those the action
// names.
std::vector<OptionInfo> actionOptions(const std::vector<OptionInfo>& options, const CommandWords::Action& a) {
    std::vector<OptionInfo> out;
    for (const auto& o : options)
        for (const auto& n : o.names)
            if (std::find(a.options.begin(), a.options.end(), n) != a.options.end()) {
                out.push_back(o);
                break;
            }
    return out;
}

// A command's words: ACTION or ACTION=KIND for each action, or =KIND for
// its first word.
std::vector<std::string> wordForms(const CommandWords& w) {
    std::vector<std::string> out;
    for (const auto& a : w.actions) out.push_back(a.next.empty() ? a.name : a.name + "=" + a.next);
    if (w.actions.empty() && !w.first.empty()) out.push_back("=" + w.first);
    return out;
}

// A function of one argument that sets _quarvel_cli_reply to the words of
// its case (bash and zsh read the same text).
std::string caseFunction(const std::string& name, const std::map<std::string, std::vector<std::string>>& cases) {
    std::string s = name + "() {\n    case $1 in\n";
    for (const auto& [key, words] : cases) s += "        (" + quoted(key) + ") _quarvel_cli_reply=(" + list(words) + ") ;;\n";
    return s + "        (*) _quarvel_cli_reply=() ;;\n    esac\n}\n";
}

std::string fishFunction(const std::string& name, const std::map<std::string, std::vector<std::string>>& cases) {
    std::string s = "function " + name + "\n    switch \"$argv[1]\"\n";
    for (const auto& [key, words] : cases) {
        s += "        case " + quoted(key) + "\n";
        if (!words.empty()) s += "            printf '%s\\n' " + list(words) + "\n";
    }
    return s + "    end\nend\n";
}

// What bash and zsh share, word for word. _quarvel_cli_value_kind: the kind
// of value an option of the command (or of the program) takes, in
// _quarvel_cli_kind: "" for a flag; false for no such option.
// _quarvel_cli_walk: the words between the program and the cursor read into
// the caller's command, args (the command's words), listing (--demo and
// --backend, for `list`), ended (after --) and pending (the kind of the
// value the cursor's word is).
// _quarvel_cli_offered COMMAND [FIRST]: the command's own options in
// _quarvel_cli_reply, once FIRST, its first word, is typed: for a command of
// actions, the options of that action.
const char* const kShared = R"(_quarvel_cli_offered() {
    local w
    if (( $# > 1 )); then
        _quarvel_cli_words "$1"
        for w in "${_quarvel_cli_reply[@]}"; do
            if [[ $w != "="* ]]; then
                _quarvel_cli_options "$1 $2"
                return 0
            fi
            break
        done
    fi
    _quarvel_cli_options "$1"
}
_quarvel_cli_value_kind() {
    local command=$1 option=$2 w c
    _quarvel_cli_kind=
    for c in "$command" ''; do
        _quarvel_cli_options "$c"
        for w in "${_quarvel_cli_reply[@]}"; do
            if [[ $w == "$option" ]]; then
                return 0
            elif [[ ${w%%=*} == "$option" ]]; then
                _quarvel_cli_kind=${w#*=}
                return 0
            fi
        done
        [[ -n $c ]] || break
    done
    return 1
}
_quarvel_cli_walk() {
    command= pending= ended=
    args=() listing=()
    local w
    while (( $# > 0 )); do
        w=$1
        shift
        if [[ -n $ended || $w != -?* ]]; then
            if [[ -z $command ]]; then command=$w; else args+=("$w"); fi
            continue
        fi
        if [[ $w == -- ]]; then
            ended=1
            continue
        fi
        case $w in
            (--demo) listing+=(--demo) ;;
            (--backend=?*) listing+=("$w") ;;
            (--backend) (( $# > 0 )) && listing+=("--backend=$1") ;;
        esac
        # An option whose value is the next word (not --opt=VALUE, not -dVALUE).
        if [[ $w != *=* && ($w == --* || ${#w} -eq 2) ]] && _quarvel_cli_value_kind "$command" "$w" &&
            [[ -n $_quarvel_cli_kind ]]; then
            if (( $# == 0 )); then pending=$_quarvel_cli_kind; else shift; fi
        fi
    done
}
)";

std::string render(const std::string& shell, const Table& t) {
    std::map<std::string, std::vector<std::string>> options{{"", optionWords(t.options)}}, words;
    std::vector<std::string> names, described;
    for (const auto& c : t.commands) {
        options[c.name] = optionWords(c.options);
        // "COMMAND ACTION": what the command offers after that action.
        for (const auto& a : c.words.actions)
            options[c.name + " " + a.name] = optionWords(actionOptions(c.options, a));
        words[c.name] = wordForms(c.words);
        names.push_back(c.name);
        // zsh's and fish's descriptions: NAME:SUMMARY, NAME<TAB>SUMMARY.
        described.push_back(c.name + (shell == "fish" ? "\t" : ":") + c.summary);
    }
    std::ostringstream s;
    s << "# Made by quarvel_completions from quarvel-cli's tables; do not edit.\n";
    if (shell == "fish") {
        s << "set -g __quarvel_cli_commands " << list(described) << "\n"
          << "set -g __quarvel_cli_readable " << list(t.readable) << "\n"
          << "set -g __quarvel_cli_writable " << list(t.writable) << "\n"
          << "set -g __quarvel_cli_backends " << list(t.backends) << "\n"
          << "set -g __quarvel_cli_presets " << list(t.presets) << "\n"
          << fishFunction("__quarvel_cli_options", options) << fishFunction("__quarvel_cli_words", words);
    } else {
        s << "_quarvel_cli_commands=(" << list(shell == "zsh" ? described : names) << ")\n"
          << "_quarvel_cli_readable=(" << list(t.readable) << ")\n"
          << "_quarvel_cli_writable=(" << list(t.writable) << ")\n"
          << "_quarvel_cli_backends=(" << list(t.backends) << ")\n"
          << "_quarvel_cli_presets=(" << list(t.presets) << ")\n"
          << caseFunction("_quarvel_cli_options", options) << caseFunction("_quarvel_cli_words", words)
          << kShared;
    }
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: quarvel_completions bash|zsh|fish TEMPLATE OUTPUT\n");
        return 2;
    }
    const std::string shell = argv[1];
    if (shell != "bash" && shell != "zsh" && shell != "fish") {
        fprintf(stderr, "quarvel_completions: no such shell: %s\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        fprintf(stderr, "quarvel_completions: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string marker = "@QUARVEL_COMPLETION_TABLE@";
    std::ostringstream out;
    std::string line;
    bool placed = false;
    while (std::getline(in, line)) {
        if (line == marker) {
            out << render(shell, table());
            placed = true;
        } else {
            out << line << "\n";
        }
    }
    if (!placed) {
        fprintf(stderr, "quarvel_completions: %s has no line %s\n", argv[2], marker.c_str());
        return 1;
    }
    std::ofstream file(argv[3]);
    file << out.str();
    file.close();
    if (!file) {
        fprintf(stderr, "quarvel_completions: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
