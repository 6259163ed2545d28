// The junction between the capture pipeline and the RTSP server's media:
// the capture hands every video and audio buffer to the feed, and the feed
// passes it to the appsrc elements of the media that is playing (one at a
// time with a shared media; briefly two while one ends and the next
// begins), or drops it when no client is watching.
//
// Why appsrc and not intervideosink/intervideosrc: the camera's own H.264
// must reach the payloader untouched (the inter elements carry raw video
// only), each buffer keeps its capture time (intervideosrc stamps and
// repeats frames at its own rate, adding up to a frame of delay and jitter),
// and the capture never waits for the server: each appsrc holds a few
// buffers and drops the oldest when its media falls behind (a client that
// stalls), so neither the camera nor the other clients slow down.
//
// Both pipelines run on the system clock; a buffer's time moves from the
// capture's running time to the media's (the same instant on the clock), so
// the picture and the sound keep the offset they had at the camera. The
// media's running time counts from a base time fixed when the media is made
// (its pipeline never moves it): a buffer handed over while the media is
// still on its way to playing, or while it waits for its first client's
// PLAY, is timed as the ones after it. A base time read from the pipeline
// is 0 until it first plays and jumps at every pause: a buffer timed with
// it would make the media's sinks wait hours for it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstCaps GstCaps;

namespace quarvel::stream {

// What the capture delivers.
struct FeedFormat {
    enum class Video { H264, Mjpeg, Raw };
    Video video = Video::H264;
    std::string videoCaps;  // the camera's mode ("video/x-h264,width=...")
    int width = 0, height = 0;
    int rateNum = 0, rateDen = 1;
    bool audio = false;      // the microphone's sound comes too
    std::string audioCaps;   // raw audio as the capture converts it
};

class StreamFeed {
public:
    explicit StreamFeed(FeedFormat format);
    ~StreamFeed();
    const FeedFormat& format() const { return format_; }

    // The capture side (any thread). `clockTime` is the buffer's time on
    // the system clock (the capture's base time plus its timestamp); the
    // buffer is borrowed.
    void pushVideo(GstBuffer* buffer, uint64_t clockTime);
    void pushAudio(GstBuffer* buffer, uint64_t clockTime);
    // Called when a client wants a key frame (a new one joined); the
    // capture asks its camera (one whose encoder listens).
    void setKeyFrameHandler(std::function<void()> handler);

    // The media side: a media's sources (audio may be null) and the instant
    // on the clock its running time counts from; the id detaches it.
    int attach(uint64_t baseTime, GstElement* videoSrc, GstElement* audioSrc);
    void detach(int id);
    int attached() const;
    void requestKeyFrame();

    // The video buffers the capture has handed over so far.
    uint64_t videoBuffers() const;

private:
    struct Sink {
        int id;
        uint64_t base;
        GstElement* video;
        GstElement* audio;
    };
    void push(GstBuffer* buffer, uint64_t clockTime, bool video);

    const FeedFormat format_;
    mutable std::mutex mutex_;
    std::vector<Sink> sinks_;
    int nextId_ = 1;
    uint64_t videoBuffers_ = 0;
    std::function<void()> keyFrame_;
};

}  // namespace quarvel::stream
