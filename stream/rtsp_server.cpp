#include "stream/rtsp_server.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gst/video/video.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "diagnostics/thread_name.h"
#include "media/encoders.h"
#include "media/gst_chain.h"
#include "media/plugins.h"
#include "stream/stream_plugins.h"

// The server's media factory: one key for every URL (so that every path and
// host name a client uses shares the one media) and the media's pipeline
// built from the feed's format.
extern "C" {
typedef struct {
    GstRTSPMediaFactory parent;
    std::weak_ptr<quarvel::stream::StreamFeed>* feed;
} QuarvelStreamFactory;
typedef struct {
    GstRTSPMediaFactoryClass parent_class;
} QuarvelStreamFactoryClass;
}

G_DEFINE_TYPE(QuarvelStreamFactory, quarvel_stream_factory, GST_TYPE_RTSP_MEDIA_FACTORY)

namespace quarvel::stream {

namespace {

using Feed = std::weak_ptr<StreamFeed>;

// Every element through the media layer's one maker, so that the tests see
// what the media is made of (media::elementsMade).
GstElement* make(const char* factory, const char* name = nullptr) {
    GstElement* e = media::makeElement(factory);
    if (e && name) gst_object_set_name(GST_OBJECT(e), name);
    return e;
}

// A live appsrc that never blocks its feeder: a few buffers, the oldest
// dropped when the media falls behind.
GstElement* makeFeedSource(const char* name, const std::string& caps, int maxBuffers) {
    GstElement* src = make("appsrc", name);
    if (!src) return nullptr;
    media::setCapsText(src, caps.c_str());
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE, "max-bytes",
                 guint64(0), "max-buffers", guint64(maxBuffers), nullptr);
    gst_app_src_set_leaky_type(GST_APP_SRC(src), GST_APP_LEAKY_TYPE_DOWNSTREAM);
    return src;
}

// The media's picture source and the camera's key frames. A key frame asked
// for from the payloader reaches the video appsrc when nothing between
// encodes (the camera's own H.264): the camera is asked. And a media cannot
// start (describe itself to its first client) before a key frame has passed
// with its parameter sets; the one asked for when it joined the feed may
// never come through (on a loaded machine: taken before the media was
// made, or handed over before its source ran). When its first picture is
// no key frame, it asks once more, rather than wait for the camera's next
// picture group (seconds, or never with a camera that makes only one).
struct MediaKeyFrames {
    Feed feed;
    bool first = true;  // the streaming thread's alone

    static GstPadProbeReturn probe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<MediaKeyFrames*>(data);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            if (!std::exchange(self->first, false) ||
                !GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT))
                return GST_PAD_PROBE_OK;
        } else if (!gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info))) {
            return GST_PAD_PROBE_OK;
        }
        if (auto feed = self->feed.lock()) feed->requestKeyFrame();
        return GST_PAD_PROBE_OK;
    }
};

// The payloader's packets of one picture, passed on as one buffer list. The
// server writes a list to a client over RTSP/TCP in one go (one writev for
// the picture, where each packet or NAL unit's fragments were a write of
// their own, for every client) and a UDP sink sends it in one call. x264
// with sliced threads makes a NAL unit a thread, a dozen a picture. A
// picture ends with the packet that carries the marker bit; a packet of
// another time, the end of the stream or a flush end it too.
class PictureBatch {
public:
    ~PictureBatch() { drop(); }

    static GstPadProbeReturn probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        return static_cast<PictureBatch*>(data)->take(pad, info);
    }

