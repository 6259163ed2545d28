// The network camera, measured on loopback with the demo camera at 1280x720
// and 30 fps (its clock drawn into the picture, a beep on its microphone
// every second):
//
//   - glass to glass: the capture time the picture carries against the time
//     the client has it decoded (GStreamer's rtspsrc with latency=0, no
//     jitter buffer), median and 99th percentile, for the camera's own H.264
//     and for the encoded path; goal <= 150 ms;
//   - the sound's offset to the picture at the client: the beeps' capture
//     time against the pictures' (both on the one clock of the camera);
//     goal <= 40 ms;
//   - CPU of the server for one encoded stream against a bare pipeline that
//     does the same encode from the same demo source (the description
//     gst-launch-1.0 would run, through gst_parse_launch in a child, as the
//     demo source is no installed plugin); goal <= 1.15x; and what each added
//     client costs (eight added at once, their mean), goal <= 5 % of one
//     stream.
//
//   bench_serve [--seconds S] [--transport udp|tcp] [--server PATH]
//
// --server runs another build's quarvel-cli-serve (to set two side by side).
//
// The added clients receive over UDP (what OBS, VLC and ffmpeg try first)
// or over RTSP/TCP.
// CPU is the process's user and system time over S seconds (default 10)
// after two seconds of warm-up, as a share of one core.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "demo_link/demo_camera_link.h"
#include "media/demo_sources.h"
#include "media/encoders.h"

namespace {

using namespace std::chrono_literals;

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Two processes' shares of one core over the same `seconds`, so that what
// else the machine does weighs on both alike.
std::pair<double, double> cpuShares(pid_t a, pid_t b, int seconds) {
    const double a0 = cpuSeconds(a), b0 = cpuSeconds(b);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(cpuSeconds(a) - a0) / wall, (cpuSeconds(b) - b0) / wall};
}

// The server in a child process; its URL from its first line.
struct Server {
    pid_t pid = -1;
    std::string url;
    Server(const std::string& program, const std::string& modes) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            ::close(out[0]);
            setenv("QUARVEL_DEMO_MODES", modes.c_str(), 1);
            setenv("QUARVEL_DEMO_CLOCK", "1", 1);
            execl(program.c_str(), program.c_str(), "--demo", "serve", "--rtsp", "127.0.0.1:0", "--udp", "127.0.0.1:0",
                  "--tcp", "127.0.0.1:0", nullptr);
            _exit(127);
        }
        ::close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[1024];
        std::smatch m;
        while (fgets(line, sizeof line, f)) {
            const std::string s = line;
            if (std::regex_search(s, m, std::regex(R"((rtsp://127\.0\.0\.1:\d+/camera))"))) {
                url = m[1];
                break;
            }
        }
        // The rest of its lines are not read: keep the pipe from filling.
        std::thread([f] {
            char drain[1024];
            while (fgets(drain, sizeof drain, f)) {
            }
            fclose(f);
        }).detach();
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGINT);
            waitpid(pid, nullptr, 0);
        }
    }
};

GstElement* launch(const std::string& desc) {
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(desc.c_str(), &err);
    if (!p) std::fprintf(stderr, "bench_serve: %s\n", err ? err->message : "no pipeline");
    if (err) g_error_free(err);
    return p;
}

// What a client saw: per picture its latency and the offset of its time at
// the client from its capture time; per beep the same offset.
struct Seen {
    std::mutex mutex;
    std::vector<double> latency, videoOffset, beepClientMs;
    int64_t lastLoudMs = -100000;
    bool measuring = false;
};

GstFlowReturn onPicture(GstAppSink* sink, gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GstSample* s = gst_app_sink_pull_sample(sink);
    if (!s) return GST_FLOW_OK;
    const int64_t now = monotonicMs();
    GstBuffer* buf = gst_sample_get_buffer(s);
    const GstStructure* st = gst_caps_get_structure(gst_sample_get_caps(s), 0);
    int w = 0, h = 0;
    gst_structure_get_int(st, "width", &w);
    gst_structure_get_int(st, "height", &h);
    GstMapInfo map;
    if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const auto ms = quarvel::media::readDemoClock(map.data, w, h, GST_ROUND_UP_4(w));
        gst_buffer_unmap(buf, &map);
        std::lock_guard<std::mutex> lock(seen->mutex);
        if (ms && seen->measuring) {
            const int64_t age = (now - int64_t(*ms)) & quarvel::media::kDemoClockMask;
            const int64_t captured = now - age;
            seen->latency.push_back(double(age));
            const double pts = GST_BUFFER_PTS(buf) / 1e6 + gst_element_get_base_time(GST_ELEMENT(sink)) / 1e6;
            seen->videoOffset.push_back(pts - double(captured));
        }
    }
    gst_sample_unref(s);
    return GST_FLOW_OK;
}

