// The per-camera settings file: what is kept, that writers never undo each
// other, and that a damaged file is reported and kept aside.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "maintenance/incoming_file.h"
#include "profiles/camera_store.h"
#include "profiles/files.h"

namespace quarvel::profiles {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string textOf(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

// Runs `f` with the rights of an unprivileged user (uid and gid 65534) when
// the test runs as root, whom no file mode stops; else with its own.
template <class F>
auto asUnprivileged(F f) {
    const bool root = ::geteuid() == 0;
    if (root) {
        EXPECT_EQ(::setegid(65534), 0);
        EXPECT_EQ(::seteuid(65534), 0);
    }
    auto r = f();
    if (root) {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
    return r;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quarvel-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        file = dir / "quarvel" / "cameras.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir, file;
};

TEST_F(StoreTest, PresetsAndTheAutoProfileSurviveARunAndOtherCamerasAreUntouched) {
    CameraStore store(file);
    std::string error;
    CameraSettings s;
    ASSERT_TRUE(store.read("serial:A", &s, &error)) << error;  // no file yet: empty settings
    EXPECT_FALSE(s.presets[0]);
    ASSERT_TRUE(store.update("serial:A", [](CameraSettings& c) {
        c.presets[0] = PresetPosition{3600, -7200, 100, 512};
        c.presets[8] = PresetPosition{-1, 2, 3, std::nullopt};
        c.autoProfile = R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {}})";
        c.autoProfileSource = "/tmp/room.json";
    }, &error)) << error;
    ASSERT_TRUE(store.update("id:0x1420000012090001", [](CameraSettings& c) { c.presets[4] = PresetPosition{}; },
                             &error));

    CameraSettings back;
    ASSERT_TRUE(CameraStore(file).read("serial:A", &back, &error)) << error;
    EXPECT_EQ(back.presets[0], (PresetPosition{3600, -7200, 100, 512}));
    EXPECT_EQ(back.presets[8], (PresetPosition{-1, 2, 3, std::nullopt}));
    EXPECT_FALSE(back.presets[4]);
    ASSERT_TRUE(back.autoProfile);
    EXPECT_THAT(*back.autoProfile, HasSubstr("quarvel-profile"));
    EXPECT_EQ(back.autoProfileSource, "/tmp/room.json");
    ASSERT_TRUE(store.read("id:0x1420000012090001", &back, &error));
    EXPECT_TRUE(back.presets[4]);
    // Only the file and its lock: no temporary left behind.
    EXPECT_THAT(filesInDir(), ::testing::ElementsAre("cameras.json", "cameras.json.lock"));
}

TEST_F(StoreTest, WritersInParallelNeverUndoEachOther) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            CameraStore own(file);  // as a second process would
            for (int round = 0; round < 5; ++round)
                own.update("serial:A", [&](CameraSettings& c) {
                    c.presets[static_cast<size_t>(i)] = PresetPosition{i, round, 0, std::nullopt};
                }, nullptr);
        });
    for (auto& t : writers) t.join();
    CameraSettings s;
    ASSERT_TRUE(CameraStore(file).read("serial:A", &s, nullptr));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.presets[static_cast<size_t>(i)], (PresetPosition{i, 4, 0, std::nullopt}));
}

TEST_F(StoreTest, ADamagedFileIsReportedAndKeptAsideNeverSilentlyReplaced) {
    fs::create_directories(file.parent_path());
    // Fields of the wrong type are damage too, never an exception.
    for (const char* damaged : {"{not json", R"({"format": "something-else", "cameras": {}})", "[1, 2]",
                                R"({"format": 1, "version": 1, "cameras": {}})",
                                R"({"format": "quarvel-cameras", "version": "1", "cameras": {}})",
                                R"({"format": "quarvel-cameras", "version": 1, "cameras": []})"}) {
        { std::ofstream(file) << damaged; }
        CameraStore store(file);
        CameraSettings s;
        std::string error, note;
        EXPECT_FALSE(store.read("serial:A", &s, &error)) << damaged;
        EXPECT_THAT(error, HasSubstr(file.string()));  // named: damaged, or of an unknown version
        ASSERT_TRUE(store.update("serial:A", [](CameraSettings& c) { c.presets[1] = PresetPosition{}; }, &error,
                                 &note)) << error;
        EXPECT_THAT(note, HasSubstr("kept as"));
        // The damaged text is still there, under the name the note gives.
        const std::string aside = note.substr(note.find("kept as ") + 8, note.size() - note.find("kept as ") - 9);
        std::ifstream in(aside);
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, damaged);
        ASSERT_TRUE(store.read("serial:A", &s, &error)) << error;
        EXPECT_TRUE(s.presets[1]);
        fs::remove(aside);
    }
}