private:
    GstPadProbeReturn take(GstPad* pad, GstPadProbeInfo* info) {
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START) drop();
            return GST_PAD_PROBE_OK;
        }
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) pushPending(pad);
            return GST_PAD_PROBE_OK;
        }
        if (passing_) return GST_PAD_PROBE_OK;  // the list pushed below
        bool end = false;
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            end = add(pad, GST_PAD_PROBE_INFO_BUFFER(info));
        } else {
            GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
            for (guint i = 0, n = gst_buffer_list_length(list); i < n; ++i) end = add(pad, gst_buffer_list_get(list, i));
        }
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(GST_PAD_PROBE_INFO_DATA(info)));
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = end ? pushPending(pad) : GST_FLOW_OK;
        return GST_PAD_PROBE_HANDLED;
    }
    // Adds a packet (borrowed); true when it ends its picture.
    bool add(GstPad* pad, GstBuffer* buffer) {
        bool newPicture;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            newPicture = pending_ && GST_BUFFER_PTS(gst_buffer_list_get(pending_, 0)) != GST_BUFFER_PTS(buffer);
        }
        if (newPicture) pushPending(pad);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_) pending_ = gst_buffer_list_new();
        gst_buffer_list_add(pending_, gst_buffer_ref(buffer));
        return GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_MARKER);
    }
    GstFlowReturn pushPending(GstPad* pad) {
        GstBufferList* list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            list = std::exchange(pending_, nullptr);
        }
        if (!list) return GST_FLOW_OK;
        passing_ = true;
        const GstFlowReturn ret = gst_pad_push_list(pad, list);
        passing_ = false;
        return ret;
    }
    void drop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_) gst_buffer_list_unref(std::exchange(pending_, nullptr));
    }

    // The packets come from the payloader's streaming thread, which also
    // pushes the lists (passing_ is its own); a flush starts from anywhere.
    std::mutex mutex_;
    GstBufferList* pending_ = nullptr;
    bool passing_ = false;
};

// The media's bin: pay0 the picture, pay1 the sound.
GstElement* buildMedia(const std::shared_ptr<StreamFeed>& feed) {
    const FeedFormat& f = feed->format();
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* video = makeFeedSource("video", f.videoCaps, 5);
    GstElement* pay = make("rtph264pay", "pay0");
    if (pay) g_object_set(pay, "pt", 96, nullptr);
    // The parameter sets go with every key frame, once, before its first
    // slice: the parser puts them there. The payloader's own
    // (config-interval=-1) go before every slice of a key frame, and ffmpeg's
    // decoder (OBS's, VLC's) takes each slice for a picture of its own.
    GstElement* parse = make("h264parse");
    if (parse) g_object_set(parse, "config-interval", -1, nullptr);
    bool ok;
    if (f.video == FeedFormat::Video::H264) {
        ok = media::addChain(bin, {video, parse, pay});
    } else {
        GstElement* i420 = make("capsfilter");
        if (i420) media::setCapsText(i420, "video/x-raw,format=I420");  // what every player decodes
        GstElement* x264 = make("x264enc");
        const double fps = f.rateDen > 0 ? double(f.rateNum) / f.rateDen : 30.0;
        // About a tenth of a bit a pixel: 2.8 Mbit/s at 1280x720 and 30 fps.
        const int kbps = std::clamp(static_cast<int>(f.width * double(f.height) * fps / 10000), 1000, 8000);
        if (x264) media::setLiveH264(x264, std::max(1, static_cast<int>(std::floor(2 * fps))), kbps);
        if (f.video == FeedFormat::Video::Mjpeg)
            ok = media::addChain(bin, {video, make("jpegdec"), make("videoconvert"), i420, x264, parse, pay});
        else
            ok = media::addChain(bin, {video, make("videoconvert"), i420, x264, parse, pay});
    }
    if (ok) {
        GstPad* pad = gst_element_get_static_pad(video, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                          MediaKeyFrames::probe, new MediaKeyFrames{Feed(feed)},
                          [](gpointer data) { delete static_cast<MediaKeyFrames*>(data); });
        gst_object_unref(pad);
        pad = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(pad,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          PictureBatch::probe, new PictureBatch, [](gpointer data) { delete static_cast<PictureBatch*>(data); });
        gst_object_unref(pad);
    }
    if (ok && f.audio) {
        GstElement* audio = makeFeedSource("audio", f.audioCaps, 25);
        GstElement* apay = make("rtpmp4gpay", "pay1");
        if (apay) g_object_set(apay, "pt", 97, nullptr);
        ok = media::addChain(bin, {audio, make("audioconvert"), media::makeAacEncoder(), apay});
    }
    if (!ok) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    return bin;
}

}  // namespace

}  // namespace quarvel::stream

static gchar* quarvel_stream_factory_gen_key(GstRTSPMediaFactory*, const GstRTSPUrl*) { return g_strdup("camera"); }

static GstElement* quarvel_stream_factory_create_element(GstRTSPMediaFactory* factory, const GstRTSPUrl*) {
    auto* self = reinterpret_cast<QuarvelStreamFactory*>(factory);
    auto feed = self->feed ? self->feed->lock() : nullptr;
    return feed ? quarvel::stream::buildMedia(feed) : nullptr;
}

