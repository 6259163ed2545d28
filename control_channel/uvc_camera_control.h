// One camera's control channel: UVC class-specific control requests on the
// camera's video control interface, sent over the default pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "control_channel/catalogue.h"
#include "control_channel/shared_ref.h"
#include "usb/platform.h"

namespace quarvel {

class UVCCameraControl;

// The process-wide reply buffer and length of a request sequence. A caller
// sets both before a read (the length before a write of types 1, 2 and 10)
// and reads the reply from its own storage afterwards. Only code holding
// ctrlLock() touches them: use ctrlRead()/ctrlWrite() (or ctrlQuery, ctrlWriteValue) rather than
// setting them by hand.
extern uint8_t* g_pCtrlBuf;
extern int32_t g_nCtrlLen;

// Major version of the operating system (0 until start-up reads it); with 11
// or lower every request opens the interface first.
extern int32_t g_nSysVerMajor;

// The one lock of the control channel: a whole request sequence (set buffer
// and length, send, read the reply) runs under it. Recursive, so that a
// sequence may call the channel's own operations.
std::recursive_mutex& ctrlLock();

// Holds ctrlLock() for one sequence, as every request of the channel does. A
// thread that finds it held by another counts as waiting for the channel
// until it has it (ctrlLockWaiters, ctrlGiveWay).
class CtrlLockGuard {
public:
    CtrlLockGuard();
    ~CtrlLockGuard();
    CtrlLockGuard(const CtrlLockGuard&) = delete;
    CtrlLockGuard& operator=(const CtrlLockGuard&) = delete;
};

// How many threads wait for the channel now.
int ctrlLockWaiters();

// For a thread that sends request after request (the VISCA bridge's worker),
// between two of its sequences and not holding the lock: the requests other
// threads wait with (the console's sliders, its pad) have the channel first.
// The lock alone would not give it to them: the thread that lets it go takes
// it again before a woken waiter runs. Returns at once when nothing waits,
// else once as many sequences as there were waiters have begun, or after
// `limit`.
void ctrlGiveWay(std::chrono::microseconds limit);

// A channel global that may be replaced on one thread while another uses the
// object it held.
using ChannelRef = SharedRef<UVCCameraControl>;

class UVCCameraControl {
public:
    // Use the factories; the object is always handed out shared.
    static std::shared_ptr<UVCCameraControl> initWithLocationID(uint32_t locationID);
    static std::shared_ptr<UVCCameraControl> initWithVendorID(int64_t vendorID, int64_t productID, int32_t* ret);

    ~UVCCameraControl();
    UVCCameraControl(const UVCCameraControl&) = delete;
    UVCCameraControl& operator=(const UVCCameraControl&) = delete;

    static std::shared_ptr<usb::VideoControlInterface> getControlInferaceWithDeviceInterface(usb::Device& device);

    int32_t sendControlRequest(usb::ControlRequest request);

    int8_t setData(int64_t value, int32_t length, int32_t selector, int32_t unit);
    int64_t getDataFor(int32_t request, int32_t length, int32_t selector, int32_t unit);
    int64_t getValueForControl(const UvcControlInfo& control);
    int8_t setValue(int64_t value, const UvcControlInfo& control);
    std::pair<int32_t, int32_t> getRangeForControl(const UvcControlInfo& control);
    static float mapValue(float value, float fromMin, float fromMax, float toMin, float toMax);

    // Raw buffer operations of the maintenance protocol: no GET_LEN first, no
    // shared buffer.
    int64_t getDataLen(int32_t request, int32_t selector, int32_t unit);
    int64_t getDataCur(int32_t request, int32_t length, int32_t selector, int32_t unit, void* ret);
    int8_t setDataCur(const void* data, int32_t length, int32_t selector, int32_t unit);

    // Message addressing.
    int64_t Capture_GetValue(int32_t type, int32_t MessageID);
    int8_t Capture_SetValue(int32_t type, int32_t MessageID, const void* val);

    // Named convenience operations.
    int8_t setAutoExposure(bool on);
    bool getAutoExposure();
    int8_t setExposure(float value);
    float getExposure();
    int8_t setGain(float value);
    float getGain();
    int8_t setBrightness(float value);
    float getBrightness();
    int8_t setContrast(float value);
    float getContrast();
    int8_t setSaturation(float value);
    float getSaturation();
    int8_t setSharpness(float value);
    float getSharpness();
    int8_t setWhiteBalance(float value);
    float getWhiteBalance();
    int8_t setAutoWhiteBalance(bool on);
    bool getAutoWhiteBalance();
    int8_t SetExpCompSwitch(int32_t value);
    int64_t GetExpCompSwitch();
    int8_t setAntiFlickerSwitch(int32_t value);
    int64_t getAntiFlickerSwitch();

