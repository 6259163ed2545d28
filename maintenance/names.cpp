#include "maintenance/names.h"

#include <iterator>

namespace quarvel {

namespace {

template <size_t N>
const char* byIndex(const char* const (&names)[N], uint32_t code) {
    return code < N ? names[code] : "unknown";
}

}  // namespace

const char* StateName(uint32_t code) {
    struct Entry {
        uint32_t code;
        const char* name;
    };
    static const Entry kStates[] = {
        {0, "IDLE"},
        {1, "TEST"},
        {2, "REBOOT"},
        {3, "DFU"},
        {4, "NFU"},
        {6, "UFU"},
        {32, "MTD"},
        {33, "PKG"},
        {34, "CONFIG"},
        {35, "DNLOAD_FILE"},
        {36, "UPLOAD_FILE"},
        {37, "GET_DATA"},
        {38, "SET_DATA"},
        {39, "GET_SN"},
        {40, "SET_SN"},
        {41, "CMD"},
        {42, "GET_HW_INFO"},
        {43, "GET_SOF_INFO"},
        {44, "GET_APP_CONFIG"},
        {45, "GET_USB_CONFIG"},
        {46, "GET_UVC_CONFIG"},
        {47, "GET_UAC_CONFIG"},
        {128, "UPGRADE_START"},
        {129, "UPGRADE_SYNC"},
        {130, "UPGRADE_BUSY"},
        {131, "UPGRADE_DONE"},
        {132, "UPGRADE_ERROR"},
        {133, "UPGRADE_WAIT_RST"},
        {255, "STATE_ERROR"},
    };
    for (const auto& e : kStates)
        if (e.code == code) return e.name;
    return "unknown";
}

const char* DataStateName(uint32_t state) {
    static const char* const kNames[] = {"DATA_STATE_START", "DATA_STATE_SYNC", "DATA_STATE_BUSY",
                                         "DATA_STATE_DONE", "DATA_STATE_ERROR"};
    return byIndex(kNames, state);
}

const char* ErrorStatusName(uint32_t code) {
    static const char* const kNames[] = {
        "ERROR_STATU0",         "ERROR_STATUS_TARGET",   "ERROR_STATUS_FILE",       "ERROR_STATUS_WRITE",
        "ERROR_STATUS_ERASE",   "STATUS_CHECK_ERASED",   "ERROR_STATUS_PROG",       "ERROR_STATUS_VERIFY",
        "ERROR_STATUS_ADDRESS", "ERROR_STATUS_NOTDONE",  "ERROR_STATUS_FIRMWARE",   "ERROR_STATUS_VENDOR",
        "ERROR_STATUS_USBR",    "ERROR_STATUS_POR",      "ERROR_STATUS_UNKNOWN",    "ERROR_STATUS_STALLEDPKT",
        "ERROR_STATUS_STATE",   "ERROR_STATUS_MEMORY",   "ERROR_STATUS_FOPEN",      "ERROR_STATUS_CHECK_DATA",
        "ERROR_STATUS_SIZE",
    };
    return byIndex(kNames, code);
}

const char* UsbSpeedName(uint32_t code) {
    static const char* const kNames[] = {"unknown-speed",  "low-speed",     "full-speed",
                                         "high-speed",     "wireless-speed", "super-speed"};
    return byIndex(kNames, code);
}

}  // namespace quarvel