static void quarvel_stream_factory_finalize(GObject* object) {
    auto* self = reinterpret_cast<QuarvelStreamFactory*>(object);
    delete self->feed;
    self->feed = nullptr;
    G_OBJECT_CLASS(quarvel_stream_factory_parent_class)->finalize(object);
}

static void quarvel_stream_factory_class_init(QuarvelStreamFactoryClass* klass) {
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->gen_key = quarvel_stream_factory_gen_key;
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = quarvel_stream_factory_create_element;
    G_OBJECT_CLASS(klass)->finalize = quarvel_stream_factory_finalize;
}

static void quarvel_stream_factory_init(QuarvelStreamFactory* self) { self->feed = nullptr; }

namespace quarvel::stream {

std::string pathSegment(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

struct RtspServer::Impl {
    std::shared_ptr<StreamFeed> feed;
    RtspServerOptions o;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    GstRTSPServer* server = nullptr;
    GstRTSPMediaFactory* factory = nullptr;
    GSource* listener = nullptr;
    GSource* cleanup = nullptr;
    int port = 0;
    std::atomic<int> clients{0};

    // Media that are prepared (their sources attached to the feed).
    std::mutex mutex;
    std::condition_variable changed;
    int media = 0;

    void line(const std::string& text) const {
        if (o.onClient) o.onClient(text);
    }
};

namespace {

using Impl = RtspServer::Impl;

std::string peerOf(GstRTSPClient* client) {
    GstRTSPConnection* conn = gst_rtsp_client_get_connection(client);
    if (!conn) return "rtsp ?";
    std::string ip = gst_rtsp_connection_get_ip(conn) ? gst_rtsp_connection_get_ip(conn) : "?";
    int port = 0;
    if (GSocket* socket = gst_rtsp_connection_get_read_socket(conn)) {
        if (GSocketAddress* addr = g_socket_get_remote_address(socket, nullptr)) {
            if (G_IS_INET_SOCKET_ADDRESS(addr)) port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(addr));
            g_object_unref(addr);
        }
    }
    return "rtsp " + remote::hostPort(ip, port);
}

std::string ipOf(GstRTSPClient* client) {
    GstRTSPConnection* conn = gst_rtsp_client_get_connection(client);
    const gchar* ip = conn ? gst_rtsp_connection_get_ip(conn) : nullptr;
    return ip ? ip : "";
}

// A client that starts playing wants a key frame at once: asked of the
// encoder before the payloader (x264, or the camera through the feed).
void onPlay(GstRTSPClient*, GstRTSPContext* ctx, gpointer) {
    if (!ctx || !ctx->sessmedia) return;
    GstRTSPMedia* media = gst_rtsp_session_media_get_media(ctx->sessmedia);
    GstElement* element = media ? gst_rtsp_media_get_element(media) : nullptr;
    if (!element) return;
    if (GstElement* pay = gst_bin_get_by_name(GST_BIN(element), "pay0")) {
        GstPad* pad = gst_element_get_static_pad(pay, "sink");
        gst_pad_push_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(pad);
        gst_object_unref(pay);
    }
    gst_object_unref(element);
}

struct ClientNote {
    Impl* impl;
    std::string peer;
};

void onClientClosed(GstRTSPClient*, gpointer data) {
    auto* note = static_cast<ClientNote*>(data);
    note->impl->clients--;
    note->impl->line("client gone: " + note->peer);
}

void onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const std::string peer = peerOf(client);
    if (!impl->o.allow.allows(ipOf(client))) {
        impl->line("client turned away: " + peer);
        gst_rtsp_client_close(client);
        return;
    }
    impl->clients++;
    impl->line("client connected: " + peer);
    g_signal_connect_data(client, "closed", G_CALLBACK(onClientClosed), new ClientNote{impl, peer},
                          [](gpointer d, GClosure*) { delete static_cast<ClientNote*>(d); }, GConnectFlags(0));
    g_signal_connect(client, "play-request", G_CALLBACK(onPlay), nullptr);
}

struct MediaNote {
    Impl* impl;
    int id;
};

void onMediaUnprepared(GstRTSPMedia*, gpointer data) {
    auto* note = static_cast<MediaNote*>(data);
    if (note->id == 0) return;
    note->impl->feed->detach(note->id);
    note->id = 0;
    {
        std::lock_guard<std::mutex> lock(note->impl->mutex);
        note->impl->media--;
        note->impl->changed.notify_all();
    }
    if (note->impl->o.onStream) note->impl->o.onStream(false);
}

// The server adds sinks to the playing media for a client's transports when
// it sends PLAY. A sink that prerolls (async, as an RTP sink is by default)
// takes the whole media back to PAUSED until it has a buffer; but that
// buffer may be held up behind another client's sink, prerolled and waiting
// for PLAYING, at the tee where the new sink is still to be linked: the
// stream stops for every client. A live media has nothing to preroll: its
// sinks go straight to PLAYING.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    if (GST_IS_BASE_SINK(element)) gst_base_sink_set_async_enabled(GST_BASE_SINK(element), FALSE);
}

