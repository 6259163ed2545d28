// The files the console and the CLI keep for the user: where they live and
// how they are written (whole or not at all).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel::profiles {

// $XDG_CONFIG_HOME/quarvel, else ~/.config/quarvel (an XDG_CONFIG_HOME that is
// not an absolute path is ignored, as the XDG rules say).
std::filesystem::path configDir();

// Writes `contents` to `path` through a fresh temporary file in the same
// folder that replaces the target with rename(2) once it is complete and on
// disk; the target keeps its old contents on any failure. The folder is made
// when missing. The new file's mode is 0666 minus the umask. False with a
// sentence in `error`.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string* error);

// Reads a whole file of at most `limit` bytes; a larger one is refused
// before anything of it is read. False with a sentence in `error`; `missing`
// (when given) tells a file that does not exist from one that cannot be read,
// `tooLarge` one over the limit.
bool readSmallFile(const std::filesystem::path& path, size_t limit, std::string* contents, std::string* error,
                   bool* missing = nullptr, bool* tooLarge = nullptr);

}  // namespace quarvel::profiles
