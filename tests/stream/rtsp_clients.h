// The RTSP clients of the stream tests, on loopback: GStreamer's own player
// (rtspsrc) decoding the picture, and a client of the tests' own that speaks
// RTSP itself, so that a test chooses the order of its requests (as two
// players starting at once interleave theirs) or stops reading.
#pragma once

#include <arpa/inet.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quarvel::testing {

using Clock = std::chrono::steady_clock;

// GStreamer's RTSP client without a jitter buffer, the picture decoded to
// grey frames (the stream is H.264 whatever the camera sends), the sound
// taken and dropped. Each of rtspsrc's pads is linked by the media its caps
// name, as a player picks the streams of the SDP: the pads come from the
// streams' own threads, in any order. No sink waits for a first buffer
// before the others may play (async=false): a picture is handed over as
// soon as it is decoded.
class Viewer {
public:
    explicit Viewer(const std::string& url, const char* protocols = "tcp") {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        pipeline_ = gst_pipeline_new(nullptr);
        GstElement* src = gst_element_factory_make("rtspsrc", nullptr);
        g_object_set(src, "latency", 0, "location", url.c_str(), nullptr);
        gst_util_set_object_arg(G_OBJECT(src), "protocols", protocols);
        GError* err = nullptr;
        video_ = gst_parse_bin_from_description("rtph264depay ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8 ! "
                                                "appsink name=sink sync=false async=false max-buffers=100",
                                                TRUE, &err);
        EXPECT_TRUE(video_) << (err ? err->message : "");
        if (err) g_error_free(err);
        audio_ = gst_element_factory_make("fakesink", nullptr);
        g_object_set(audio_, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline_), src, video_, audio_, nullptr);
        g_signal_connect(src, "pad-added", G_CALLBACK(onPad), this);
        sink_ = gst_bin_get_by_name(GST_BIN(video_), "sink");
        GstPad* pad = gst_element_get_static_pad(sink_, "sink");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer count) {
                static_cast<std::atomic<int>*>(count)->fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            &decoded_, nullptr);
        gst_object_unref(pad);
        started_ = Clock::now();
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~Viewer() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(sink_);
        gst_object_unref(pipeline_);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // The next frame within `limit`, or false.
    bool frame(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), limit.count() * GST_MSECOND);
        if (!s) return false;
        if (!first_) first_ = Clock::now() - started_;
        gst_sample_unref(s);
        return true;
    }
    // How long from its start to its first picture.
    std::optional<Clock::duration> firstPicture() const { return first_; }
    // The pictures decoded so far, taken or not: the stream's own clock,
    // whatever the machine's load.
    int decoded() const { return decoded_.load(); }

private:
    static void onPad(GstElement*, GstPad* pad, gpointer data) {
        auto* self = static_cast<Viewer*>(data);
        GstCaps* caps = gst_pad_query_caps(pad, nullptr);
        const char* media =
            gst_caps_get_size(caps) ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media") : nullptr;
        GstElement* to = !media                     ? nullptr
                         : !strcmp(media, "video") ? self->video_
                         : !strcmp(media, "audio") ? self->audio_
                                                   : nullptr;
        if (to) {
            GstPad* sinkPad = gst_element_get_static_pad(to, "sink");
            if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
            gst_object_unref(sinkPad);
        }
        gst_caps_unref(caps);
    }

    GstElement* pipeline_ = nullptr;
    GstElement* video_ = nullptr;
    GstElement* audio_ = nullptr;
    GstElement* sink_ = nullptr;
    Clock::time_point started_;
    std::optional<Clock::duration> first_;
    std::atomic<int> decoded_{0};
};

