// The page's requests: every one goes to the page's channel g_pAdvUvc and is
// skipped (result 1) while the page has none. One sequence each, under the
// channel lock (ctrlRead/ctrlWrite).
#pragma once

#include <cstdint>

namespace quarvel {

// The message IDs the page addresses: of the vendor tuning unit (message type
// MSG_TYPE_VENDOR), the processing unit (MSG_TYPE_PU) and the camera terminal
// (MSG_TYPE_CT).
namespace tuning {
enum : int32_t {
    kNR2D = 6,
    kNR3D = 7,
    kDeviceInfo = 9,  // the software version text
    kCompSwitch = 10,
    kCompValue = 11,
    kDrc = 12,
    kStyle = 13,
    kBlueGain = 14,
    kRedGain = 15,
    kH264 = 18,
    kRestore = 23,
    kFlipV = 24,
    kFlipH = 25,
    kAudio = 26,
    kAudioAlgo = 27,
    kAntiFlicker = 28,
};
}  // namespace tuning

namespace pu {
enum : int32_t {
    kBacklight = 1,
    kBrightness = 2,
    kContrast = 3,
    kGain = 4,
    kPowerLine = 5,
    kHue = 6,
    kSaturation = 7,
    kSharpness = 8,
    kGamma = 9,
    kWhiteBalance = 10,
    kAutoWhiteBalance = 11,
};
}  // namespace pu

namespace ct {
enum : int32_t {
    kAutoExposureMode = 2,
    kExposureTime = 4,
    kFocus = 6,
    kAutoFocus = 8,
    kZoom = 11,
    kPanTilt = 13,
};
// Auto-exposure modes.
constexpr int32_t kExposureManual = 1;
constexpr int32_t kExposureAuto = 8;
}  // namespace ct

// One read into the caller's buffer of `len` bytes; 0 on success.
int64_t readPage(int32_t type, int32_t id, void* buf, int32_t len);
// One write of the low `width` bytes of value (little-endian).
int8_t writePage(int32_t type, int32_t id, int64_t value, int32_t width);
// A tuning value: one byte, the low 8 bits of value (two's complement for a
// negative one).
int8_t writeTuning(int32_t id, int32_t value);

// The camera's GET_MIN and GET_MAX of a standard control, as signed or
// unsigned little-endian numbers of the control's size; false when the page
// has no channel or either request fails. For the 8-byte pan/tilt control the
// values are the pan's; tiltMin/tiltMax receive the tilt's.
bool readLimits(int32_t type, int32_t id, bool isSigned, int64_t* min, int64_t* max, int64_t* tiltMin = nullptr,
                int64_t* tiltMax = nullptr);

}  // namespace quarvel
