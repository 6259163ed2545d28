// The entry point of quarvel-cli; the commands live beside it.
#include "cli/cli.h"

int main(int argc, char** argv) { return quarvel::cli::run(argc, argv); }