    int32_t bAutoFocus() const { return bAutoFocus_; }
    void setBAutoFocus(int32_t value) { bAutoFocus_ = value; }

    // The interface handle, null when no camera or no video control interface
    // was found.
    bool hasInterface() const { return interface_ != nullptr; }
    // Where the camera sits on the bus (0 without an interface): the key of
    // the camera for maintenance transfers.
    uint32_t locationId() const { return locationId_; }
    // A request found the device gone from the bus (unplugged, or back as a
    // new device): this channel will not reach it again.
    bool deviceGone() const { return gone_.load(std::memory_order_relaxed); }

private:
    friend class ExclusiveTransfer;
    UVCCameraControl() = default;
    int8_t setNamedInteger(const UvcControlInfo& control, int64_t value);
    int64_t getNamedInteger(const UvcControlInfo& control, bool* ok);

    std::shared_ptr<usb::VideoControlInterface> interface_;
    uint32_t locationId_ = 0;
    int32_t bAutoFocus_ = 0;
    std::atomic<bool> gone_{false};
};

// A little-endian integer of n bytes (at most 8, 0 for none): sign-extended
// when isSigned, else zero-extended. The form of every control's value.
int64_t littleEndian(const uint8_t* p, int32_t n, bool isSigned);


// The helpers every caller uses for one request sequence: under ctrlLock(),
// set g_pCtrlBuf to buf and g_nCtrlLen to len (the caller's storage), call
// Capture_GetValue / Capture_SetValue, and hand back its result; *lenAfter
// receives g_nCtrlLen after the read (the length the camera reported for
// unit 16). A null channel returns 1.
int64_t ctrlRead(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, void* buf, int32_t len,
                 int32_t* lenAfter = nullptr);
int8_t ctrlWrite(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, const void* val, int32_t len);

// One read of any request code (GET_CUR, GET_MIN, GET_MAX, GET_RES, GET_DEF,
// GET_INFO) of a (type, ID) into the caller's storage of `len` bytes, as one
// sequence; *lenAfter receives the reply's length (unit 16: what the camera
// reported; GET_INFO: 1). 0 on success; 1 for a null channel or buffer, a
// pair that is no control (or, for GET_CUR, cannot be read: the relative
// unit answers only its limits and capabilities), or a failed request.
int64_t ctrlQuery(const std::shared_ptr<UVCCameraControl>& ch, uint8_t request, int32_t type, int32_t id, void* buf,
                  int32_t len, int32_t* lenAfter = nullptr);
// One write of the low `width` bytes (0 to 8) of value, little-endian, as
// ctrlWrite would send them: the caller never packs bytes by hand.
int8_t ctrlWriteValue(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, int64_t value,
                      int32_t width);

// A maintenance transfer (a record fetch, a file send or receive, the flash
// follow-up) is one sequence on its camera: while an ExclusiveTransfer lives,
// requests to that camera (by its location, whichever channel object they
// use) from any other thread are refused at once with a log line, so no
// other request lands between its packets and no caller waits for it. The
// owning thread's own requests go through; it may nest transfers. Before it
// holds the camera it stops every lens move noted on it (lens_moves.h), so
// that no move runs while the stops of other threads cannot reach it.
class ExclusiveTransfer {
public:
    explicit ExclusiveTransfer(const std::shared_ptr<UVCCameraControl>& ch);
    ~ExclusiveTransfer();
    ExclusiveTransfer(const ExclusiveTransfer&) = delete;
    ExclusiveTransfer& operator=(const ExclusiveTransfer&) = delete;
    // False when another thread's transfer already holds the camera: the
    // transfer must not start. (A channel without a camera holds nothing
    // and counts as held; its requests fail as usual.)
    bool held() const { return held_; }

private:
    uint32_t locationId_ = 0;
    bool held_ = false;
    bool registered_ = false;
};

// Whether a maintenance transfer holds the camera of `ch` (for front ends
// that disable what would send meanwhile).
bool transferRunningOn(const std::shared_ptr<UVCCameraControl>& ch);
// Whether a transfer of another thread than this one holds the camera at
// `locationId`: this thread's requests to it are refused.
bool transferHeldByAnotherThread(uint32_t locationId);

}  // namespace quarvel
