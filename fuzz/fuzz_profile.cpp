// The files kept for the user, fuzzed: a profile document (what `profile
// load`, the advanced page's "Load profile…" and cameras.json's automatic
// profile read) and the per-camera settings file itself.
//
// Input: the first byte picks what the rest is; the rest is the file's text.
// Checked: a parse that succeeds gives each control once, only profile
// controls, and a document that parses back to the same profile; the
// settings file is read or reported damaged, and a change written over any
// text leaves a file that reads back with the change (a damaged one kept
// aside).

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "profiles/camera_store.h"
#include "profiles/profile.h"

namespace {

using namespace quarvel;
using namespace quarvel::profiles;
namespace fs = std::filesystem;

void checkProfile(std::string_view text) {
    Profile p;
    std::string error;
    if (!parseProfile(text, &p, &error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    std::set<const ControlEntry*> seen;
    for (const auto& e : p.controls) {
        FUZZ_CHECK(isProfileControl(*e.control));
        FUZZ_CHECK(seen.insert(e.control).second);
    }
    Profile again;
    FUZZ_CHECK(parseProfile(formatProfile(p), &again, &error));
    FUZZ_CHECK(again.model == p.model && again.software == p.software);
    FUZZ_CHECK(again.controls.size() == p.controls.size());
    for (size_t i = 0; i < p.controls.size(); ++i) {
        FUZZ_CHECK(again.controls[i].control == p.controls[i].control);
        FUZZ_CHECK(again.controls[i].value == p.controls[i].value);
    }
}

void checkStore(std::string_view text) {
    // A folder whose name has the same length on every run (a process ID
    // would not), so that the paths in the store's sentences do too.
    static const fuzz::ScratchDir scratch("fuzz-store");
    const fs::path dir = fs::path(scratch.path) / "store";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "cameras.json";
    { std::ofstream(file, std::ios::binary) << text; }
    CameraStore store(file);
    CameraSettings s;
    std::string error, note;
    const bool readable = store.read("serial:A", &s, &error);
    FUZZ_CHECK(readable || !error.empty());
    FUZZ_CHECK(store.update("serial:A", [](CameraSettings& c) { c.presets[3] = PresetPosition{1, 2, 3, 4}; },
                            &error, &note));
    FUZZ_CHECK(readable || !note.empty());  // a damaged file is told and kept aside
    FUZZ_CHECK(store.read("serial:A", &s, &error));
    FUZZ_CHECK(s.presets[3] == (PresetPosition{1, 2, 3, 4}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        checkStore(text);
    } else {
        checkProfile(text);
    }
    return 0;
}