// A field of a wrong type or beyond its range, anywhere, is damage: told by
// a read, kept aside by a change, and never dropped without a word. What
// could be read (another camera's presets) is carried over.
TEST_F(StoreTest, AWrongFieldInACamerasEntryIsDamageKeptAsideWithTheRestCarriedOver) {
    fs::create_directories(file.parent_path());
    const std::string good = R"("serial:B": {"presets": {"1": {"pan": 10, "tilt": 20, "zoom": 30, "focus": 40}}})";
    for (const char* entry : {R"({"presets": "x"})", R"({"presets": {"1": {"pan": "1", "tilt": 0, "zoom": 0}}})",
                              R"({"presets": {"1": {"pan": 1e30, "tilt": 0, "zoom": 0}}})",
                              R"({"presets": {"1": {"pan": 2147483648, "tilt": 0, "zoom": 0}}})",
                              R"({"presets": {"1": {"pan": 0, "tilt": 18446744073709551615, "zoom": 0}}})",
                              R"({"presets": {"1": {"pan": 0, "tilt": 0}}})",
                              R"({"presets": {"1": {"pan": 0, "tilt": 0, "zoom": 0, "focus": "near"}}})",
                              R"({"presets": {"1": [0, 0, 0]}})", R"({"presets": {"10": {"pan": 0, "tilt": 0, "zoom": 0}}})",
                              R"("x")", R"({"autoProfile": 5})", R"({"autoProfile": {"profile": "x"}})",
                              R"({"autoProfile": {"source": 5, "profile": {}}})"}) {
        SCOPED_TRACE(entry);
        const std::string text = R"({"format": "quarvel-cameras", "version": 1, "cameras": {)" + good +
                                 R"(, "serial:A": )" + entry + "}}";
        { std::ofstream(file) << text; }
        CameraStore store(file);
        CameraSettings s;
        std::string error, note;
        for (const char* key : {"serial:A", "serial:B"}) {
            EXPECT_FALSE(store.read(key, &s, &error));
            EXPECT_THAT(error, HasSubstr(file.string() + " is damaged: "));
            EXPECT_THAT(error, HasSubstr("\"serial:A\""));
        }
        ASSERT_TRUE(store.update("serial:A", [](CameraSettings& c) { c.presets[1] = PresetPosition{1, 2, 3, {}}; },
                                 &error, &note)) << error;
        EXPECT_THAT(note, HasSubstr(file.string() + " is damaged: "));
        const std::string aside = note.substr(note.find("kept as ") + 8, note.size() - note.find("kept as ") - 9);
        EXPECT_EQ(textOf(aside), text);
        ASSERT_TRUE(store.read("serial:A", &s, &error)) << error;
        EXPECT_EQ(s.presets[1], (PresetPosition{1, 2, 3, {}}));
        ASSERT_TRUE(store.read("serial:B", &s, &error)) << error;
        EXPECT_EQ(s.presets[0], (PresetPosition{10, 20, 30, 40}));
        fs::remove(aside);
    }
    // A focus of null (as `preset list --json` shows one not kept) is none.
    { std::ofstream(file) << R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:A": {"presets":
        {"1": {"pan": 0, "tilt": 0, "zoom": 0, "focus": null}}}}})"; }
    CameraSettings s;
    std::string error;
    ASSERT_TRUE(CameraStore(file).read("serial:A", &s, &error)) << error;
    EXPECT_EQ(s.presets[0], (PresetPosition{0, 0, 0, std::nullopt}));
}

