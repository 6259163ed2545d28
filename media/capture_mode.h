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
// MJPG is decoded with jpegdec. Other formats (H.264 and the like) are not
// chosen.
#pragma once

#include <QSize>
#include <optional>
#include <string>
#include <vector>

typedef struct _GstCaps GstCaps;

namespace quarvel::media {

struct CaptureMode {
    enum class Encoding { Raw, Mjpeg };
    Encoding encoding = Encoding::Raw;
    std::string rawFormat;  // "YUY2", "NV12", ...; empty when the caps leave it open
    int width = 0;
    int height = 0;
    int rateNum = 0;  // the frame rate as the camera gives it (e.g. 10000000/333333)
    int rateDen = 1;

    double fps() const { return rateDen > 0 ? double(rateNum) / rateDen : 0.0; }
    bool operator==(const CaptureMode&) const = default;
};

// The raw and MJPG modes a camera's caps offer, in their order. A structure
// with ranges (a driver that scales) gives the common sizes within them and
// 30 fps when its rate range holds it, else the range's top.
std::vector<CaptureMode> captureModesOf(const GstCaps* caps);

// The mode by the rule above; none for no modes.
std::optional<CaptureMode> chooseCaptureMode(const std::vector<CaptureMode>& modes);

// The caps that fix a mode on the camera's source ("image/jpeg,width=...").
std::string capsTextOf(const CaptureMode& mode);

// A short description for the log ("MJPG 1280x720 at 30 fps").
std::string describe(const CaptureMode& mode);

// A recording's picture size for frames of `frame` size: the same size when
// it fits in 1280x720, else scaled down to fit, aspect kept, both sides even.
QSize recordingSizeFor(const QSize& frame);

}  // namespace quarvel::media
