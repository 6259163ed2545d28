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

// The file's document; none for a missing file. False when it is damaged.
bool loadDocument(const fs::path& file, json* doc, std::string* error) {
    std::string text;
    bool missing = false;
    std::string why;
    if (!readSmallFile(file, kMaxStoreBytes, &text, &why, &missing)) {
        if (missing) {
            *doc = json::object();
            return true;
        }
        if (error) *error = why;
        return false;
    }
    json d = json::parse(text, nullptr, false);
    // Every field is looked at for its type first: a damaged file is told,
    // never taken for a good one or thrown at the caller.
    if (d.is_discarded() || !d.is_object() || !d.contains("format") || d["format"] != kFormat || !d.contains("cameras") ||
        !d["cameras"].is_object()) {
        if (error) *error = file.string() + " is damaged (not a camera settings file).";
        return false;
    }
    if (!d["version"].is_number_integer() || d["version"].get<int>() != kVersion) {
        if (error) *error = file.string() + " has a version this program does not know.";
        return false;
    }
    *doc = std::move(d);
    return true;
}

std::optional<int32_t> intField(const json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

CameraSettings settingsOf(const json& cam) {
    CameraSettings s;
    if (!cam.is_object()) return s;
    if (auto p = cam.find("presets"); p != cam.end() && p->is_object()) {
        for (int i = 0; i < kPresetCount; ++i) {
            auto e = p->find(std::to_string(i + 1));
            if (e == p->end() || !e->is_object()) continue;
            auto pan = intField(*e, "pan"), tilt = intField(*e, "tilt"), zoom = intField(*e, "zoom");
            if (!pan || !tilt || !zoom) continue;
            s.presets[static_cast<size_t>(i)] = PresetPosition{*pan, *tilt, *zoom, intField(*e, "focus")};
        }
    }
    if (auto a = cam.find("autoProfile"); a != cam.end() && a->is_object() && a->contains("profile")) {
        s.autoProfile = (*a)["profile"].dump(2);
        if (auto src = a->find("source"); src != a->end() && src->is_string()) s.autoProfileSource = src->get<std::string>();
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
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
    if (!loadDocument(file_, &doc, error)) return false;
    *out = CameraSettings{};
    if (doc.contains("cameras") && doc["cameras"].contains(key)) *out = settingsOf(doc["cameras"][key]);
    return true;
}

bool CameraStore::update(const std::string& key, const std::function<void(CameraSettings&)>& change,
                         std::string* error, std::string* note) {
    FileLock lock(file_);
    json doc;
    std::string damage;
    if (!loadDocument(file_, &doc, &damage)) {
        const fs::path aside = asideName(file_);
        std::error_code ec;
        fs::rename(file_, aside, ec);
        if (ec) {
            if (error) *error = damage + " It could not be moved aside: " + ec.message() + ".";
            return false;
        }
        if (note) *note = damage + " It was kept as " + aside.string() + ".";
        doc = json::object();
    }
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    if (!doc.contains("cameras")) doc["cameras"] = json::object();
    CameraSettings s = doc["cameras"].contains(key) ? settingsOf(doc["cameras"][key]) : CameraSettings{};
    change(s);
    store(doc["cameras"][key], s);
    return writeFileAtomically(file_, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

}  // namespace quarvel::profiles
