// Control requests over a uvcvideo device node.
//
// The host speaks UVC class requests as it would on the default pipe. The
// node answers them in two ways:
//   * the extension units (every unit but 1 and 3) through UVCIOC_CTRL_QUERY,
//     which passes the request to the camera as it stands; the kernel insists
//     that the size equals the control's length, so the length is learned with
//     GET_LEN once and kept;
//   * the camera terminal (unit 1) and the processing unit (unit 3), which the
//     driver owns, through the standard V4L2 controls of the same meaning.
// Either way the reply looks like a device's: a GET with a larger wLength
// receives the control's bytes as a short reply, a GET shorter than the
// control and a SET of the wrong length fail like a stall.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "usb/platform.h"

namespace quarvel::usb::v4l2 {

// The layer's result code for the errno of a failed call.
int32_t resultFromErrno(int err);

// A camera terminal or processing unit control and the V4L2 control(s) that
// carry it.
struct StandardControl {
    enum Kind {
        Plain,    // one V4L2 control, the value as a little-endian integer
        AeMode,   // the UVC mode bitmap, a V4L2_EXPOSURE_* menu index
        PanTilt,  // pan then tilt, each a 32-bit integer, two V4L2 controls
    };
    uint8_t unit;
    uint8_t selector;
    uint8_t size;  // bytes on the wire
    uint32_t cid;
    uint32_t cid2;  // tilt, for PanTilt
    Kind kind;
};

// The control a (unit, selector) pair names; null for none.
const StandardControl* standardControl(uint8_t unit, uint8_t selector);

// UVC auto-exposure mode (1 manual, 2 auto, 4 shutter priority, 8 aperture
// priority) and the V4L2 menu index of the same mode.
std::optional<uint8_t> aeModeFromMenu(int32_t index);
std::optional<int32_t> menuFromAeMode(uint8_t mode);

// The handle of one open node. It owns the descriptor and closes it when the
// last reference goes; open and close around requests are free.
class V4l2ControlInterface : public VideoControlInterface {
public:
    // fd: the open node; number: the video control interface's number;
    // node: the node's path.
    V4l2ControlInterface(int fd, uint8_t number, std::string node = {});
    ~V4l2ControlInterface() override;
    V4l2ControlInterface(const V4l2ControlInterface&) = delete;
    V4l2ControlInterface& operator=(const V4l2ControlInterface&) = delete;

    int32_t open() override { return 0; }
    int32_t close() override { return 0; }
    uint8_t interfaceNumber() const override { return number_; }
    std::string node() const override { return node_; }

protected:
    int32_t doControlRequest(ControlRequest& req) override;

private:
    int32_t standardRequest(const StandardControl& c, ControlRequest& req);
    int32_t extensionRequest(uint8_t unit, uint8_t selector, ControlRequest& req);
    int32_t xuQuery(uint8_t unit, uint8_t selector, uint8_t query, uint16_t size, void* data);
    // GET_LEN of the control, kept for later requests.
    int32_t learnLength(uint8_t unit, uint8_t selector, uint16_t& len);
    // The control's length: kept from an earlier GET_LEN, else asked now.
    int32_t controlLength(uint8_t unit, uint8_t selector, uint16_t& len);

    int fd_;
    uint8_t number_;
    std::string node_;
    std::mutex lengthsMutex_;
    std::map<uint16_t, uint16_t> lengths_;  // (unit << 8 | selector) -> bytes
};

}  // namespace quarvel::usb::v4l2
