// The per-camera settings file: what is kept, that writers never undo each
// other, and that a damaged file is reported and kept aside.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "profiles/camera_store.h"
#include "profiles/files.h"

namespace quarvel::profiles {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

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
    ASSERT_TRUE(writeFileAtomically(f, "one", &error)) << error;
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

}  // namespace
}  // namespace quarvel::profiles