// A file that cannot be read is no damaged one: the change fails, and the
// file stays where and as it is (a sudo run's file, or one of mode 000).
TEST_F(StoreTest, AFileThatCannotBeReadIsAnErrorAndLeftAlone) {
    fs::create_directories(file.parent_path());
    const std::string text = R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:A": {"presets":
        {"1": {"pan": 1, "tilt": 2, "zoom": 3}}}}})";
    { std::ofstream(file) << text; }
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.parent_path().c_str(), 65534, 65534), 0);  // the user's folder
    }
    CameraStore store(file);
    std::string readError, error, note;
    CameraSettings s;
    EXPECT_FALSE(asUnprivileged([&] { return store.read("serial:A", &s, &readError); }));
    EXPECT_EQ(readError, "Cannot read " + file.string() + ": Permission denied.");
    EXPECT_FALSE(asUnprivileged([&] {
        return store.update("serial:A", [](CameraSettings& c) { c.presets[1] = PresetPosition{}; }, &error, &note);
    }));
    EXPECT_THAT(error, HasSubstr("Cannot read " + file.string() + ": Permission denied."));
    EXPECT_EQ(note, "");
    EXPECT_EQ(textOf(file), text);
    EXPECT_THAT(filesInDir(), ::testing::ElementsAre("cameras.json", "cameras.json.lock"));

    // A folder in its place: an error too, and it stays.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(store.update("serial:A", [](CameraSettings&) {}, &error, &note));
    EXPECT_THAT(error, HasSubstr(file.string() + " is a folder, not a regular file. Nothing was changed."));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_THAT(filesInDir(), ::testing::ElementsAre("cameras.json", "cameras.json.lock"));
}

// cameras.json kept by a dotfile manager: a link to the real file, which is
// written (and, damaged, copied aside) through the link that stays. A link
// to what is no camera settings file at all is refused.
TEST_F(StoreTest, ALinkedFileIsWrittenThroughItsLinkAndADanglingLinkIsRefused) {
    const fs::path real = dir / "dotfiles" / "cameras.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(file.parent_path());
    fs::create_symlink("../dotfiles/cameras.json", file);
    CameraStore store(file);
    std::string error, note;
    for (const char* before : {R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:B": {}}})",
                               R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:B": {"presets": 1}}})"}) {
        SCOPED_TRACE(before);
        { std::ofstream(real) << before; }
        note.clear();
        ASSERT_TRUE(store.update("serial:A", [](CameraSettings& c) { c.presets[0] = PresetPosition{7, 8, 9, {}}; },
                                 &error, &note)) << error;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        CameraSettings s;
        ASSERT_TRUE(store.read("serial:A", &s, &error)) << error;
        EXPECT_EQ(s.presets[0], (PresetPosition{7, 8, 9, {}}));
        if (note.empty()) continue;
        const std::string aside = note.substr(note.find("kept as ") + 8, note.size() - note.find("kept as ") - 9);
        EXPECT_EQ(textOf(aside), before);
    }

    { std::ofstream(real) << "{ not json"; }
    EXPECT_FALSE(store.update("serial:A", [](CameraSettings& c) { c.presets[0] = PresetPosition{}; }, &error));
    EXPECT_EQ(error, file.string() + " is a symbolic link to " + fs::canonical(real).string() +
                         ", which is not a camera settings file: nothing was written.");
    EXPECT_EQ(textOf(real), "{ not json");

    fs::remove(real);
    EXPECT_FALSE(store.update("serial:A", [](CameraSettings& c) { c.presets[0] = PresetPosition{}; }, &error));
    EXPECT_EQ(error, file.string() + " is a symbolic link to " +
                         (file.parent_path() / "../dotfiles/cameras.json").string() +
                         ", which does not exist: nothing was written.");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_FALSE(fs::exists(real));
}

