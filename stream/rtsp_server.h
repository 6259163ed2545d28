// The camera on the network: its picture (H.264) and sound (AAC) over RTSP,
// from GStreamer's RTSP server.
//
// One media, shared by every client (gst_rtsp_media_factory_set_shared)
// and by every path the server answers (/SERIAL and /camera, whatever host
// name a client used): one decoder and encoder however many watch. The
// media is made when the first client comes and ends with the last one
// (the encoder stops; the capture and whatever runs beside the server go
// on). Its pipeline is fed from the capture through a StreamFeed.
//
//   the camera's own H.264:  appsrc -> h264parse -> rtph264pay (pay0)
//   MJPG or raw:             appsrc -> (jpegdec) -> videoconvert -> I420 -> x264enc -> h264parse -> rtph264pay (pay0)
//   sound:                   appsrc -> audioconvert -> AAC -> rtpmp4gpay (pay1)
//
// x264 runs with tune=zerolatency speed-preset=ultrafast and a key frame at
// least every two seconds; every client that starts playing asks for one at
// once (the camera's own encoder gets the request too). h264parse sends
// the parameter sets with every key frame (config-interval=-1, before its
// first slice), so a client joining late decodes from its first key frame.
//
// A client that stops reading (RTSP over TCP) has its data dropped when its
// backlog is full (the client's drop-backlog): neither the others nor the
// camera wait for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/address_allow_list.h"
#include "stream/stream_feed.h"

namespace quarvel::stream {

inline constexpr int kDefaultRtspPort = 8554;

struct RtspServerOptions {
    std::string host = "127.0.0.1";  // numeric IPv4 or IPv6, or localhost
    int port = kDefaultRtspPort;     // 0: any free port (see port())
    std::vector<std::string> paths;  // "/DEMO0001", "/camera"
    // RTSP digest authentication when both are set (never logged).
    std::string user, password;
    remote::AddressAllowList allow;  // empty: everyone who reaches the address
    // One line per client seen and gone, and one per client turned away
    // (called on the server's thread).
    std::function<void(const std::string&)> onClient;
    // When the shared stream starts (its first client) and ends (its last
    // client gone: the encoder stops), on the server's thread.
    std::function<void(bool started)> onStream;
};

class RtspServer {
public:
    RtspServer(std::shared_ptr<StreamFeed> feed, RtspServerOptions options);
    ~RtspServer();  // stops

    // Listens and serves on a thread of its own; false with `why` when the
    // address cannot be had (in use, not this machine's).
    bool start(std::string* why);
    // Closes every client and ends the media.
    void stop();

    int port() const;  // the bound port, once started
    // rtsp://HOST:PORT/PATH for each path.
    std::vector<std::string> urls() const;
    int clients() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A path from a camera's name for it (its serial number): characters
// outside A-Z a-z 0-9 - . _ ~ are percent-encoded, so that no serial can
// make another path or a broken URL.
std::string pathSegment(const std::string& text);

}  // namespace quarvel::stream
