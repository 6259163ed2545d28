/*
 * Turns reads and writes of camera controls into USB control requests on a camera's video control
 * interface. A write goes from ctrlWrite through Capture_SetValue and setData, a read from
 * ctrlRead through Capture_GetValue and getDataFor, and both end in sendControlRequest. The reply
 * buffer and its length travel in two globals, so a caller holds ctrlLock from setting them until
 * it has used the result. A maintenance transfer registers its thread as the holder of a camera,
 * and requests from other threads to that camera are refused until it ends.
 */
#include "control_channel/uvc_camera_control.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

#include "control_channel/control_table.h"
#include "control_channel/lens_moves.h"
#include "diagnostics/log.h"
#include "usb/little_endian.h"

namespace quarvel {

// Where getDataFor puts a reply. It is borrowed from the caller, and transfer and queryRecord set
// it back to null so that no later read writes into storage that is gone.
uint8_t* g_pCtrlBuf = nullptr;
// For a read, the size of the caller's storage going in and the length asked of the camera coming
// out; for Capture_SetValue, how many bytes of the value count.
int32_t g_nCtrlLen = 0;
// While this is still 0, sendControlRequest takes its branch for older systems and opens the
// interface before each request.
int32_t g_nSysVerMajor = 0;

// The unsigned branch reads at most 8 bytes: 34 12 with n = 2 gives 0x1234, which is 4660.
int64_t littleEndian(const uint8_t* p, int32_t n, bool isSigned) {
    if (isSigned) return signedLe(p, n);
    if (n <= 0) return 0;
    return static_cast<int64_t>(getLe(p, static_cast<size_t>(n > 8 ? 8 : n)));
}

// The static is built on first use, so the lock is ready even during static initialisation. It is
// recursive because the wrappers take it and then call methods that take it again.
std::recursive_mutex& ctrlLock() {
    static std::recursive_mutex m;
    return m;
}

namespace {

// The threads waiting for ctrlLock(), and the sequences begun after a wait
// (under waitMutex, so that ctrlGiveWay hears of each).
std::mutex waitMutex;
std::condition_variable waitCv;
// Changed only under waitMutex, but atomic so that ctrlLockWaiters can read it without that mutex.
std::atomic<int> lockWaiters{0};
uint64_t turnsAfterWaiting = 0;

}  // namespace

// Counts this thread as a waiter only when it really has to wait. The waiter count falls and the
// turn count rises in one section under waitMutex, so ctrlGiveWay cannot see a waiter disappear
// without its turn being counted.
CtrlLockGuard::CtrlLockGuard() {
    std::recursive_mutex& m = ctrlLock();
    if (m.try_lock()) return;  // free, or this thread's own
    {
        std::lock_guard<std::mutex> g(waitMutex);
        lockWaiters.fetch_add(1, std::memory_order_release);
    }
    m.lock();
    {
        std::lock_guard<std::mutex> g(waitMutex);
        lockWaiters.fetch_sub(1, std::memory_order_release);
        ++turnsAfterWaiting;
    }
    waitCv.notify_all();
}

// With nested guards on one thread each destructor undoes one level, and other threads get in only
// after the outermost one.
CtrlLockGuard::~CtrlLockGuard() { ctrlLock().unlock(); }

int ctrlLockWaiters() { return lockWaiters.load(std::memory_order_acquire); }

// Lets the threads that are waiting now go first: with 5 turns counted and 2 waiters it returns
// once the count reaches 7, or when the limit passes. The caller must have let go of ctrlLock
// before, or the waiters cannot move and the whole limit is spent.
void ctrlGiveWay(std::chrono::microseconds limit) {
    if (ctrlLockWaiters() == 0) return;
    std::unique_lock<std::mutex> g(waitMutex);
    const uint64_t until = turnsAfterWaiting + static_cast<uint64_t>(lockWaiters.load(std::memory_order_relaxed));
    waitCv.wait_for(g, limit, [until] { return turnsAfterWaiting >= until; });
}

namespace {

using Lock = CtrlLockGuard;

// The longest value a write carries: the 8 bytes of its 64-bit integer.
constexpr int32_t kMaxWriteLength = 8;

// A UVC request carries the selector in the high byte of wValue and the unit in the high byte of
// wIndex, so selector 2 becomes 0x0200. Only the pointer to the data is stored; the storage must
// last until the request has been sent.
usb::ControlRequest makeRequest(uint8_t type, uint8_t request, int32_t selector, int32_t unit, uint16_t length,
                                void* data) {
    usb::ControlRequest r;
    r.bmRequestType = type;
    r.bRequest = request;
    r.wValue = static_cast<uint16_t>((selector & 0xFF) << 8);
    r.wIndex = static_cast<uint16_t>((unit & 0xFF) << 8);  // interface number 0
    r.wLength = length;
    r.pData = data;
    r.wLenDone = 0;
    return r;
}

// Looks at the low byte alone, as makeRequest sends no more of the unit: 0x110 counts as 16 too.
bool isTuningUnit(int32_t unit) { return (unit & 0xFF) == 16; }

// The cameras (by location ID) that a maintenance transfer holds, and the
// thread holding each. `transfersHeld` lets every other request skip the
// lookup while no transfer runs.
struct TransferOwner {
    std::thread::id thread;
    // How many ExclusiveTransfer objects of this thread are nested on the camera; the entry is
    // erased when it falls back to 0.
    int depth = 0;
};
std::mutex transferMutex;
std::map<uint32_t, TransferOwner> transferOwners;
// Follows the number of entries in transferOwners and changes under the same mutex.
std::atomic<int> transfersHeld{0};

// A length that fits a request's wLength.
bool validLength(int32_t length) { return length >= 0 && length <= 0xFFFF; }

void logBadLength(int32_t length) { platformLog("CameraControl Error: Invalid request length %d", length); }

// One read of `request` of a record into the caller's storage of `len` bytes,
// as one sequence under the lock; *lenAfter receives the length the read
// asked of the camera (unit 16: the length it reported).
int64_t queryRecord(UVCCameraControl& ch, uint8_t request, const UvcControlInfo& record, void* buf, int32_t len,
                    int32_t* lenAfter) {
    // Held until g_nCtrlLen has been copied out; otherwise another thread's request could replace
    // the buffer or the length in between.
    Lock lock;
    g_pCtrlBuf = static_cast<uint8_t*>(buf);
    g_nCtrlLen = len;
    int64_t rc = ch.getDataFor(request, record.size, record.selector, record.unit);
    if (lenAfter) *lenAfter = g_nCtrlLen;
    g_pCtrlBuf = nullptr;
    return rc;
}

}  // namespace

// The caller gets an object in every case. Without a bus, a matching device or a usable interface
// it has no interface_, and each request on it fails with 1.
std::shared_ptr<UVCCameraControl> UVCCameraControl::initWithLocationID(uint32_t locationID) {
    std::shared_ptr<UVCCameraControl> self(new UVCCameraControl());
    auto bus = usb::currentBus();
    if (!bus) return self;
    std::vector<std::shared_ptr<usb::Device>> here;
    for (auto& entry : bus->enumerate()) {
        if (!entry.device) {
            // Tells the two failures apart for the log: an entry without a device and without a
            // query error is put down to the plug-in step.
            if (entry.plugInError != 0 || entry.queryError == 0) {
                platformLog("CameraControl Error: IOCreatePlugInInterfaceForService returned 0x%08x.",
                            static_cast<uint32_t>(entry.plugInError));
            } else {
                platformLog("CameraControl Error: QueryInterface returned %d.\n", entry.queryError);
            }
            continue;
        }
        if (entry.device->locationId() == locationID) here.push_back(entry.device);
    }
    if (here.size() > 1) {
        // Several devices report this location: it names a camera only when
        // one of them is a camera. Two cameras that share it could each get
        // the other's requests, so neither is opened.
        std::vector<std::shared_ptr<usb::Device>> cameras;
        for (auto& d : here) {
            usb::InterfaceError err;
            // A device whose interface lookup failed counts as a camera too, because it cannot be
            // ruled out. Only one that reports no error and no video control interface is left
            // out.
            if (d->firstVideoControlInterface(err) || err.stage != usb::InterfaceError::None) cameras.push_back(d);
        }
        if (cameras.size() > 1) {
            platformLog("CameraControl Error: %zu cameras share the location ID 0x%08x; none is opened",
                        cameras.size(), locationID);
            return self;
        }
        if (!cameras.empty()) here = cameras;
    }
    if (!here.empty()) {
        self->interface_ = getControlInferaceWithDeviceInterface(*here.front());
        self->locationId_ = locationID;
    }
    return self;
}

// Takes the first device in bus order that has both IDs, so two cameras of one model are not told
// apart here. *ret becomes 1 when no device matched or its plug-in failed, 2 when the device query
// failed, and 0 when a device was found, even if that device gave no control interface.
std::shared_ptr<UVCCameraControl> UVCCameraControl::initWithVendorID(int64_t vendorID, int64_t productID,
                                                                      int32_t* ret) {
    std::shared_ptr<UVCCameraControl> self(new (std::nothrow) UVCCameraControl());
    if (!self) {
        if (ret) *ret = 0;
        return nullptr;
    }
    auto setRet = [ret](int32_t v) {
        if (ret) *ret = v;
    };
    const uint32_t vid = static_cast<uint32_t>(vendorID);
    const uint32_t pid = static_cast<uint32_t>(productID);
    auto bus = usb::currentBus();
    std::vector<usb::DeviceEntry> entries;
    if (bus) entries = bus->enumerate();
    const usb::DeviceEntry* match = nullptr;
    for (const auto& e : entries) {
        if (e.vendorId == vid && e.productId == pid) {
            match = &e;
            break;
        }
    }
    if (!match || (!match->device && (match->plugInError != 0 || match->queryError == 0))) {
        // No device matched: the plug-in is asked of no service at all.
        int32_t code = match ? match->plugInError : usb::kIOReturnBadArgument;
        platformLog("CameraControl Error: IOCreatePlugInInterfaceForService returned 0x%08x.",
                    static_cast<uint32_t>(code));
        setRet(1);
        return self;
    }
    if (!match->device) {
        platformLog("CameraControl Error: QueryInterface returned %d.\n", match->queryError);
        setRet(2);
        return self;
    }
    self->interface_ = getControlInferaceWithDeviceInterface(*match->device);
    // Taken from the device, so that maintenance transfers recognise this camera whichever way it
    // was opened.
    self->locationId_ = match->device->locationId();
    setRet(0);
    return self;
}

// The lock keeps the close from falling into the middle of another thread's control sequence.
UVCCameraControl::~UVCCameraControl() {
    if (interface_) {
        Lock lock;
        interface_->close();
        interface_.reset();
    }
}

// Null means either that the device has no video control interface or that opening it failed; only
// the log tells which.
std::shared_ptr<usb::VideoControlInterface> UVCCameraControl::getControlInferaceWithDeviceInterface(
    usb::Device& device) {
    usb::InterfaceError err;
    auto iface = device.firstVideoControlInterface(err);
    if (iface) return iface;
    switch (err.stage) {
        case usb::InterfaceError::PlugIn:
            platformLog("CameraControl Error: Unable to create a plug-in (%08x)\n", static_cast<uint32_t>(err.code));
            break;
        case usb::InterfaceError::Query:
            platformLog("CameraControl Error: Couldn\u2019t create a device interface for the interface (%08x)",
                        static_cast<uint32_t>(err.code));
            break;
        case usb::InterfaceError::None:
            break;  // no video control interface: no message
    }
    return nullptr;
}

// The single way out to the camera for the requests of this class. The result is only 0 or 1: the
// USB error code goes to the log, and a "no device" code also sets gone_.
int32_t UVCCameraControl::sendControlRequest(usb::ControlRequest request) {
    Lock lock;
    if (!interface_) {
        platformLog("CameraControl Error: No interface to send request");
        return 1;
    }
    // The thread that holds the transfer passes this check, so its own requests still go through.
    if (transferHeldByAnotherThread(locationId_)) {
        platformLog("CameraControl Error: The camera is busy with a maintenance transfer; request refused");
        return 1;
    }
    // A major version above 11 calls close before the request instead of open. At 11 or below the
    // interface must open first, and a failure there ends the call with nothing sent.
    if (g_nSysVerMajor > 11) {
        interface_->close();
    } else {
        int32_t rc = interface_->open();
        if (rc == usb::kIOReturnNoDevice) gone_.store(true, std::memory_order_relaxed);
        if (rc != 0) {
            platformLog("CameraControl Error: Unable to open interface (%08x)\n", static_cast<uint32_t>(rc));
            return 1;
        }
    }
    int32_t rc = interface_->controlRequest(request);
    interface_->close();
    if (rc == usb::kIOReturnNoDevice) gone_.store(true, std::memory_order_relaxed);
    if (rc != 0) {
        platformLog("CameraControl Error: Control request failed: %08x", static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}

// Sends the low bytes of value, lowest first: 300 with length 2 goes out as 2C 01, and -1 as FF
// FF. On unit 16 the length reported by the camera replaces the caller's.
int8_t UVCCameraControl::setData(int64_t value, int32_t length, int32_t selector, int32_t unit) {
    Lock lock;
    if (!validLength(length)) {
        logBadLength(length);
        return 1;
    }
    if (isTuningUnit(unit)) {
        // The camera tells the real length. The GET_LEN goes out with the
        // caller's length as wLength, so its local holds that many bytes.
        std::vector<uint8_t> len(std::max(length, 2), 0);
        auto q = makeRequest(usb::kRequestTypeGet, usb::UVC_GET_LEN, selector, 16, static_cast<uint16_t>(length),
                             len.data());
        if (sendControlRequest(q) != 0) return 1;
        // The reply has its low byte first, so 02 00 means 2. The vector has at least two zeroed
        // bytes, so both can be read even when the caller's length was 0 or 1.
        length = len[0] | (len[1] << 8);
    }
    // Checked only after the camera's own length is known, because the request below would
    // otherwise read past the 8 bytes of the local array.
    if (length > kMaxWriteLength) {
        platformLog("CameraControl Error: Control length %d is longer than the %d bytes of a value", length,
                    kMaxWriteLength);
        return 1;
    }
    uint8_t bytes[8];
    putLe(bytes, static_cast<uint64_t>(value), 8);
    if (length == 8) platformLog("set:length:%d , %ld", length, static_cast<long>(value));
    auto r = makeRequest(usb::kRequestTypeSet, usb::UVC_SET_CUR, selector, unit, static_cast<uint16_t>(length), bytes);
    return static_cast<int8_t>(sendControlRequest(r));
}

// Reads one reply into g_pCtrlBuf and returns a status, with g_nCtrlLen left at the length asked
// for. The lock taken here is not enough for the caller, who must already hold it when setting the
// two globals. The length argument counts only for ordinary units; unit 16 and GET_INFO have their
// own.
int64_t UVCCameraControl::getDataFor(int32_t request, int32_t length, int32_t selector, int32_t unit) {
    Lock lock;
    if (!g_pCtrlBuf) {
        platformLog("CameraControl Error: No reply buffer for the request");
        return 1;
    }
    const int32_t callerLen = g_nCtrlLen;  // what the caller's storage holds
    if (!validLength(callerLen)) {
        logBadLength(callerLen);
        return 1;
    }
    if (request == usb::UVC_GET_INFO) {
        // The capabilities are one byte on every unit; no GET_LEN first.
        if (callerLen < 1) {
            logBadLength(callerLen);
            return 1;
        }
        g_nCtrlLen = 1;
    } else if (isTuningUnit(unit)) {
        // The 2-byte length reply lands in the caller's storage.
        if (callerLen < 2) {
            logBadLength(callerLen);
            return 1;
        }
        auto q = makeRequest(usb::kRequestTypeGet, usb::UVC_GET_LEN, selector, 16, static_cast<uint16_t>(callerLen),
                             g_pCtrlBuf);
        if (sendControlRequest(q) != 0) return 1;
        int32_t reported = g_pCtrlBuf[0] | (g_pCtrlBuf[1] << 8);
        // With 4 bytes of storage and a reported length of 6 the read stops here; the data request
        // would write past the end of the caller's buffer.
        if (reported > callerLen) {
            platformLog("CameraControl Error: Control length %d is longer than the reply buffer (%d)", reported,
                        callerLen);
            return 1;
        }
        g_nCtrlLen = reported;
        // Wipes the length reply, so that its two bytes cannot be taken for data if the camera
        // then answers with fewer bytes than asked.
        std::memset(g_pCtrlBuf, 0, static_cast<size_t>(callerLen));
    } else {
        if (!validLength(length)) {
            logBadLength(length);
            return 1;
        }
        if (length > callerLen) {
            platformLog("CameraControl Error: Control length %d is longer than the reply buffer (%d)", length,
                        callerLen);
            return 1;
        }
        g_nCtrlLen = length;
    }
    auto r = makeRequest(usb::kRequestTypeGet, static_cast<uint8_t>(request), selector, unit,
                         static_cast<uint16_t>(g_nCtrlLen), g_pCtrlBuf);
    return sendControlRequest(r) != 0 ? 1 : 0;
}

// Returns the status, not the value: the bytes are in g_pCtrlBuf.
int64_t UVCCameraControl::getValueForControl(const UvcControlInfo& control) {
    return getDataFor(usb::UVC_GET_CUR, control.size, control.selector, control.unit);
}

int8_t UVCCameraControl::setValue(int64_t value, const UvcControlInfo& control) {
    return setData(value, control.size, control.selector, control.unit);
}

// A limit that cannot be read comes back as 0, so {0, 0} may also mean that both reads failed. The
// two reads lock separately, and another thread's request may run between them.
std::pair<int32_t, int32_t> UVCCameraControl::getRangeForControl(const UvcControlInfo& control) {
    auto readOne = [&](uint8_t request) -> int32_t {
        uint8_t buf[8] = {};
        const int32_t size = std::clamp(control.size, 0, 8);
        int32_t got = 0;
        if (queryRecord(*this, request, control, buf, size, &got) != 0) return 0;
        // Unit 16 may report fewer bytes than the record's size, and then only the bytes that were
        // asked for are decoded.
        return static_cast<int32_t>(littleEndian(buf, std::min(size, got), true));
    };
    int32_t min = readOne(usb::UVC_GET_MIN);
    int32_t max = readOne(usb::UVC_GET_MAX);
    return {min, max};
}

// A linear map: 5 from 0..10 onto 0..100 gives 5 / 10 * 100 = 50. Nothing is clamped, so 12 gives
// 120, and fromMin and fromMax must differ because their difference is the divisor.
float UVCCameraControl::mapValue(float value, float fromMin, float fromMax, float toMin, float toMax) {
    return (value - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin;
}

// Returns the length itself instead of a status, with 0 for a failed request.
int64_t UVCCameraControl::getDataLen(int32_t, int32_t selector, int32_t unit) {
    uint8_t len[2] = {0, 0};
    auto r = makeRequest(usb::kRequestTypeGet, usb::UVC_GET_LEN, selector, unit, 2, len);
    if (sendControlRequest(r) != 0) return 0;
    return static_cast<uint16_t>(len[0] | (len[1] << 8));
}

// Reads straight into the caller's storage, with neither the shared globals nor a GET_LEN. The
// caller must know the length, and ret must hold that many bytes; it may be null only for length
// 0.
int64_t UVCCameraControl::getDataCur(int32_t, int32_t length, int32_t selector, int32_t unit, void* ret) {
    if (!validLength(length) || (length > 0 && !ret)) {
        logBadLength(length);
        return 1;
    }
    auto r = makeRequest(usb::kRequestTypeGet, usb::UVC_GET_CUR, selector, unit, static_cast<uint16_t>(length), ret);
    return sendControlRequest(r) != 0 ? 1 : 0;
}

// The write that is not bound to a 64-bit value: up to 65535 bytes go out as they are. The
// const_cast is needed because a request has one data pointer for both directions.
int8_t UVCCameraControl::setDataCur(const void* data, int32_t length, int32_t selector, int32_t unit) {
    if (!validLength(length) || (length > 0 && !data)) {
        logBadLength(length);
        return 1;
    }
    auto r = makeRequest(usb::kRequestTypeSet, usb::UVC_SET_CUR, selector, unit, static_cast<uint16_t>(length),
                         const_cast<void*>(data));
    return static_cast<int8_t>(sendControlRequest(r));
}

// A control that is not readable gives 0 without any request and leaves the buffer as it was, so 0
// alone does not prove that a reply arrived.
int64_t UVCCameraControl::Capture_GetValue(int32_t type, int32_t MessageID) {
    if (!isReadable(type, MessageID)) return 0;
    return getValueForControl(*controlFor(type, MessageID));
}

namespace {
// The relative zoom takes its direction byte alone.
const ControlEntry& kZoomRelative = tableControl("zoom-relative");
// The writes the log names.
struct LoggedWrite {
    // Compared by address in Capture_SetValue, so it has to refer to the table's own entry and not
    // to a copy.
    const ControlEntry& control;
    const char* what;
};
const LoggedWrite kLoggedWrites[] = {{tableControl("brightness"), "brightness"},
                                     {tableControl("gain"), "gain"},
                                     {tableControl("power-line"), "power line frequency"},
                                     {tableControl("pan-tilt"), "pan/tilt"}};
}  // namespace

// A control that is not in the table gives 0 and sends nothing; a null val gives 1. Except for
// vendor controls and the relative zoom, which use one byte, g_nCtrlLen must hold the length of
// val, set under the same lock.
int8_t UVCCameraControl::Capture_SetValue(int32_t type, int32_t MessageID, const void* val) {
    auto record = controlFor(type, MessageID);
    if (!record) return 0;
    Lock lock;
    if (!val) return 1;
    const auto* bytes = static_cast<const uint8_t*>(val);
    const ControlEntry* entry = controlEntryFor(type, MessageID);
    int64_t value = 0;
    if (type == MSG_TYPE_VENDOR || entry == &kZoomRelative) {
        value = bytes[0];
    } else {
        // The caller's shared length says how many bytes of val are the value.
        const int32_t n = g_nCtrlLen;
        const int32_t limit = type == MSG_TYPE_PTZ ? 8 : record->size;
        if (n < 0 || n > limit) {
            platformLog("CameraControl Error: Value length %d does not fit the control (%d bytes)", n, limit);
            return 1;
        }
        uint8_t buf[8] = {0};
        // The rest of buf stays zero, so a short value is widened without a sign: one byte FF for
        // a 2-byte control is read as FF 00, which is 255 and not -1.
        std::memcpy(buf, bytes, static_cast<size_t>(n));
        value = type == MSG_TYPE_PTZ ? littleEndian(buf, 8, true) : littleEndian(buf, record->size, true);
    }
    for (const LoggedWrite& w : kLoggedWrites)
        if (entry == &w.control) platformLog("Capture_SetValue: %s %lld", w.what, static_cast<long long>(value));
    // Passes on the record's size, not the caller's length: a 1-byte value for an ordinary 2-byte
    // control still sends two bytes.
    return setValue(value, *record);
}

// --- named convenience operations -------------------------------------------

namespace {
// These are looked up by name once, during static initialisation, so the named operations need no
// table search per call.
const UvcControlInfo kExposure = tableControl("exposure").record();
const UvcControlInfo kExposureMode = tableControl("exposure-mode").record();
const UvcControlInfo kGain = tableControl("gain").record();
const UvcControlInfo kBrightness = tableControl("brightness").record();
const UvcControlInfo kContrast = tableControl("contrast").record();
const UvcControlInfo kSaturation = tableControl("saturation").record();
const UvcControlInfo kSharpness = tableControl("sharpness").record();
const UvcControlInfo kWhiteBalance = tableControl("white-balance").record();
const UvcControlInfo kWhiteBalanceAuto = tableControl("white-balance-auto").record();
const UvcControlInfo kExpCompSwitch = tableControl("exposure-comp-switch").record();
const UvcControlInfo kAntiFlicker = tableControl("anti-flicker").record();
}  // namespace

int8_t UVCCameraControl::setNamedInteger(const UvcControlInfo& control, int64_t value) {
    return setValue(value, control);
}

// The caller sets g_pCtrlBuf and g_nCtrlLen first and holds the lock; with no buffer the read
// fails. Failure returns 0, so ok is needed wherever 0 is also a real value.
int64_t UVCCameraControl::getNamedInteger(const UvcControlInfo& control, bool* ok) {
    Lock lock;
    bool good = getValueForControl(control) == 0;
    if (ok) *ok = good;
    if (!good) return 0;
    return littleEndian(g_pCtrlBuf, std::min(control.size, g_nCtrlLen), true);
}

// getAutoExposure compares with the same 8, so the two have to change together.
int8_t UVCCameraControl::setAutoExposure(bool on) { return setValue(on ? 8 : 1, kExposureMode); }

// Needs the shared buffer set by the caller, as getNamedInteger does. A failed read looks the same
// as "off".
bool UVCCameraControl::getAutoExposure() {
    Lock lock;
    if (getValueForControl(kExposureMode) != 0) return false;
    return g_pCtrlBuf[0] == 8;
}

// The scale is mirrored around 1: 5 is sent as 1 - 5 = -4, and getExposure turns -4 back into 5.
// The cast drops the fraction towards zero, so 2.5 becomes -1.5, is sent as -1 and reads back as
// 2.
int8_t UVCCameraControl::setExposure(float value) {
    return setNamedInteger(kExposure, static_cast<int64_t>(1.0f - value));
}
// A failed read counts as 0 here and therefore comes back as 1.
float UVCCameraControl::getExposure() { return 1.0f - static_cast<float>(getNamedInteger(kExposure, nullptr)); }

// Makes a setter and a getter for one record. The setter drops the fraction, so 49.9 sends 49; the
// getter gives 0 when the read fails.
#define QUARVEL_FLOAT_CONTROL(Set, Get, record)                                                            \
    int8_t UVCCameraControl::Set(float value) { return setNamedInteger(record, static_cast<int64_t>(value)); } \
    float UVCCameraControl::Get() { return static_cast<float>(getNamedInteger(record, nullptr)); }

QUARVEL_FLOAT_CONTROL(setGain, getGain, kGain)
QUARVEL_FLOAT_CONTROL(setBrightness, getBrightness, kBrightness)
QUARVEL_FLOAT_CONTROL(setContrast, getContrast, kContrast)
QUARVEL_FLOAT_CONTROL(setSaturation, getSaturation, kSaturation)
QUARVEL_FLOAT_CONTROL(setSharpness, getSharpness, kSharpness)
QUARVEL_FLOAT_CONTROL(setWhiteBalance, getWhiteBalance, kWhiteBalance)
#undef QUARVEL_FLOAT_CONTROL

int8_t UVCCameraControl::setAutoWhiteBalance(bool on) { return setValue(on ? 1 : 0, kWhiteBalanceAuto); }

// Any nonzero byte counts as on; a failed read gives false.
bool UVCCameraControl::getAutoWhiteBalance() {
    Lock lock;
    if (getValueForControl(kWhiteBalanceAuto) != 0) return false;
    return g_pCtrlBuf[0] != 0;
}

int8_t UVCCameraControl::SetExpCompSwitch(int32_t value) { return setNamedInteger(kExpCompSwitch, value); }
int64_t UVCCameraControl::GetExpCompSwitch() { return getNamedInteger(kExpCompSwitch, nullptr); }
int8_t UVCCameraControl::setAntiFlickerSwitch(int32_t value) { return setNamedInteger(kAntiFlicker, value); }
int64_t UVCCameraControl::getAntiFlickerSwitch() { return getNamedInteger(kAntiFlicker, nullptr); }

// --- the wrappers and helpers -------------------------------------------------

namespace {

// Direction 1 writes, 0 reads, and any other value does nothing and gives 0. Setting the globals
// and making the call share one lock, so no other thread can swap the buffer or length in between.
int64_t transfer(const std::shared_ptr<UVCCameraControl>& ch, uint32_t MessageID, int32_t direction, void* data,
                 int32_t length, uint32_t type) {
    if (!ch) return 1;
    Lock lock;
    if (direction == 1) {
        g_nCtrlLen = length;
        return ch->Capture_SetValue(static_cast<int32_t>(type), static_cast<int32_t>(MessageID), data);
    }
    if (direction == 0) {
        g_pCtrlBuf = static_cast<uint8_t*>(data);
        g_nCtrlLen = length;
        int64_t rc = ch->Capture_GetValue(static_cast<int32_t>(type), static_cast<int32_t>(MessageID));
        g_pCtrlBuf = nullptr;
        return rc;
    }
    return 0;
}

}  // namespace

// The outer lock also covers the copy of g_nCtrlLen, which another thread could change once
// transfer has let go. With a null channel *lenAfter is not touched.
int64_t ctrlRead(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, void* buf, int32_t len,
                 int32_t* lenAfter) {
    if (!ch) return 1;
    Lock lock;
    int64_t rc = transfer(ch, static_cast<uint32_t>(id), 0, buf, len, static_cast<uint32_t>(type));
    if (lenAfter) *lenAfter = g_nCtrlLen;
    return rc;
}

// The const_cast only serves the pointer that transfer shares between directions; the write path
// takes it as const again.
int8_t ctrlWrite(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, const void* val,
                 int32_t len) {
    if (!ch) return 1;
    return static_cast<int8_t>(
        transfer(ch, static_cast<uint32_t>(id), 1, const_cast<void*>(val), len, static_cast<uint32_t>(type)));
}

int64_t ctrlQuery(const std::shared_ptr<UVCCameraControl>& ch, uint8_t request, int32_t type, int32_t id, void* buf,
                  int32_t len, int32_t* lenAfter) {
    // The relative unit takes no GET_CUR, but tells its limits.
    const bool readable = request == usb::UVC_GET_CUR ? isReadable(type, id) : controlFor(type, id).has_value();
    // Here a control that cannot be read gives 1, where ctrlRead gives 0. The check also
    // guarantees that controlFor below has a record to hand over.
    if (!ch || !buf || !readable) return 1;
    return queryRecord(*ch, request, *controlFor(type, id), buf, len, lenAfter);
}

// The width says how many low bytes of value count: 300 with width 1 hands over 2C alone, which is
// 44.
int8_t ctrlWriteValue(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, int64_t value,
                      int32_t width) {
    if (width < 0 || width > 8) {
        logBadLength(width);
        return 1;
    }
    uint8_t bytes[8];
    putLe(bytes, static_cast<uint64_t>(value), 8);
    return ctrlWrite(ch, type, id, bytes, width);
}

// --- maintenance transfers ----------------------------------------------------

ExclusiveTransfer::ExclusiveTransfer(const std::shared_ptr<UVCCameraControl>& ch) {
    // Without a camera there is nothing to hold: its requests fail as ever.
    if (!ch || !ch->hasInterface()) {
        held_ = true;
        return;
    }
    // Carried out of the block because the stops must go out without transferMutex:
    // sendControlRequest takes that mutex again while checking for a transfer, and it is not
    // recursive.
    bool fresh = false;
    {
        std::lock_guard<std::mutex> g(transferMutex);
        // An existing entry is left as it is. A nested transfer on the same thread finds its own
        // and raises the depth from 1 to 2, while another thread returns before held_ is set.
        auto [it, added] = transferOwners.try_emplace(ch->locationId_, TransferOwner{std::this_thread::get_id(), 0});
        if (!added && it->second.thread != std::this_thread::get_id()) {
            platformLog("CameraControl Error: The camera is busy with another maintenance transfer");
            return;
        }
        ++it->second.depth;
        if (added) transfersHeld.fetch_add(1, std::memory_order_release);
        fresh = added;
    }
    // Kept as a copy, so that the destructor finds the entry without needing the channel.
    locationId_ = ch->locationId_;
    held_ = registered_ = true;
    // Held now: no other thread's move can start. What runs is stopped
    // before the transfer's first request.
    if (fresh) stopEveryLensMove(ch);
}

// Leaving a nested transfer takes the depth from 2 to 1 and keeps the camera held; the step from 1
// to 0 frees it. A transfer that was refused, or had no camera, registered nothing and undoes
// nothing.
ExclusiveTransfer::~ExclusiveTransfer() {
    if (!held_ || !registered_) return;
    std::lock_guard<std::mutex> g(transferMutex);
    auto it = transferOwners.find(locationId_);
    if (it == transferOwners.end() || --it->second.depth > 0) return;
    transferOwners.erase(it);
    transfersHeld.fetch_sub(1, std::memory_order_release);
}

// False for the thread that holds the transfer itself, which is how its own requests pass
// sendControlRequest.
bool transferHeldByAnotherThread(uint32_t locationId) {
    if (transfersHeld.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> g(transferMutex);
    auto it = transferOwners.find(locationId);
    return it != transferOwners.end() && it->second.thread != std::this_thread::get_id();
}

// Unlike transferHeldByAnotherThread, this is also true for a transfer of the calling thread.
bool transferRunningOn(const std::shared_ptr<UVCCameraControl>& ch) {
    if (!ch || transfersHeld.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> g(transferMutex);
    return transferOwners.count(ch->locationId()) != 0;
}

}  // namespace quarvel