// A new media: its running time counts from now, whatever states its
// pipeline passes through (no start time: the pipeline keeps the base time
// it is given), and its sources join the feed at once.
void onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    GstElement* element = gst_rtsp_media_get_element(media);
    if (!element) return;
    GstElement* video = gst_bin_get_by_name(GST_BIN(element), "video");
    GstElement* audio = gst_bin_get_by_name(GST_BIN(element), "audio");
    GstObject* pipeline = gst_object_get_parent(GST_OBJECT(element));
    if (video && pipeline) {
        GstClock* clock = gst_system_clock_obtain();  // the factory's, the capture's
        const GstClockTime base = gst_clock_get_time(clock);
        gst_object_unref(clock);
        gst_element_set_start_time(GST_ELEMENT(pipeline), GST_CLOCK_TIME_NONE);
        gst_element_set_base_time(GST_ELEMENT(pipeline), base);
        g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
        const int id = impl->feed->attach(base, video, audio);
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->media++;
        }
        g_signal_connect_data(media, "unprepared", G_CALLBACK(onMediaUnprepared), new MediaNote{impl, id},
                              [](gpointer d, GClosure*) { delete static_cast<MediaNote*>(d); }, GConnectFlags(0));
        if (impl->o.onStream) impl->o.onStream(true);
    }
    for (GstObject* o : {GST_OBJECT(video), GST_OBJECT(audio), pipeline})
        if (o) gst_object_unref(o);
    gst_object_unref(element);
}

GstRTSPFilterResult removeClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }
GstRTSPFilterResult removeSession(GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; }

}  // namespace

RtspServer::RtspServer(std::shared_ptr<StreamFeed> feed, RtspServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->feed = std::move(feed);
    impl_->o = std::move(options);
}

RtspServer::~RtspServer() { stop(); }