TEST(CameraKey, SerialFirstElseTheUniqueIdAndOnlyPrintableText) {
    EXPECT_EQ(cameraKey("DEMO0001", "0x1420000012090001"), "serial:DEMO0001");
    EXPECT_EQ(cameraKey("", "0x1420000012090001"), "id:0x1420000012090001");
    EXPECT_EQ(cameraKey("A/../\x1b[31m\xff", "x"), "serial:A/../\\x1B[31m\\xFF");
}

TEST(ConfigDir, FollowsXdgConfigHomeOnlyWhenAbsolute) {
    const char* old = getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/cfg", 1);
    EXPECT_EQ(configDir(), fs::path("/somewhere/cfg/quarvel"));
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(configDir(), fs::path(getenv("HOME")) / ".config" / "quarvel");
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(AtomicFiles, ANewFileTakesTheUmaskAndAFailedWriteKeepsTheOldOne) {
    const fs::path d = fs::temp_directory_path() / ("quarvel-atomic-" + std::to_string(::getpid()));
    fs::remove_all(d);
    const fs::path f = d / "sub" / "x.json";
    const mode_t old = ::umask(027);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(f, "one", &error, MissingFolder::Make)) << error;
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A folder in place of the file: the write fails and leaves nothing behind.
    EXPECT_FALSE(writeFileAtomically(d / "sub", "two", &error));
    EXPECT_THAT(error, HasSubstr("Cannot write"));
    std::string back;
    ASSERT_TRUE(readSmallFile(f, 100, &back, &error));
    EXPECT_EQ(back, "one");
    EXPECT_FALSE(readSmallFile(f, 2, &back, &error));
    EXPECT_THAT(error, HasSubstr("larger than 2 bytes"));
    fs::remove_all(d);
}

// What a killed write left (a settings file's "NAME.tmp" and 16 hex digits, a
// log fetch's "NAME.part" and 6 letters or digits) is removed by the next
// write to that folder, once it is older than a minute and no lock holds it
// (a write that still runs holds one). Nothing else is touched.
TEST(AtomicFiles, TemporariesAKilledWriteLeftAreRemovedByTheNextWrite) {
    const fs::path d = fs::temp_directory_path() / ("quarvel-stale-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(d / name) << "left";
        const timespec t[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        utimensat(AT_FDCWD, (d / name).c_str(), t, 0);
    };
    make("a.json.tmp0123456789abcdef", 120);
    make("zrn_log.tar.gz.partXk3P9q", 120);
    make("b.json.tmp0123456789abcdee", 5);        // young: a write may still fill it
    make("c.json.tmp0123456789abcded", 120);      // held by a write that still runs
    make("notes.tmp", 120);                       // the user's own files
    make("d.json.tmp0123456789ABCDEF", 120);
    make("e.json.tmp0123456789abcdef.bak", 120);
    fs::create_symlink("notes.tmp", d / "f.json.tmp0123456789abcdef");
    const int held = ::open((d / "c.json.tmp0123456789abcded").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::string error;
    ASSERT_TRUE(writeFileAtomically(d / "x.json", "new", &error)) << error;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(d)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"x.json", "b.json.tmp0123456789abcdee", "c.json.tmp0123456789abcded",
                                           "notes.tmp", "d.json.tmp0123456789ABCDEF", "e.json.tmp0123456789abcdef.bak",
                                           "f.json.tmp0123456789abcdef"}));
    // A log fetch into the folder does the same.
    make("zrn_log.tar.gz.partAAAAAA", 120);
    {
        IncomingFile incoming((d / "zrn_log.tar.gz").string());
        EXPECT_TRUE(incoming.ok());
    }
    EXPECT_FALSE(fs::exists(d / "zrn_log.tar.gz.partAAAAAA"));
    EXPECT_TRUE(fs::exists(d / "c.json.tmp0123456789abcded"));
    ::close(held);
    fs::remove_all(d);
}

