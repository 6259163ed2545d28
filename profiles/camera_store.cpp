#include "profiles/camera_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "profiles/files.h"
#include "usb/platform.h"

namespace quarvel::profiles {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFormat = "quarvel-cameras";
constexpr int kVersion = 1;
constexpr size_t kMaxStoreBytes = 16u << 20;

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char b[5];
            snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

std::optional<int32_t> intField(const json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > INT32_MAX) return std::nullopt;
    } else if (it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(it->get<int64_t>());
}

// The settings of one camera's entry. Every field is looked at for its type
// and range: the first that is wrong is told in `damage` (empty when none),
// and what could be read is still given, so that a change keeps it.
CameraSettings settingsOf(const std::string& key, const json& cam, std::string* damage) {
    CameraSettings s;
    const std::string who = "\"" + printable(key) + "\"";
    auto told = [&](std::string what) {
        if (damage->empty()) *damage = std::move(what);
    };
    if (!cam.is_object()) {
        told("the settings of " + who + " are not an object");
        return s;
    }
    if (auto p = cam.find("presets"); p != cam.end()) {
        if (!p->is_object()) told("the presets of " + who + " are not an object");
        for (auto it = p->is_object() ? p->begin() : p->end(); it != p->end(); ++it) {
            const std::string& n = it.key();
            const json& e = it.value();
            const int i = n.size() == 1 && n[0] >= '1' && n[0] < '1' + kPresetCount ? n[0] - '1' : -1;
            const std::string preset = "preset " + printable(n) + " of " + who;
            if (i < 0) {
                told(who + " has a preset \"" + printable(n) + "\", not one of 1 to " + std::to_string(kPresetCount));
                continue;
            }
            if (!e.is_object()) {
                told(preset + " is not an object");
                continue;
            }
            auto pan = intField(e, "pan"), tilt = intField(e, "tilt"), zoom = intField(e, "zoom");
            // A focus of null is one not kept, as `preset list --json` shows it.
            const bool noFocus = !e.contains("focus") || e["focus"].is_null();
            auto focus = noFocus ? std::nullopt : intField(e, "focus");
            for (auto [name, v] : {std::pair{"pan", pan}, {"tilt", tilt}, {"zoom", zoom}})
                if (!v) told("the " + std::string(name) + " of " + preset + " is not a whole number of 32 bits");
            if (!noFocus && !focus) told("the focus of " + preset + " is not a whole number of 32 bits");
            if (!pan || !tilt || !zoom || (!noFocus && !focus)) continue;
            s.presets[static_cast<size_t>(i)] = PresetPosition{*pan, *tilt, *zoom, focus};
        }
    }
    if (auto a = cam.find("autoProfile"); a != cam.end()) {
        auto profile = a->is_object() ? a->find("profile") : a->end();
        auto src = a->is_object() ? a->find("source") : a->end();
        if (!a->is_object() || profile == a->end() || !profile->is_object()) {
            told("the profile on connect of " + who + " is not a profile document");
        } else if (src != a->end() && !src->is_string()) {
            told("the source of the profile on connect of " + who + " is not text");
        } else {
            s.autoProfile = profile->dump(2);
            if (src != a->end()) s.autoProfileSource = src->get<std::string>();
        }
    }
    return s;
}

void store(json& cam, const CameraSettings& s) {
    if (!cam.is_object()) cam = json::object();
    json presets = json::object();
    for (int i = 0; i < kPresetCount; ++i) {
        const auto& p = s.presets[static_cast<size_t>(i)];
        if (!p) continue;
        json e = {{"pan", p->pan}, {"tilt", p->tilt}, {"zoom", p->zoom}};
        if (p->focus) e["focus"] = *p->focus;
        presets[std::to_string(i + 1)] = e;
    }
    cam["presets"] = presets;
    json profile = s.autoProfile ? json::parse(*s.autoProfile, nullptr, false) : json();
    if (s.autoProfile && !profile.is_discarded()) {
        cam["autoProfile"] = {{"source", s.autoProfileSource}, {"profile", profile}};
    } else {
        cam.erase("autoProfile");
    }
}

enum class Loaded { Ok, Damaged, Failed };

