#include "profiles/camera_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// What a read of the file found, kept for the reads after it while the file
// stays as it was: the hash of its text, and every camera's settings of a
// good file.
struct KeptDocument {
    size_t textHash = 0;
    std::unordered_map<std::string, CameraSettings> cameras;
};

size_t hashOf(const std::string& text) { return std::hash<std::string_view>{}(text); }

// The file's document: an empty one for a missing file. A file that cannot
// be read fails and is left alone. One that was read and is no valid
// settings file is damage, told in `error`; *doc is then what of it can
// still be used (nothing when it is no settings file at all, else every
// camera's settings without the fields that are wrong). `kept`, when given,
// receives what a read keeps of a good file.
Loaded loadDocument(const fs::path& file, json* doc, std::string* error, KeptDocument* kept = nullptr) {
    std::string text, why;
    bool missing = false, tooLarge = false;
    *doc = json::object();
    if (!readSmallFile(file, kMaxStoreBytes, &text, &why, &missing, &tooLarge)) {
        if (missing) return Loaded::Ok;
        if (error) *error = why;
        return tooLarge ? Loaded::Damaged : Loaded::Failed;
    }
    if (kept) kept->textHash = hashOf(text);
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
    for (auto it = cameras.begin(); it != cameras.end(); ++it) {
        CameraSettings one = settingsOf(it.key(), it.value(), &damage);
        if (kept) kept->cameras.emplace(it.key(), std::move(one));
    }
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

// ---- what reads found, kept while the file stays as it was -------------------

// What stat(2) says of the file a read opens (through a link, of the file it
// leads to). A writer that replaces the file makes a new inode; one that
// writes it in place changes its size or its times.
struct FileVersion {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileVersion&) const = default;
};

enum class Seen { Missing, Regular, Other };

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

Seen look(const fs::path& file, FileVersion* v) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT ? Seen::Missing : Seen::Other;
    if (!S_ISREG(st.st_mode)) return Seen::Other;
    *v = {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    return Seen::Regular;
}

// A file system's clock moves in steps (of two seconds on some): a version
// whose change time lies less than this before it was looked at may show
// the same stat as the next one, written as fast (an inode used again, the
// same size). Its text is compared as well, until a look after that.
constexpr int64_t kSameStatNs = 3'000'000'000;

std::mutex clockMutex;
std::function<std::chrono::system_clock::time_point()> wallClock;

// The change time tells: a writer cannot set it (it can set the times of
// its data), and the next version's is at least its writing.
bool recent(const FileVersion& v) {
    std::chrono::system_clock::time_point now;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        now = wallClock ? wallClock() : std::chrono::system_clock::now();
    }
    const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return nowNs - v.ctimeNs < kSameStatNs;
}

struct KeptRead {
    FileVersion version;
    std::string damage;  // a damaged file: why (a read fails with it)
    KeptDocument document;
    std::atomic<bool> recent{true};
};

// The reads kept, by the file's path as given (a few files at most: the
// program's own, and those of tests), and the files being read now: a
// second reader waits for the first rather than parse the same text again.
struct Reads {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, std::shared_ptr<KeptRead>> kept;
    std::set<std::string> reading;
    std::function<void(const fs::path&)> observer;
};
constexpr size_t kFilesKept = 4;

Reads& reads() {
    static Reads r;
    return r;
}

void keep(const std::string& name, std::shared_ptr<KeptRead> k) {
    Reads& r = reads();
    std::lock_guard<std::mutex> lock(r.m);
    r.kept[name] = std::move(k);
    for (auto it = r.kept.begin(); r.kept.size() > kFilesKept;) {
        if (it->first == name) ++it;
        else it = r.kept.erase(it);
    }
}

// Reads and parses the file, found as `before`. Second: whether the file
// was still that version after the read (so that what it gives may be kept).
std::pair<std::shared_ptr<KeptRead>, bool> readAnew(const fs::path& file, const FileVersion& before,
                                                    std::string* error) {
    std::function<void(const fs::path&)> observer;
    {
        std::lock_guard<std::mutex> lock(reads().m);
        observer = reads().observer;
    }
    if (observer) observer(file);
    auto k = std::make_shared<KeptRead>();
    json doc;
    std::string why;
    const Loaded loaded = loadDocument(file, &doc, &why, &k->document);
    if (loaded == Loaded::Failed) {
        if (error) *error = why;
        return {nullptr, false};
    }
    if (loaded == Loaded::Damaged) {
        k->damage = why;
        k->document.cameras.clear();
    }
    k->version = before;
    k->recent = recent(before);
    FileVersion after;
    return {k, look(file, &after) == Seen::Regular && after == before};
}

