/*
 * Fans each captured buffer out to the attached appsrc elements, moved onto each media's running
 * time. One mutex guards the sinks, the counter and the key frame handler, since the capture and
 * the media side call in from different threads. Nothing is stored here: a buffer pushed with no
 * sink attached is lost, though a video one still counts.
 */
#include "stream/stream_feed.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace quarvel::stream {

StreamFeed::StreamFeed(FeedFormat format) : format_(std::move(format)) {}

StreamFeed::~StreamFeed() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Sink& s : sinks_)
        for (GstElement* e : {s.video, s.audio})
            if (e) gst_object_unref(e);
}

void StreamFeed::pushVideo(GstBuffer* buffer, uint64_t clockTime) { push(buffer, clockTime, true); }
void StreamFeed::pushAudio(GstBuffer* buffer, uint64_t clockTime) { push(buffer, clockTime, false); }

void StreamFeed::push(GstBuffer* buffer, uint64_t clockTime, bool video) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (video) ++videoBuffers_;
    for (const Sink& s : sinks_) {
        GstElement* src = video ? s.video : s.audio;
        if (!src) continue;
        // The same instant on the media's running time; a buffer from
        // before the media was made is of no use to it.
        if (clockTime < s.base) continue;
        // Each sink needs its own timestamps, hence a copy; gst_app_src_push_buffer takes
        // ownership of it.
        GstBuffer* copy = gst_buffer_copy(buffer);  // the memory is shared
        // 1002 s on the clock with base 1000.5 s becomes 1.5 s; the check above keeps this
        // unsigned subtraction from wrapping.
        GST_BUFFER_PTS(copy) = clockTime - s.base;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(src), copy);
    }
}

void StreamFeed::setKeyFrameHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    keyFrame_ = std::move(handler);
}

int StreamFeed::attach(uint64_t baseTime, GstElement* videoSrc, GstElement* audioSrc) {
    int id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        sinks_.push_back({id, baseTime, GST_ELEMENT(gst_object_ref(videoSrc)),
                          audioSrc ? GST_ELEMENT(gst_object_ref(audioSrc)) : nullptr});
    }
    // Asked after the sink is listed, so that the key frame can reach it, and outside the lock,
    // which requestKeyFrame() takes itself.
    requestKeyFrame();
    return id;
}

void StreamFeed::detach(int id) {
    std::vector<GstElement*> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->id != id) continue;
            drop = {it->video, it->audio};
            sinks_.erase(it);
            break;
        }
    }
    for (GstElement* e : drop)
        if (e) gst_object_unref(e);
}

int StreamFeed::attached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(sinks_.size());
}

uint64_t StreamFeed::videoBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoBuffers_;
}

void StreamFeed::requestKeyFrame() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = keyFrame_;
    }
    // Called unlocked, so a handler that leads to push() or setKeyFrameHandler() cannot deadlock
    // on this mutex.
    if (handler) handler();
}

}  // namespace quarvel::stream
