// Which of a camera's modes the preview streams: one rule over the modes its
// caps offer, so that a camera giving MJPG 1920x1080 at 30 fps and YUYV
// 1920x1080 at 5 fps previews at 30 fps.
//
//   1. the modes of at least 25 frames a second, else those of the highest rate;
//   2. among them those of the aspect ratio of the camera's largest mode (by
//      area), when there are any;
//   3. the smallest size of at least 1280x720, else the largest;
//   4. at that size the highest rate, and raw before MJPG only at an equal
//      rate (then the first raw format the camera lists).
//
// MJPG is decoded with jpegdec. A camera's H.264 modes are listed too, but
// this rule never chooses one: the RTSP server's rule (chooseStreamMode)
// does, to send the camera's own H.264 without encoding it again.
#pragma once

#include <QSize>
#include <optional>
#include <string>
#include <vector>

typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;

namespace quarvel::media {

struct CaptureMode {
    enum class Encoding { Raw, Mjpeg, H264 };
    Encoding encoding = Encoding::Raw;
    std::string rawFormat;  // "YUY2", "NV12", ...; empty when the caps leave it open
    int width = 0;
    int height = 0;
    int rateNum = 0;  // the frame rate as the camera gives it (e.g. 10000000/333333)
    int rateDen = 1;

    double fps() const { return rateDen > 0 ? double(rateNum) / rateDen : 0.0; }
    bool operator==(const CaptureMode&) const = default;
};

// The raw, MJPG and H.264 modes a camera's caps offer, in their order. A structure
// with ranges (a driver that scales) gives the common sizes within them and
// 30 fps when its rate range holds it, else the range's top.
std::vector<CaptureMode> captureModesOf(const GstCaps* caps);

// The modes of a camera's source, asked with the source open (READY: a
// camera lists its modes once its device is open); it stays open.
std::vector<CaptureMode> modesOfOpenedSource(GstElement* source);

// The mode by the rule above among the raw and MJPG modes; none for none.
std::optional<CaptureMode> chooseCaptureMode(const std::vector<CaptureMode>& modes);

// What the RTSP server is asked to stream: a size and a rate, each open
// (0) or fixed.
struct StreamModeRequest {
    int width = 0, height = 0;
    double fps = 0;
};

// The mode a stream takes: the camera's own H.264 when it offers one (by
// the rule above among its H.264 modes), else its raw or MJPG mode as the
// console chooses it, to be encoded. A request keeps only the modes of its
// size and rate (rates as cameras round them: 29.97 is 30); none when the
// camera has no such mode.
std::optional<CaptureMode> chooseStreamMode(const std::vector<CaptureMode>& modes, const StreamModeRequest& request = {});

// The caps that fix a mode on the camera's source ("image/jpeg,width=...").
std::string capsTextOf(const CaptureMode& mode);

// A short description for the log ("MJPG 1280x720 at 30 fps").
std::string describe(const CaptureMode& mode);

// A recording's picture size for frames of `frame` size: the same size when
// it fits in 1280x720, else scaled down to fit, aspect kept, both sides even.
QSize recordingSizeFor(const QSize& frame);

}  // namespace quarvel::media
