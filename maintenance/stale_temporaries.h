// The temporary files the programs write beside a target while they write
// it, and the ones a killed write left behind.
//
// A temporary is the target's name, a marker and a random suffix:
// "cameras.json.tmp" and 16 lower-case hexadecimal digits (a settings file
// or profile written whole), "zrn_log.tar.gz.part" and 6 letters or digits
// (a fetched file). The writer holds an advisory lock (flock) on its
// temporary for as long as it lives; one that nothing holds and that has
// not changed for a minute was left by a write that was killed.
#pragma once

#include <chrono>
#include <string>

namespace quarvel {

// Whether `name` is a temporary of either form.
bool isTemporaryName(const std::string& name);

// Takes the writer's lock on the open temporary `fd` (without waiting: the
// file is new). False when the file system has no locks; the temporary is
// then only ever removed by its writer, or once it is old.
bool holdTemporary(int fd);

// Removes from `folder` every temporary of this user that is a regular file,
// unchanged for longer than `age` and held by no lock. Everything else in
// the folder is left as it is.
void removeStaleTemporaries(const std::string& folder, std::chrono::seconds age = std::chrono::minutes(1));

}  // namespace quarvel