GstFlowReturn onSound(GstAppSink* sink, gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GstSample* s = gst_app_sink_pull_sample(sink);
    if (!s) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(s);
    GstMapInfo map;
    if (GST_BUFFER_PTS_IS_VALID(buf) && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const double start = GST_BUFFER_PTS(buf) / 1e6 + gst_element_get_base_time(GST_ELEMENT(sink)) / 1e6;
        const auto* samples = reinterpret_cast<const int16_t*>(map.data);
        std::lock_guard<std::mutex> lock(seen->mutex);
        for (size_t i = 0; i < map.size / 2; ++i) {
            if (std::abs(samples[i]) < 4000) continue;
            const double at = start + i / 48.0;
            if (at - seen->lastLoudMs > 500 && seen->measuring) seen->beepClientMs.push_back(at);
            seen->lastLoudMs = static_cast<int64_t>(at);
        }
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(s);
    return GST_FLOW_OK;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// Latency and the sound's offset, as a client without a jitter buffer sees them.
void measureClient(const char* what, const std::string& url, int seconds) {
    Seen seen;
    GstElement* p = launch("rtspsrc name=src latency=0 protocols=tcp location=" + url +
                           " src. ! application/x-rtp,media=video ! decodebin ! videoconvert ! "
                           "video/x-raw,format=GRAY8 ! appsink name=v sync=false "
                           "src. ! application/x-rtp,media=audio ! decodebin ! audioconvert ! audioresample ! "
                           "audio/x-raw,format=S16LE,channels=1,rate=48000 ! appsink name=a sync=false");
    if (!p) return;
    GstClock* clock = gst_system_clock_obtain();  // CLOCK_MONOTONIC, as the server's
    gst_pipeline_use_clock(GST_PIPELINE(p), clock);
    gst_object_unref(clock);
    GstAppSinkCallbacks video{}, audio{};
    video.new_sample = onPicture;
    audio.new_sample = onSound;
    GstElement* v = gst_bin_get_by_name(GST_BIN(p), "v");
    GstElement* a = gst_bin_get_by_name(GST_BIN(p), "a");
    gst_app_sink_set_callbacks(GST_APP_SINK(v), &video, &seen, nullptr);
    gst_app_sink_set_callbacks(GST_APP_SINK(a), &audio, &seen, nullptr);
    gst_element_set_state(p, GST_STATE_PLAYING);
    // The streams' sender reports (which align sound and picture at the
    // client) come within the first seconds.
    std::this_thread::sleep_for(6s);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.measuring = true;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    gst_element_set_state(p, GST_STATE_NULL);
    std::lock_guard<std::mutex> lock(seen.mutex);
    const double video0 = percentile(seen.videoOffset, 0.5);
    std::vector<double> beepOffsets;
    for (double at : seen.beepClientMs) {
        // The beep's capture time: the whole second its picture-time is near.
        const double captured = std::round((at - video0) / quarvel::media::kDemoBeepPeriodMs) * quarvel::media::kDemoBeepPeriodMs;
        beepOffsets.push_back(at - captured);
    }
    const double offset = percentile(beepOffsets, 0.5) - video0;
    std::printf("%-28s glass to glass: median %.0f ms, 99th percentile %.0f ms (%zu pictures; goal <= 150 ms)\n", what,
                percentile(seen.latency, 0.5), percentile(seen.latency, 0.99), seen.latency.size());
    std::printf("%-28s sound to picture: %+.0f ms (%zu beeps; goal within 40 ms)\n", what, offset, beepOffsets.size());
    gst_object_unref(v);
    gst_object_unref(a);
    gst_object_unref(p);
}

// A client that only receives (no decoding): what the server does for it.
GstElement* receiver(const std::string& url, const std::string& transport) {
    GstElement* p = launch("rtspsrc latency=0 protocols=" + transport + " location=" + url + " ! fakesink sync=false");
    if (p) gst_element_set_state(p, GST_STATE_PLAYING);
    return p;
}

// The bare pipeline: the same demo source and the same encode, in a child
// of its own (this program again, with --bare: a fresh GStreamer).
pid_t bare() {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "bench_serve", "--bare", nullptr);
        _exit(127);
    }
    return pid;
}

