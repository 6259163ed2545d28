// The capture session's insides that its three parts share: the pipeline
// (capture_pipeline.cpp), the recording branch (recording_branch.cpp) and
// the stills (stills.cpp).
#pragma once

#include <gst/gst.h>

#include <QImage>
#include <QMetaObject>
#include <QString>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "media/capture_session.h"
#include "media/plugins.h"
#include "media/gst_chain.h"

namespace quarvel::media::detail {

inline GstElement* make(const char* factory) { return makeElement(factory); }

inline void setCaps(GstElement* filter, const char* caps) { setCapsText(filter, caps); }

using media::addChain;

// The text of an error message.
QString errorText(GstMessage* msg);

// Unlinks each of these tee pads that is linked from its branch between two
// buffers, and waits (bounded) until they all are.
void unlinkWhenIdle(std::initializer_list<GstPad*> teePads);

}  // namespace quarvel::media::detail

namespace quarvel::media {

// What the streaming threads share with the session. A new one for every
// pipeline, so that a late message of an old pipeline finds no owner.
struct CaptureSession::Shared {
    std::mutex mutex;
    CaptureSession* owner = nullptr;
    QImage last;
    bool framePosted = false;
    bool stillWanted = false;
    quint64 stillId = 0;
    QString lastError;  // the pipeline's latest error, for a start that fails

    template <class F>
    void post(F f) {  // call with the mutex held
        if (owner) QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }
};

// The recording branch: encoders, muxer and file, in a bin of its own.
struct CaptureSession::Recording {
    GstElement* bin = nullptr;
    GstPad* videoTeePad = nullptr;
    GstPad* audioTeePad = nullptr;
    QString file;
    bool ending = false;
    QString error;
    // Set once end-of-stream reached the file.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool eos = false;
    };
    std::shared_ptr<Done> done = std::make_shared<Done>();
};

namespace detail {
// What a tap's appsinks call on their streaming threads; emptied under the
// mutex when the tap stops.
struct TapState {
    std::mutex mutex;
    CaptureSession::TapSinks sinks;
};
}  // namespace detail

// The tap: a branch on each tee into an appsink whose pictures and sound go
// to the tap's sinks.
struct CaptureSession::Tap {
    GstElement* bin = nullptr;  // a reference of ours
    GstPad* videoTeePad = nullptr;
    GstPad* audioTeePad = nullptr;
    std::shared_ptr<detail::TapState> sinks = std::make_shared<detail::TapState>();
};

}  // namespace quarvel::media