// The file's document: an empty one for a missing file. A file that cannot
// be read fails and is left alone. One that was read and is no valid
// settings file is damage, told in `error`; *doc is then what of it can
// still be used (nothing when it is no settings file at all, else every
// camera's settings without the fields that are wrong).
Loaded loadDocument(const fs::path& file, json* doc, std::string* error) {
    std::string text, why;
    bool missing = false, tooLarge = false;
    *doc = json::object();
    if (!readSmallFile(file, kMaxStoreBytes, &text, &why, &missing, &tooLarge)) {
        if (missing) return Loaded::Ok;
        if (error) *error = why;
        return tooLarge ? Loaded::Damaged : Loaded::Failed;
    }
    json d = json::parse(text, nullptr, false);
    // Every field is looked at for its type first: a damaged file is told,
    // never taken for a good one or thrown at the caller.
    if (d.is_discarded() || !d.is_object() || !d.contains("format") || d["format"] != kFormat || !d.contains("cameras") ||
        !d["cameras"].is_object()) {
        if (error) *error = file.string() + " is damaged (not a camera settings file).";
        return Loaded::Damaged;
    }
    if (!d["version"].is_number_integer() || d["version"].get<int>() != kVersion) {
        if (error) *error = file.string() + " has a version this program does not know.";
        return Loaded::Damaged;
    }
    std::string damage;
    json& cameras = d["cameras"];
    for (auto it = cameras.begin(); it != cameras.end(); ++it) settingsOf(it.key(), it.value(), &damage);
    if (!damage.empty()) {
        if (error) *error = file.string() + " is damaged: " + damage + ".";
        for (auto it = cameras.begin(); it != cameras.end();) {
            if (!it->is_object()) {
                it = cameras.erase(it);
                continue;
            }
            std::string ignored;
            store(*it, settingsOf(it.key(), *it, &ignored));
            ++it;
        }
        *doc = std::move(d);
        return Loaded::Damaged;
    }
    *doc = std::move(d);
    return Loaded::Ok;
}

// "cameras.json.damaged-20261231-120000" beside the file.
fs::path asideName(const fs::path& file) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path p = file;
    p += std::string(".damaged-") + stamp;
    for (int n = 2; fs::exists(p); ++n) {
        p = file;
        p += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    return p;
}

// An exclusive advisory lock on "<file>.lock" for one read-change-write.
class FileLock {
public:
    explicit FileLock(const fs::path& file) {
        fs::path lock = file;
        lock += ".lock";
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        // Non-blocking: whatever stands under the lock's name, its open
        // never waits.
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

std::string cameraKey(const std::string& serialNumber, const std::string& uniqueId) {
    if (!serialNumber.empty()) return "serial:" + printable(serialNumber);
    return "id:" + printable(uniqueId);
}

std::string cameraKeyAt(uint32_t locationId, const std::string& uniqueId) {
    std::string serial;
    if (auto bus = usb::currentBus()) {
        for (const auto& e : bus->enumerate()) {
            if (e.device && e.device->locationId() == locationId) {
                serial = e.device->serialNumber();
                break;
            }
        }
    }
    return cameraKey(serial, uniqueId);
}

CameraStore::CameraStore() : file_(configDir() / "cameras.json") {}
CameraStore::CameraStore(fs::path file) : file_(std::move(file)) {}

bool CameraStore::read(const std::string& key, CameraSettings* out, std::string* error) const {
    json doc;
    if (loadDocument(file_, &doc, error) != Loaded::Ok) return false;
    *out = CameraSettings{};
    std::string ignored;  // a good file has none
    if (doc.contains("cameras") && doc["cameras"].contains(key)) *out = settingsOf(key, doc["cameras"][key], &ignored);
    return true;
}

bool CameraStore::update(const std::string& key, const std::function<void(CameraSettings&)>& change,
                         std::string* error, std::string* note) {
    FileLock lock(file_);
    json doc;
    std::string damage;
    const Loaded loaded = loadDocument(file_, &doc, &damage);
    if (loaded == Loaded::Failed) {
        if (error) *error = damage + " Nothing was changed.";
        return false;
    }
    if (loaded == Loaded::Damaged) {
        std::error_code ec;
        // A link whose file holds nothing of a camera settings file (another
        // kind of file, one too large, another version's) was not made for
        // this one: it is neither copied nor written through.
        if (!doc.contains("cameras") && fs::is_symlink(fs::symlink_status(file_, ec))) {
            const fs::path target = fs::canonical(file_, ec);
            if (error)
                *error = file_.string() + " is a symbolic link to " + (ec ? fs::read_symlink(file_, ec) : target).string() +
                         ", which is not a camera settings file: nothing was written.";
            return false;
        }
        const fs::path aside = asideName(file_);
        // A link (a dotfile manager's) stays where it is and points to the
        // same file: its damaged text is kept as a copy.
        if (fs::is_symlink(fs::symlink_status(file_, ec))) fs::copy_file(file_, aside, ec);
        else fs::rename(file_, aside, ec);
        if (ec) {
            if (error) *error = damage + " It could not be moved aside: " + ec.message() + ".";
            return false;
        }
        const bool carried = doc.contains("cameras");
        if (note)
            *note = damage + (carried ? " The settings that could be read were carried over; it" : " It") +
                    " was kept as " + aside.string() + ".";
    }
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    if (!doc.contains("cameras")) doc["cameras"] = json::object();
    std::string ignored;  // what is left of a damaged file is good
    CameraSettings s = doc["cameras"].contains(key) ? settingsOf(key, doc["cameras"][key], &ignored) : CameraSettings{};
    change(s);
    store(doc["cameras"][key], s);
    return writeFileAtomically(file_, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error,
                               MissingFolder::Make);
}

}  // namespace quarvel::profiles
