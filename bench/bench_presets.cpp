// A preset read from cameras.json, as a recall makes it (the console, the
// gamepad, the CLI): with one camera kept and with 5,000, side by side in one
// run. Goal: after the first read, the same cost with 5,000 cameras as with
// one. Also what the first read after a change costs (the parse, per
// camera), and a read within the few seconds after a change, when the file's
// stat alone may not tell it from the next version and its text is compared;
// and the VISCA bridge's recall, with one camera and with 5,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "profiles/camera_store.h"
#include "remote/preset_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quarvel;
using Clock = std::chrono::steady_clock;

// A settings file of `cameras` cameras with nine presets each, focus kept.
std::string storeText(int cameras) {
    std::string t = R"({"format": "quarvel-cameras", "version": 1, "cameras": {)";
    for (int c = 0; c < cameras; ++c) {
        t += (c ? ",\n" : "\n") + std::string("\"serial:CAM") + std::to_string(c) + "\": {\"presets\": {";
        for (int p = 1; p <= 9; ++p)
            t += (p > 1 ? ", " : "") + std::string("\"") + std::to_string(p) + "\": {\"pan\": " +
                 std::to_string(3600 * p - 18000) + ", \"tilt\": " + std::to_string(-3600 * p) +
                 ", \"zoom\": " + std::to_string(10 * p) + ", \"focus\": " + std::to_string(100 + p) + "}";
        t += "}}";
    }
    return t + "}}\n";
}

double microsecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One read of the last camera's presets, in µs.
double timedRead(const profiles::CameraStore& store, const std::string& key) {
    profiles::CameraSettings s;
    const auto t0 = Clock::now();
    if (!store.read(key, &s, nullptr) || !s.presets[4]) abort();
    return microsecondsSince(t0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The µs of `one` (a read with one camera kept) and `many` (with 5,000), in
// alternating blocks so that the machine's noise falls on both, at their
// medians, and their ratio.
void sideBySide(benchmark::State& s, const std::function<double()>& one, const std::function<double()>& many) {
    std::vector<double> ones, manys;
    for (auto _ : s) {
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < 500; ++i) ones.push_back(one());
            for (int i = 0; i < 500; ++i) manys.push_back(many());
        }
    }
    s.counters["one_camera_us"] = median(ones);
    s.counters["of_5000_us"] = median(manys);
    s.counters["ratio_5000_to_one"] = median(manys) / median(ones);
}

void BM_PresetReadOneCameraBeside5000(benchmark::State& s) {
    constexpr int kMany = 5000;
    const fs::path dir = fs::temp_directory_path() / ("quarvel-bench-presets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path one = dir / "one.json", many = dir / "many.json";
    std::ofstream(one) << storeText(1);
    std::ofstream(many) << storeText(kMany);
    // As a cameras.json not changed in the last seconds: its stat tells it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    const profiles::CameraStore oneStore(one), manyStore(many);
    const std::string oneKey = "serial:CAM0", manyKey = "serial:CAM" + std::to_string(kMany - 1);

    const double firstOne = timedRead(oneStore, oneKey), firstMany = timedRead(manyStore, manyKey);
    sideBySide(s, [&] { return timedRead(oneStore, oneKey); }, [&] { return timedRead(manyStore, manyKey); });
    // The same file just written again: its text compared at each read for
    // a few seconds.
    std::ofstream(many) << storeText(kMany);
    const double changedMany = timedRead(manyStore, manyKey);
    std::vector<double> recent;
    for (int i = 0; i < 200; ++i) recent.push_back(timedRead(manyStore, manyKey));
    fs::remove_all(dir);

    s.counters["first_read_one_ms"] = firstOne / 1000;
    s.counters["first_read_5000_ms"] = firstMany / 1000;
    s.counters["parse_us_per_camera"] = firstMany / kMany;
    s.counters["after_change_5000_ms"] = changedMany / 1000;
    s.counters["just_changed_5000_us"] = median(recent);
}
BENCHMARK(BM_PresetReadOneCameraBeside5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The VISCA bridge's recall (its presets read on their own thread, kept in
// memory until the file changes), with one camera and with 5,000.
void BM_BridgePresetRecallOneCameraBeside5000(benchmark::State& s) {
    constexpr int kMany = 5000;
    const fs::path dir = fs::temp_directory_path() / ("quarvel-bench-bridge-presets-" + std::to_string(::getpid()));
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "many");
    std::ofstream(dir / "one" / "cameras.json") << storeText(1);
    std::ofstream(dir / "many" / "cameras.json") << storeText(kMany);
    remote::CameraPresetStore one(profiles::CameraStore(dir / "one" / "cameras.json"),
                                  [] { return std::string("serial:CAM0"); });
    remote::CameraPresetStore many(profiles::CameraStore(dir / "many" / "cameras.json"),
                                   [] { return "serial:CAM" + std::to_string(kMany - 1); });
    auto timed = [](remote::CameraPresetStore& store) {
        const auto t0 = Clock::now();
        if (!store.recall(5)) abort();
        return microsecondsSince(t0);
    };
    const double firstOne = timed(one), firstMany = timed(many);
    sideBySide(s, [&] { return timed(one); }, [&] { return timed(many); });
    fs::remove_all(dir);
    s.counters["first_recall_one_ms"] = firstOne / 1000;
    s.counters["first_recall_5000_ms"] = firstMany / 1000;
}
BENCHMARK(BM_BridgePresetRecallOneCameraBeside5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