// RTSP spoken by the test: DESCRIBE, a SETUP per stream (RTP over the RTSP
// connection, interleaved on channels 2N and 2N+1, or over UDP to a port
// pair of its own), PLAY; then it counts the RTP packets of each stream.
// `receiveBuffer` > 0 shrinks the connection's receive buffer (a client
// that stops reading fills it at once); `from` is the loopback address it
// connects from (127.0.0.1 unless given).
class RtspSession {
public:
    explicit RtspSession(const std::string& url, int receiveBuffer = 0, const char* from = nullptr) : url_(url) {
        std::smatch m;
        std::regex_search(url, m, std::regex(R"(:(\d+)/)"));
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in self{};
            self.sin_family = AF_INET;
            inet_pton(AF_INET, from, &self.sin_addr);
            (void)bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(m[1])));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              request("DESCRIBE", url_, "Accept: application/sdp\r\n").find(" 200 OK") != std::string::npos;
    }
    // Ends its session (TEARDOWN), as a player that stops does.
    ~RtspSession() {
        if (!session_.empty()) request("TEARDOWN", url_, sessionHeader());
        ::close(fd_);
        for (const auto& [stream, fd] : udp_) ::close(fd);
        for (int fd : udpRtcp_) ::close(fd);
    }
    RtspSession(const RtspSession&) = delete;
    RtspSession& operator=(const RtspSession&) = delete;

    enum class Over { Tcp, Udp };
    // SETUP of stream N (0 the picture, 1 the sound).
    bool setup(int stream, Over over) {
        std::string transport;
        if (over == Over::Tcp) {
            transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * stream) + "-" + std::to_string(2 * stream + 1);
        } else {
            // An even RTP port and RTCP on the next, both bound here.
            int rtp = -1, rtcp = -1;
            for (int tries = 0; tries < 20 && rtcp < 0; ++tries) {
                rtp = udpSocket(0);
                const int port = portOf(rtp);
                rtcp = port % 2 == 0 ? udpSocket(port + 1) : -1;
                if (rtcp < 0) ::close(rtp);
            }
            if (rtcp < 0) return false;
            udp_[stream] = rtp;
            udpRtcp_.push_back(rtcp);
            transport = "RTP/AVP;unicast;client_port=" + std::to_string(portOf(rtp)) + "-" + std::to_string(portOf(rtp) + 1);
        }
        const std::string head = request("SETUP", url_ + "/stream=" + std::to_string(stream),
                                         "Transport: " + transport + "\r\n" + sessionHeader());
        std::smatch m;
        if (session_.empty() && std::regex_search(head, m, std::regex(R"(Session: ([^;\r]+))"))) session_ = m[1];
        streams_.push_back(stream);
        return head.find(" 200 OK") != std::string::npos && !session_.empty();
    }
    bool play() { return request("PLAY", url_, sessionHeader()).find(" 200 OK") != std::string::npos; }
    bool ok() const { return ok_; }

    // Reads until every stream set up has brought `packets` more RTP
    // packets; false when one has not within `limit`.
    bool receives(int packets, std::chrono::milliseconds limit, std::string* why = nullptr) {
        std::map<int, int> got;
        for (int s : streams_) got[s] = 0;
        const auto deadline = Clock::now() + limit;
        auto done = [&] {
            for (const auto& [s, n] : got)
                if (n < packets) return false;
            return true;
        };
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (const auto& [s, fd] : udp_) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) break;
            if (fds[0].revents) readInterleaved(got);
            size_t i = 1;
            for (const auto& [s, fd] : udp_) {
                char buf[2048];
                if (fds[i++].revents && recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) got[s]++;
            }
        }
        if (why) {
            *why = "";
            for (const auto& [s, n] : got) *why += "stream " + std::to_string(s) + ": " + std::to_string(n) + " packets; ";
        }
        return done();
    }
    // Whether the server closes the connection within `limit` (what comes
    // before is read and dropped).
    bool closedByServer(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                session_.clear();  // nothing to tear down
                return true;
            }
        }
    }
    // How often a stream's RTP sequence number jumped over one or more
    // packets (RTP over the RTSP connection, which loses nothing), since
    // the first packet counted.
    int skipped() const { return skipped_; }
    // Over the RTSP connection: the key frames' slices seen, and how often a
    // picture's parameter sets came after one of its slices (a stream that
    // decoders other than GStreamer's cut into pictures of one slice each).
    int keySlices() const { return keySlices_; }
    int parameterSetsAfterASlice() const { return setsAfterASlice_; }
    // What has piled up unread on the connection.
    int unread() const {
        int n = 0;
        ioctl(fd_, FIONREAD, &n);
        return n;
    }