bool sameText(const fs::path& file, const KeptRead& k) {
    std::string text;
    return readSmallFile(file, kMaxStoreBytes, &text, nullptr) && hashOf(text) == k.document.textHash;
}

// What a read of the file gives: kept while the file's stat stays the same,
// else read anew; none with a sentence when the file cannot be read.
std::shared_ptr<const KeptRead> keptRead(const fs::path& file, std::string* error) {
    static const auto empty = std::make_shared<const KeptRead>();
    Reads& r = reads();
    const std::string name = file.string();
    for (;;) {
        FileVersion v;
        const Seen seen = look(file, &v);
        if (seen == Seen::Missing) return empty;
        // A FIFO, a device, a folder: read as it is, never kept.
        if (seen == Seen::Other) return readAnew(file, v, error).first;
        std::shared_ptr<KeptRead> known;
        {
            std::unique_lock<std::mutex> lock(r.m);
            if (auto it = r.kept.find(name); it != r.kept.end() && it->second->version == v) {
                known = it->second;
            } else if (r.reading.count(name)) {
                r.cv.wait(lock, [&] { return !r.reading.count(name); });
                continue;
            } else {
                r.reading.insert(name);
            }
        }
        if (known) {
            if (!known->recent) return known;
            if (sameText(file, *known)) {
                if (!recent(v)) known->recent = false;
                return known;
            }
            // Another text under the same stat: read anew.
            std::lock_guard<std::mutex> lock(r.m);
            if (auto it = r.kept.find(name); it != r.kept.end() && it->second == known) r.kept.erase(it);
            continue;
        }
        // This thread reads it; the others wait for what it keeps, however
        // the read ends.
        struct Done {
            Reads& r;
            const std::string& name;
            ~Done() {
                {
                    std::lock_guard<std::mutex> lock(r.m);
                    r.reading.erase(name);
                }
                r.cv.notify_all();
            }
        } done{r, name};
        auto [fresh, same] = readAnew(file, v, error);
        if (fresh && same) keep(name, fresh);
        return fresh;
    }
}

CameraSettings settingsIn(const KeptRead& k, const std::string& key) {
    auto it = k.document.cameras.find(key);
    return it == k.document.cameras.end() ? CameraSettings{} : it->second;
}

}  // namespace

void setCameraStoreClock(std::function<std::chrono::system_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    wallClock = std::move(clock);
}

void setCameraStoreReadObserver(std::function<void(const std::filesystem::path&)> observer) {
    std::lock_guard<std::mutex> lock(reads().m);
    reads().observer = std::move(observer);
}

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
    const auto k = keptRead(file_, error);
    if (!k) return false;
    if (!k->damage.empty()) {
        if (error) *error = k->damage;
        return false;
    }
    *out = settingsIn(*k, key);
    return true;
}

SettingsRead CameraStore::read(const std::string& key) const {
    SettingsRead r;
    r.ok = read(key, &r.settings, &r.error);
    return r;
}

std::optional<CameraSettings> CameraStore::kept(const std::string& key) const {
    FileVersion v;
    const Seen seen = look(file_, &v);
    if (seen == Seen::Missing) return CameraSettings{};
    if (seen == Seen::Other) return std::nullopt;
    Reads& r = reads();
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.kept.find(file_.string());
    if (it == r.kept.end() || it->second->version != v || it->second->recent || !it->second->damage.empty())
        return std::nullopt;
    return settingsIn(*it->second, key);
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
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (!writeFileAtomically(file_, text, error, MissingFolder::Make)) return false;
    // What was written is what the next read finds, unless another program
    // wrote meanwhile: kept as just written, its text compared before use.
    FileVersion v;
    if (look(file_, &v) == Seen::Regular) {
        auto k = std::make_shared<KeptRead>();
        k->version = v;
        k->document.textHash = hashOf(text);
        for (auto it = doc["cameras"].begin(); it != doc["cameras"].end(); ++it)
            k->document.cameras.emplace(it.key(), settingsOf(it.key(), it.value(), &ignored));
        keep(file_.string(), std::move(k));
    }
    return true;
}

}  // namespace quarvel::profiles
