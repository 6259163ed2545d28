// Commands that live in helper programs of their own packages, so that the
// CLI brings no big library to a machine that does not want them (as git
// runs its subcommands): quarvel-cli given such a command, and built without
// it, runs the helper with the same arguments. The usage and help texts live
// here, so that `help serve` and the man page work without the helper.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace quarvel::cli {

struct HelperCommand {
    std::string name;     // "serve"
    std::string package;  // "quarvel-serve"
    std::string program;  // "quarvel-cli-serve"
    std::string usage;    // the arguments after the name
    std::string help;     // one paragraph
    std::string summary;  // one line for the command list, with the package
    // The options its program declares for the command, for the shells'
    // completions (the helpers' tests hold them to the program's parser).
    std::vector<OptionInfo> options;
};

const std::vector<HelperCommand>& helperCommands();
const HelperCommand* findHelperCommand(const std::string& name);

// The folder the helpers are run from: $QUARVEL_EXEC_PATH when set (tests),
// else the installed one (LIBEXECDIR/quarvel).
std::string helperFolder();

// Replaces the process with the helper, given argv[1..] as they stand.
// Returns only when it could not, with the reason (errno).
int execHelper(const HelperCommand& helper, int argc, char** argv);
// Says, in one sentence, why the helper could not run: the package to
// install when it is not there. Returns the exit status (1).
int helperFailed(const HelperCommand& helper, int err);

}  // namespace quarvel::cli