private:
    std::string sessionHeader() const { return session_.empty() ? "" : "Session: " + session_ + "\r\n"; }

    // One request and its response's head (and body); interleaved data
    // before the response is counted as it goes by.
    std::string request(const std::string& method, const std::string& uri, const std::string& headers) {
        const std::string msg = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n" + headers + "\r\n";
        if (send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) return "";
        std::map<int, int> ignored;
        for (;;) {
            while (!in_.empty() && in_[0] == '$' && takeInterleaved(ignored)) {
            }
            const auto end = in_.find("\r\n\r\n");
            if (!in_.empty() && in_[0] != '$' && end != std::string::npos) {
                std::smatch m;
                const std::string head = in_.substr(0, end + 4);
                size_t length = 0;
                if (std::regex_search(head, m, std::regex(R"(Content-Length: (\d+))"))) length = std::stoul(m[1]);
                if (in_.size() >= end + 4 + length) {
                    const std::string whole = in_.substr(0, end + 4 + length);
                    in_.erase(0, whole.size());
                    return whole;
                }
            }
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return "";
            in_.append(buf, static_cast<size_t>(n));
        }
    }
    void readInterleaved(std::map<int, int>& got) {
        char buf[65536];
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) in_.append(buf, static_cast<size_t>(n));
        while (!in_.empty() && in_[0] == '$' && takeInterleaved(got)) {
        }
    }
    // One "$ channel length data" frame off the front, if whole.
    bool takeInterleaved(std::map<int, int>& got) {
        if (in_.size() < 4) return false;
        const size_t length = (static_cast<uint8_t>(in_[2]) << 8) | static_cast<uint8_t>(in_[3]);
        if (in_.size() < 4 + length) return false;
        const int channel = static_cast<uint8_t>(in_[1]);
        if (channel % 2 == 0 && got.count(channel / 2) && length >= 12) {
            got[channel / 2]++;
            const uint16_t seq = (static_cast<uint8_t>(in_[6]) << 8) | static_cast<uint8_t>(in_[7]);
            auto [last, first] = lastSeq_.try_emplace(channel / 2, seq);
            if (!first && seq != static_cast<uint16_t>(last->second + 1)) skipped_++;
            last->second = seq;
            if (channel == 0) nalUnits(reinterpret_cast<const uint8_t*>(in_.data()) + 4, length);
        }
        in_.erase(0, 4 + length);
        return true;
    }
    // The H.264 NAL units of a picture's RTP packet (a single unit, STAP-A,
    // or the start of an FU-A): the parameter sets (7, 8) belong before the
    // picture's first slice (1, 5), never between its slices.
    void nalUnits(const uint8_t* rtp, size_t length) {
        const size_t head = 12 + 4 * (rtp[0] & 0x0f);
        if (length <= head) return;
        const uint32_t time = (uint32_t(rtp[4]) << 24) | (uint32_t(rtp[5]) << 16) | (uint32_t(rtp[6]) << 8) | rtp[7];
        if (time != pictureTime_) sliceSeen_ = false;
        pictureTime_ = time;
        const uint8_t* p = rtp + head;
        const size_t n = length - head;
        auto unit = [&](int type) {
            if (type == 1 || type == 5) sliceSeen_ = true;
            if (type == 5) keySlices_++;
            if ((type == 7 || type == 8) && sliceSeen_) setsAfterASlice_++;
        };
        const int type = p[0] & 0x1f;
        if (type == 28 && n > 1 && (p[1] & 0x80)) unit(p[1] & 0x1f);
        else if (type == 24)
            for (size_t i = 1; i + 2 < n; i += 2 + ((size_t(p[i]) << 8) | p[i + 1])) unit(p[i + 2] & 0x1f);
        else if (type != 28) unit(type);
    }
    static int udpSocket(int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static int portOf(int fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    std::string url_;
    int fd_ = -1;
    bool ok_ = false;
    int cseq_ = 0;
    std::string session_;
    std::string in_;
    std::vector<int> streams_;
    std::map<int, int> udp_;  // stream -> its RTP socket
    std::map<int, uint16_t> lastSeq_;
    int skipped_ = 0;
    uint32_t pictureTime_ = 0;
    bool sliceSeen_ = false;
    int keySlices_ = 0, setsAfterASlice_ = 0;
    std::vector<int> udpRtcp_;
};

}  // namespace quarvel::testing
