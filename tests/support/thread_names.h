// The names of this process's threads, as the debugger and /proc show them.
// Tests of the named workers share it.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace quarvel::testing {

inline std::set<std::string> threadNames() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    return names;
}

}  // namespace quarvel::testing