// A file the user names: a link is written through to its final target,
// whose mode stays; anything but a regular file, a link that leads nowhere
// and a folder that does not exist are refused, with the path as given and
// nothing written.
TEST(AtomicFiles, ALinkIsWrittenThroughAndWhatIsNoFileIsRefused) {
    const fs::path d = fs::temp_directory_path() / ("quarvel-targets-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "folder");
    { std::ofstream(d / "real.json") << "old"; }
    ASSERT_EQ(::chmod((d / "real.json").c_str(), 0640), 0);
    fs::create_symlink("real.json", d / "mid");
    fs::create_symlink(d / "mid", d / "link");
    const mode_t old = ::umask(022);
    std::string error;
    EXPECT_TRUE(writeFileAtomically(d / "link", "new", &error)) << error;
    EXPECT_TRUE(S_ISLNK(modeOf(d / "link")));
    EXPECT_TRUE(S_ISLNK(modeOf(d / "mid")));
    EXPECT_EQ(textOf(d / "real.json"), "new");
    EXPECT_EQ(modeOf(d / "real.json"), S_IFREG | 0640);

    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", d / "to-fifo");
    fs::create_symlink("gone.json", d / "dangling");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // as /dev/full
    }
    const struct {
        fs::path path;
        std::string says;
    } kCases[] = {
        {d / "fifo", "Cannot write " + (d / "fifo").string() + ": it is a FIFO, not a regular file. Nothing was written."},
        {d / "to-fifo", "Cannot write " + (d / "to-fifo").string() + ": it is a FIFO"},
        {d / "folder", "Cannot write " + (d / "folder").string() + ": it is a folder"},
        {d / "full", root ? "Cannot write " + (d / "full").string() + ": it is a character device" : "Cannot write"},
        {d / "dangling", (d / "dangling").string() + " is a symbolic link to " + (d / "gone.json").string() +
                             ", which does not exist: nothing was written."},
        {d / "newdir" / "x.json", "The folder " + (d / "newdir").string() + " does not exist: " +
                                      (d / "newdir" / "x.json").string() + " was not written."},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(writeFileAtomically(c.path, "new", &error)) << c.path;
        EXPECT_THAT(error, HasSubstr(c.says));
    }
    ::umask(old);
    EXPECT_TRUE(S_ISFIFO(modeOf(d / "fifo")));
    EXPECT_TRUE(S_ISLNK(modeOf(d / "dangling")));
    if (root) {
        EXPECT_TRUE(S_ISCHR(modeOf(d / "full")));
    }
    EXPECT_FALSE(fs::exists(d / "newdir"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"dangling", "fifo", "folder", "link", "mid", "real.json", "to-fifo"};
    if (root) expected.insert(expected.begin() + 3, "full");
    EXPECT_EQ(names, expected);  // no temporary left behind
    fs::remove_all(d);
}

// A write that fails names the file the user gave, never its temporary.
TEST(AtomicFiles, AFailedWriteNamesTheFileNotItsTemporary) {
    const fs::path d = fs::temp_directory_path() / ("quarvel-readonly-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "ro");
    ASSERT_EQ(::chmod((d / "ro").c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(asUnprivileged([&] { return writeFileAtomically(d / "ro" / "a.json", "x", &error); }));
    EXPECT_EQ(error, "Cannot write " + (d / "ro" / "a.json").string() + ": Permission denied.");
    fs::remove_all(d);
}

// A preset of camera "serial:A" in a settings file of its own text.
std::string storeText(int pan) {
    return R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:A": {"presets": {"1": {"pan": )" +
           std::to_string(pan) + R"(, "tilt": 0, "zoom": 0}}}}})";
}

// Counts the parses of the settings file, and moves the store's wall clock.
class KeptReadsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        fs::create_directories(file.parent_path());
        setCameraStoreReadObserver([this](const fs::path& p) {
            if (p == file) ++parses;
        });
    }
    void TearDown() override {
        setCameraStoreReadObserver(nullptr);
        setCameraStoreClock(nullptr);
        StoreTest::TearDown();
    }
    // The pan of preset 1 of "serial:A" as a read gives it; none when the
    // read fails or the preset is empty.
    std::optional<int32_t> panRead() {
        CameraSettings s;
        std::string error;
        if (!CameraStore(file).read("serial:A", &s, &error) || !s.presets[0]) return std::nullopt;
        return s.presets[0]->pan;
    }
    void write(const std::string& text) { std::ofstream(file) << text; }
    std::atomic<int> parses{0};
};

// Whoever reads, the text is parsed once per change of the file: a change
// of another program (its size, inode or times), one written in place at
// the same size with its time put back, a damaged file; a change this
// program makes is known without parsing it again.
TEST_F(KeptReadsTest, TheFileIsParsedOncePerChange) {
    write(storeText(100));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(panRead(), 100);
    EXPECT_EQ(parses, 1);

    write(storeText(20000));  // another size
    EXPECT_EQ(panRead(), 20000);
    EXPECT_EQ(panRead(), 20000);
    EXPECT_EQ(parses, 2);

    // The same size, in place, with its modification time as it was.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    write(storeText(30000));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(panRead(), 30000);
    EXPECT_EQ(parses, 3);

    // Replaced by a rename, as the store writes.
    {
        std::ofstream(file.string() + ".new") << storeText(400);
    }
    fs::rename(file.string() + ".new", file);
    EXPECT_EQ(panRead(), 400);
    EXPECT_EQ(parses, 4);

    // This program's own change: read back as written, not parsed.
    ASSERT_TRUE(CameraStore(file).update("serial:A", [](CameraSettings& c) { c.presets[0]->pan = 500; }, nullptr));
    EXPECT_EQ(panRead(), 500);
    EXPECT_EQ(parses, 4);

    // A damaged file says so at every read, parsed once.
    write("{not json");
    std::string first, second;
    CameraSettings s;
    EXPECT_FALSE(CameraStore(file).read("serial:A", &s, &first));
    EXPECT_FALSE(CameraStore(file).read("serial:A", &s, &second));
    EXPECT_THAT(first, HasSubstr("is damaged"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(parses, 5);

    // Gone: nothing to parse.
    fs::remove(file);
    EXPECT_EQ(panRead(), std::nullopt);
    EXPECT_EQ(parses, 5);
}

// Readers at once of a file that changed: one parses, the others take its
// result.
TEST_F(KeptReadsTest, ReadersAtOnceParseTheChangeOnce) {
    write(storeText(1234));
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    std::vector<std::optional<int32_t>> pans(8);
    for (size_t i = 0; i < pans.size(); ++i)
        readers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            pans[i] = panRead();
        });
    go = true;
    for (auto& t : readers) t.join();
    EXPECT_THAT(pans, ::testing::Each(std::optional<int32_t>(1234)));
    EXPECT_EQ(parses, 1);
}

// What a thread that must not wait may know without reading: a missing file
// is empty; a file read before and unchanged since (and changed long enough
// ago to be told by its stat) gives its settings; anything else is unknown.
TEST_F(KeptReadsTest, KeptKnowsOnlyWhatAReadFoundInAFileUnchangedSince) {
    const CameraStore store(file);
    ASSERT_TRUE(store.kept("serial:A"));
    EXPECT_FALSE(store.kept("serial:A")->presets[0]);

    write(storeText(700));
    EXPECT_FALSE(store.kept("serial:A"));  // never read
    EXPECT_EQ(panRead(), 700);
    EXPECT_FALSE(store.kept("serial:A"));  // changed a moment ago: its stat alone may not tell
    // Later, a read looks at its text once more; from then on its stat tells.
    setCameraStoreClock([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
    EXPECT_FALSE(store.kept("serial:A"));
    EXPECT_EQ(panRead(), 700);
    ASSERT_TRUE(store.kept("serial:A"));
    ASSERT_TRUE(store.kept("serial:A")->presets[0]);
    EXPECT_EQ(store.kept("serial:A")->presets[0]->pan, 700);
    EXPECT_TRUE(store.kept("serial:B"));  // a camera the file does not name: empty settings
    EXPECT_EQ(parses, 1);

    write(storeText(80000));
    EXPECT_FALSE(store.kept("serial:A"));
    EXPECT_EQ(panRead(), 80000);
    EXPECT_EQ(parses, 2);
    write("{not json");
    EXPECT_FALSE(panRead());
    EXPECT_FALSE(store.kept("serial:A"));  // damaged: read() tells why
}

}  // namespace
}  // namespace quarvel::profiles
