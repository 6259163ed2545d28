// The code tables of the maintenance unit: command and state codes, data
// packet states, error status codes and USB speeds, with their names.
#pragma once

#include <cstdint>

namespace quarvel {

// Command and state codes (byte 0 of the state register).
enum : uint8_t {
    IDLE = 0,
    TEST = 1,
    REBOOT = 2,
    DFU = 3,
    NFU = 4,
    UFU = 6,
    MTD = 32,
    PKG = 33,
    CONFIG = 34,
    DNLOAD_FILE = 35,
    UPLOAD_FILE = 36,
    GET_DATA = 37,
    SET_DATA = 38,
    GET_SN = 39,
    SET_SN = 40,
    CMD = 41,
    GET_HW_INFO = 42,
    GET_SOF_INFO = 43,
    GET_APP_CONFIG = 44,
    GET_USB_CONFIG = 45,
    GET_UVC_CONFIG = 46,
    GET_UAC_CONFIG = 47,
    UPGRADE_START = 128,
    UPGRADE_SYNC = 129,
    UPGRADE_BUSY = 130,
    UPGRADE_DONE = 131,
    UPGRADE_ERROR = 132,
    UPGRADE_WAIT_RST = 133,
    STATE_ERROR = 255,
};

// Data packet states (byte 0 of a packet).
enum : uint8_t {
    DATA_STATE_START = 0,
    DATA_STATE_SYNC = 1,
    DATA_STATE_BUSY = 2,
    DATA_STATE_DONE = 3,
    DATA_STATE_ERROR = 4,
};

const char* StateName(uint32_t code);
const char* DataStateName(uint32_t state);
const char* ErrorStatusName(uint32_t code);
const char* UsbSpeedName(uint32_t code);

}  // namespace quarvel