bool RtspServer::start(std::string* why) {
    if (impl_->server) return true;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    Impl& d = *impl_;
    // A missing plugin is named with its package before a client asks.
    const FeedFormat& f = d.feed->format();
    const char* video = f.video == FeedFormat::Video::H264 ? "h264" : f.video == FeedFormat::Video::Mjpeg ? "mjpg" : "raw";
    if (const std::string missing = missingServePlugin({"server", video, f.audio ? "sound" : nullptr}); !missing.empty()) {
        if (why) *why = "Cannot serve RTSP: " + missing + ".";
        return false;
    }
    d.context = g_main_context_new();
    d.loop = g_main_loop_new(d.context, FALSE);
    d.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(d.server, d.o.host == "localhost" ? "127.0.0.1" : d.o.host.c_str());
    gst_rtsp_server_set_service(d.server, std::to_string(d.o.port).c_str());

    auto* factory = reinterpret_cast<QuarvelStreamFactory*>(g_object_new(quarvel_stream_factory_get_type(), nullptr));
    factory->feed = new Feed(d.feed);
    d.factory = GST_RTSP_MEDIA_FACTORY(factory);
    gst_rtsp_media_factory_set_shared(d.factory, TRUE);
    GstClock* clock = gst_system_clock_obtain();  // the capture's clock (see stream_feed.h)
    gst_rtsp_media_factory_set_clock(d.factory, clock);
    gst_object_unref(clock);
    g_signal_connect(d.factory, "media-configure", G_CALLBACK(onMediaConfigure), &d);
    if (!d.o.user.empty() && !d.o.password.empty()) {
        // Digest only: the password never crosses the network, as it would
        // (base64 in every request) with Basic.
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
        gst_rtsp_auth_add_digest(auth, d.o.user.c_str(), d.o.password.c_str(), token);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(d.server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(d.factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(d.server);
    for (const auto& path : d.o.paths)
        gst_rtsp_mount_points_add_factory(mounts, path.c_str(), GST_RTSP_MEDIA_FACTORY(g_object_ref(d.factory)));
    g_object_unref(mounts);
    g_signal_connect(d.server, "client-connected", G_CALLBACK(onClientConnected), &d);

    GError* err = nullptr;
    d.listener = gst_rtsp_server_create_source(d.server, nullptr, &err);
    if (!d.listener) {
        if (why) {
            // GLib's sentence names the address again ("Error binding to
            // address H:P: Address already in use"): its reason alone.
            std::string reason = err ? err->message : "unknown error";
            if (const std::string lead = "Error binding to address "; reason.rfind(lead, 0) == 0) {
                if (const auto colon = reason.find(": ", lead.size()); colon != std::string::npos)
                    reason = reason.substr(colon + 2);
            }
            *why = "Cannot serve RTSP on " + remote::hostPort(d.o.host, d.o.port) + ": " + reason + ".";
        }
        if (err) g_error_free(err);
        stop();
        return false;
    }
    g_source_attach(d.listener, d.context);
    d.port = gst_rtsp_server_get_bound_port(d.server);
    // Sessions of clients gone without a word (RTSP over UDP) end at their
    // timeout; the pool only finds them when asked.
    d.cleanup = g_timeout_source_new_seconds(2);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(d.server);
    g_source_set_callback(
        d.cleanup,
        [](gpointer p) -> gboolean {
            gst_rtsp_session_pool_cleanup(GST_RTSP_SESSION_POOL(p));
            return G_SOURCE_CONTINUE;
        },
        pool, g_object_unref);
    g_source_attach(d.cleanup, d.context);
    d.thread = std::thread([&d] {
        nameThisThread("rtsp-server");
        g_main_context_push_thread_default(d.context);
        g_main_loop_run(d.loop);
        g_main_context_pop_thread_default(d.context);
    });
    return true;
}

void RtspServer::stop() {
    Impl& d = *impl_;
    if (!d.server) return;
    if (d.thread.joinable()) {
        // On the server's thread: no new client, every client and session
        // ends, then the loop stops once the media are gone.
        struct Stop {
            Impl* d;
        };
        g_main_context_invoke_full(
            d.context, G_PRIORITY_HIGH,
            [](gpointer p) -> gboolean {
                Impl* d = static_cast<Stop*>(p)->d;
                if (d->listener) g_source_destroy(d->listener);
                gst_rtsp_server_client_filter(d->server, removeClient, nullptr);
                GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(d->server);
                gst_rtsp_session_pool_filter(pool, removeSession, nullptr);
                g_object_unref(pool);
                return G_SOURCE_REMOVE;
            },
            new Stop{&d}, [](gpointer p) { delete static_cast<Stop*>(p); });
        {
            // Bounded: a media that never ends must not hold the program.
            std::unique_lock<std::mutex> lock(d.mutex);
            d.changed.wait_for(lock, std::chrono::seconds(5), [&] { return d.media == 0; });
        }
        // From within the loop: a quit before the thread's loop has started
        // running would be lost, and the loop would run on for ever.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            d.loop, nullptr);
        g_source_attach(quit, d.context);
        g_source_unref(quit);
        d.thread.join();
    }
    for (GSource** s : {&d.listener, &d.cleanup}) {
        if (!*s) continue;
        g_source_destroy(*s);
        g_source_unref(*s);
        *s = nullptr;
    }
    if (d.factory) g_object_unref(d.factory);
    d.factory = nullptr;
    g_object_unref(d.server);
    d.server = nullptr;
    // What the clients left on the context (their watches) goes with it.
    while (g_main_context_iteration(d.context, FALSE)) {
    }
    g_main_loop_unref(d.loop);
    g_main_context_unref(d.context);
    d.loop = nullptr;
    d.context = nullptr;
}

int RtspServer::port() const { return impl_->port; }

int RtspServer::clients() const { return impl_->clients.load(); }

std::vector<std::string> RtspServer::urls() const {
    std::string host = impl_->o.host;
    if (host == "0.0.0.0" || host == "::") {
        // Every address of the machine: its name is what clients type.
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0 && name[0]) host = name;
    }
    std::vector<std::string> out;
    for (const auto& p : impl_->o.paths) out.push_back("rtsp://" + remote::hostPort(host, impl_->port) + p);
    return out;
}

}  // namespace quarvel::stream