[[noreturn]] void runBare() {
    gst_init(nullptr, nullptr);
    quarvel::installDemoCameraLink();
    quarvel::media::setDemoClock(true);
    quarvel::media::CaptureMode mode{quarvel::media::CaptureMode::Encoding::Raw, "BGRx", 1280, 720, 30, 1};
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = quarvel::media::makeDemoVideoSource(mode);
    GstElement* rest = gst_parse_bin_from_description(
        "videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=60 "
        "bitrate=2764 ! rtph264pay config-interval=-1 ! fakesink sync=false",
        TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, rest, nullptr);
    gst_element_link(src, rest);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) _exit(1);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--bare")) runBare();
    int seconds = 10;
    std::string transport = "udp";
    std::string program = QUARVEL_SERVE_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--transport")) transport = std::strcmp(argv[i + 1], "tcp") ? "udp" : "tcp";
        if (!std::strcmp(argv[i], "--server")) program = argv[i + 1];
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    gst_init(nullptr, nullptr);
    std::printf("bench_serve: the demo camera at 1280x720, 30 fps, on loopback; %d s a figure\n", seconds);

    {
        Server own(program, "h264:1280x720@30");
        if (own.url.empty()) return 1;
        measureClient("the camera's own H.264:", own.url, seconds);
    }
    Server encoded(program, "raw:1280x720@30");
    if (encoded.url.empty()) return 1;
    measureClient("encoded from raw:", encoded.url, seconds);

    // CPU: the server with no client (the capture alone), with one, and
    // with one and kAdded more, each time beside the bare pipeline over the
    // same seconds; kRounds rounds, the median of each. The added clients'
    // cost is taken over several of them at once: one client's share of a
    // core is below what the machine's other work moves a figure by.
    const pid_t barePid = bare();
    constexpr int kRounds = 3, kAdded = 8;
    std::vector<double> capture, one, more, bareOne;
    for (int round = 0; round < kRounds; ++round) {
        std::this_thread::sleep_for(2s);
        capture.push_back(cpuShares(encoded.pid, barePid, seconds).first);
        std::vector<GstElement*> clients{receiver(encoded.url, transport)};
        std::this_thread::sleep_for(2s);
        const auto [server, plain] = cpuShares(encoded.pid, barePid, seconds);
        one.push_back(server);
        bareOne.push_back(plain);
        for (int n = 0; n < kAdded; ++n) clients.push_back(receiver(encoded.url, transport));
        std::this_thread::sleep_for(2s);
        more.push_back(cpuShares(encoded.pid, barePid, seconds).first);
        for (GstElement* c : clients) {
            gst_element_set_state(c, GST_STATE_NULL);
            gst_object_unref(c);
        }
    }
    kill(barePid, SIGKILL);
    waitpid(barePid, nullptr, 0);
    std::vector<double> ratio, added;
    for (int r = 0; r < kRounds; ++r) {
        const double stream = one[r] - capture[r];
        ratio.push_back(one[r] / bareOne[r]);
        added.push_back((more[r] - one[r]) / kAdded / stream);
    }
    auto med = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    std::printf("server CPU (median of %d rounds): %.1f %% of a core without a client (the capture), %.1f %% with one, "
                "%.1f %% with %d; the bare pipeline beside it %.1f %%\n",
                kRounds, 100 * med(capture), 100 * med(one), 100 * med(more), 1 + kAdded, 100 * med(bareOne));
    std::printf("one stream against the bare pipeline: %.2fx (rounds:", med(ratio));
    for (double r : ratio) std::printf(" %.2f", r);
    std::printf("; goal <= 1.15x)\n");
    std::printf("each added client (%s): %+.1f %% of one stream's CPU (rounds:", transport.c_str(), 100 * med(added));
    for (double a : added) std::printf(" %+.1f", 100 * a);
    std::printf("; the mean of %d added clients; goal <= 5 %%)\n", kAdded);
    return 0;
}
