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

// Whether a write may make the folder of its file: only for the program's own
// files (the configuration folder); a file the user names must be in a folder
// that exists.
enum class MissingFolder { Refuse, Make };

// Writes `contents` to `path` through a fresh temporary file that replaces
// the target with rename(2) once it is complete and on disk; the target keeps
// its old contents on any failure. A symbolic link is followed to its final
// target, which is the file replaced (the temporary sits beside it): the link
// stays. A target that exists and is no regular file (a device, a FIFO, a
// folder), and a link that leads nowhere, are refused with nothing written.
// The new file keeps the permission bits of the one it replaces, else it is
// 0666 minus the umask. False with a sentence in `error`, which names `path`
// as given.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string* error,
                         MissingFolder folder = MissingFolder::Refuse);

// Reads a whole file of at most `limit` bytes; a larger one is refused
// before anything of it is read, and so is one that is no regular file (a
// FIFO, a device, a folder), whose open never waits. False with a sentence in `error`; `missing`
// (when given) tells a file that does not exist from one that cannot be read,
// `tooLarge` one over the limit.
bool readSmallFile(const std::filesystem::path& path, size_t limit, std::string* contents, std::string* error,
                   bool* missing = nullptr, bool* tooLarge = nullptr);

}  // namespace quarvel::profiles
