// The camera's maintenance unit (unit 23): registers, attribute records, file
// reception, flashing and the device log, as the camera runs them.
//
// Registers (control selectors of unit 23; GET_CUR reads, SET_CUR writes;
// GET_LEN and GET_INFO answer for each; a GET shorter than the register, a
// SET of another length or a request the register does not take stalls):
//   1  3 bytes   read        upgrade protocol version: minor, major, 0
//   2  5 bytes   read        device state: state code, error status, flashing
//   3  6 bytes   write       command record (byte 0 = 4 packs the log archive)
//   4  1 byte    read/write  error status
//   5  5 bytes   read/write  state register: byte 0 the state code
//   6  package size (GET_LEN; 3085 by default)  read/write  one data packet
//   7  14 bytes  read        flash progress record
//
// A data packet is a 13-byte header (state, then offset, total and length of
// the chunk, little-endian 32-bit) and the chunk. Writing the state register
// starts a command from scratch and clears the error status; what the command
// then exchanges on register 6:
//   * a record fetch (GET_SN, GET_HW_INFO .. GET_UAC_CONFIG): the camera sends
//     a SYNC packet whose chunk is the record descriptor (size, CRC-32), then
//     the record in SYNC chunks, then DONE packets;
//   * a record write (SET_SN, SET_DATA, CMD): the host sends a START packet
//     with the descriptor {8, CRC-32} and then the record in SYNC chunks; a
//     record whose CRC-32 differs is refused (ERROR_STATUS_CHECK_DATA);
//   * a file (MTD, PKG, CONFIG, DNLOAD_FILE): the 165-byte file header in
//     START chunks, then the file in SYNC chunks; the camera checks the
//     header (name, kind, model, size) when it is complete and the MD5 when
//     the last byte arrived, and reports a fault in the error status. An
//     accepted image is flashed, followed through register 7, and a reset
//     ends it: the camera leaves the bus and returns running the version the
//     image's name carries ("_V<a>.<b>.<c>", else the patch number goes up);
//   * UPLOAD_FILE: the host sends a file header naming the file, the camera
//     answers with its own header (START chunks) and the file (SYNC chunks),
//     then DONE packets. It has "zrn_log.tar.gz" (a gzip'd tar of its logs)
//     and every file it took with DNLOAD_FILE.
// Chunks must come in order (offset = bytes so far) and fit the payload and
// the total; anything else fails the transfer with an error status, and the
// transfer then takes nothing more until the state register is written.
// Packet reads with nothing to send answer DATA_STATE_ERROR.
//
// The running software and SoC versions are read from the camera's device
// information text ("V9.1.7 SOC:V2.0.1") when the unit is installed; after a
// flashed image's reset both that text and the records carry the new one.
//
// Everything runs under the camera's mutex and nothing waits inside a
// request: flashing advances one step with every progress read, and the
// reset that ends it happens after the request that reported WAIT_RST.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_sim/maintenance_records.h"
#include "camera_sim/virtual_camera.h"

namespace quarvel::sim {

// How the flashing of an accepted image ends.
enum class FlashOutcome {
    WaitReset,    // START, SYNC steps, one BUSY, then UPGRADE_WAIT_RST and a reset
    Done,         // ends in UPGRADE_DONE and stays there
    Error,        // UPGRADE_ERROR half-way through the writing, and stays there
    BusyForever,  // UPGRADE_BUSY after the writing, for ever
};

// A file the camera took in, whole (accepted or not).
struct ReceivedFile {
    uint8_t command = 0;
    std::string name;
    uint32_t size = 0;
    std::array<uint8_t, 16> md5{};  // as the header announced it
    bool digestOk = false;
};

class MaintenanceUnit : public UnitHandler, public std::enable_shared_from_this<MaintenanceUnit> {
public:
    static constexpr uint8_t kUnit = 23;
    static constexpr uint8_t kRegUpgradeVersion = 1, kRegDeviceState = 2, kRegCommand = 3, kRegErrorStatus = 4,
                             kRegState = 5, kRegPacket = 6, kRegProgress = 7;
    static constexpr uint16_t kDefaultPackageSize = 3085;  // 13-byte header + 3072 bytes of chunk
    static constexpr size_t kPacketHeaderSize = 13;
    static constexpr size_t kFileHeaderSize = 165;
    static constexpr size_t kFileNameField = 128;
    static constexpr size_t kProgressRecordSize = 14;
    static constexpr uint8_t kVersionMajor = 1, kVersionMinor = 2;
    static constexpr uint32_t kFlashSize = 32u << 20;
    static constexpr uint32_t kFlashSector = 4096;  // the unit of the flash progress
    static constexpr uint8_t kLogCommand = 4;
    static constexpr const char* kLogArchiveName = "zrn_log.tar.gz";
    static constexpr uint32_t kForever = UINT32_MAX;

    // State codes (state register and progress record).
    enum : uint8_t {
        IDLE = 0, TEST = 1, REBOOT = 2, DFU = 3, NFU = 4, UFU = 6,
        MTD = 32, PKG = 33, CONFIG = 34, DNLOAD_FILE = 35, UPLOAD_FILE = 36, GET_DATA = 37, SET_DATA = 38,
        GET_SN = 39, SET_SN = 40, CMD = 41, GET_HW_INFO = 42, GET_SOF_INFO = 43, GET_APP_CONFIG = 44,
        GET_USB_CONFIG = 45, GET_UVC_CONFIG = 46, GET_UAC_CONFIG = 47,
        UPGRADE_START = 128, UPGRADE_SYNC = 129, UPGRADE_BUSY = 130, UPGRADE_DONE = 131, UPGRADE_ERROR = 132,
        UPGRADE_WAIT_RST = 133, STATE_ERROR = 255,
    };
    // Data packet states (byte 0 of a packet).
    enum : uint8_t { DATA_STATE_START = 0, DATA_STATE_SYNC = 1, DATA_STATE_BUSY = 2, DATA_STATE_DONE = 3,
                     DATA_STATE_ERROR = 4 };
    // The error statuses this camera raises.
    enum : uint8_t {
        ERROR_STATUS_FILE = 2,         // file header unreadable, or a file of the wrong kind
        ERROR_STATUS_WRITE = 3,        // a file could not be stored
        ERROR_STATUS_ADDRESS = 8,      // a chunk not where the transfer stands
        ERROR_STATUS_FIRMWARE = 10,    // an image or package not made for this model
        ERROR_STATUS_STATE = 16,       // a packet the current command does not take
        ERROR_STATUS_MEMORY = 17,      // no memory for the transfer's bookkeeping
        ERROR_STATUS_FOPEN = 18,       // a file asked for that the camera does not have
        ERROR_STATUS_CHECK_DATA = 19,  // CRC-32 or MD5 mismatch, or a record it cannot use
        ERROR_STATUS_SIZE = 20,        // a chunk or a size out of bounds
    };

    explicit MaintenanceUnit(VirtualCamera& cam);

    int32_t handle(VirtualCamera& cam, usb::ControlRequest& req) override;
    void onReset(VirtualCamera& cam) override;

    // Timing. Defaults: 2 s off the bus on a reset, 100 ms asked between
    // progress polls (0 is allowed: poll again at once), 10 writing steps.
    void setResetDelay(std::chrono::milliseconds d);
    void setPollInterval(std::chrono::milliseconds d);
    void setFlashSteps(uint32_t steps);

    // Misbehaviour. A transfer failure at request N is the camera's own
    // failRequestAt / fault hook.
    // GET_LEN of register 6 answers this, and packets have this size (3086
    // makes a payload of 3073). At least 13.
    void setPackageSize(uint16_t size);
    // Record descriptors carry a wrong CRC-32: for one fetch command, or 0
    // for every record.
    void setWrongCrc(bool on, uint8_t command = 0);
    // After the K-th packet the host writes from now on (1-based), the error
    // status becomes `status` and the transfer fails. Fires once; K 0: off.
    void setErrorAfterPacket(uint32_t k, uint8_t status);
    // Writing `code` to the state register leaves STATE_ERROR there and the
    // error status at `errorStatus` (0: none).
    void refuseState(uint8_t code, uint8_t errorStatus = 0);
    void acceptAllStates();
    // The first `reads` packet reads of each record's data, file header and
    // file the camera sends answer DATA_STATE_BUSY (kForever: every one).
    void setBusyReads(uint32_t reads);
    // The record of a fetch command is sent with this size (padded with
    // zeros or cut, its CRC-32 right); 0 restores the record's own size.
    void setRecordSize(uint8_t command, uint32_t size);
    // The first chunk of each record, file header and file the camera sends
    // announces one byte more than the payload.
    void setOversizeChunk(bool on);
    void setFlashOutcome(FlashOutcome o);
    // The camera leaves the bus (and stays away) after the K-th file packet
    // of a transfer, either way. K 0: off.
    void vanishAfterFilePackets(uint32_t k);
    // After the K-th file packet of every transfer, either way, the error
    // status becomes `status` and the transfer fails. K 0: off.
    void setErrorAfterFilePacket(uint32_t k, uint8_t status);
    // A reset (after flashing, or REBOOT) takes the camera off the bus for
    // good.
    void setNoReturn(bool on);
    // Bytes 202 and 203 of the USB configuration record (both set by default).
    void setConfigFlags(bool uvc, bool uac);

    // What the camera is and did.
    uint8_t state() const;
    uint8_t errorStatus() const;
    FirmwareVersion softwareVersion() const;
    std::vector<ReceivedFile> receivedFiles() const;
    uint32_t logCommands() const;

private:
    enum class Phase {
        None,
        SendRecord,        // the camera sends `data` as a record
        TakeDescriptor,    // waiting for the START packet of a record write
        TakeRecord,        // the record's SYNC packets
        TakeFileHeader,    // the 165-byte header of a file the host sends
        TakeFile,          // the file's SYNC packets
        TakeUploadRequest, // the header naming the file the host wants
        SendFileHeader,    // the camera sends its header ...
        SendFile,          // ... and the file
        Failed,            // an error status is set; packets are ignored
    };
    struct Md5Deleter {
        void operator()(void* ctx) const;
    };
    struct Transfer {
        Phase phase = Phase::None;
        uint8_t command = 0;
        std::vector<uint8_t> header;  // file header, either way
        std::vector<uint8_t> data;    // record or file: received, or to send
        uint32_t total = 0;           // size of the current phase's data
        uint32_t pos = 0;             // bytes of it moved
        uint32_t crc = 0;             // CRC-32 of a record: announced by the host, or sent
        bool descriptorSent = false;
        bool firstChunk = true;
        uint32_t busyLeft = 0;
        uint32_t filePackets = 0;
        ReceivedFile file;
        std::unique_ptr<void, Md5Deleter> md5;
    };
    struct Flash {
        bool active = false;
        uint32_t step = 0;
        uint32_t total = 0;  // sectors
        bool verified = false;
        bool resetIssued = false;
    };

    template <class F>
    auto locked(F f) const {
        std::lock_guard<std::recursive_mutex> lock(cam_.mutex());
        return f();
    }

    size_t registerLength(uint8_t selector) const;
    uint32_t payload() const { return static_cast<uint32_t>(packageSize_ - kPacketHeaderSize); }
    DeviceIdentity identity() const;

    void readRegister(VirtualCamera& cam, uint8_t selector, uint8_t* data);
    void writeRegister(VirtualCamera& cam, uint8_t selector, const uint8_t* data);
    void enterState(VirtualCamera& cam, uint8_t code);
    void takePacket(VirtualCamera& cam, const uint8_t* packet);
    bool chunkFits(uint8_t state, const uint8_t* packet, uint8_t wantState, uint32_t total);
    void takeRecordChunk(const uint8_t* packet);
    void takeHeaderChunk(const uint8_t* packet);
    void takeFileChunk(VirtualCamera& cam, const uint8_t* packet);
    void finishFileHeader();
    void finishFile();
    void finishUploadRequest();
    void sendPacket(VirtualCamera& cam, uint8_t* packet);
    void sendChunk(uint8_t* packet, const uint8_t* bytes, uint8_t state);
    void beginPhase(Phase p, uint32_t total);
    void readProgress(VirtualCamera& cam, uint8_t* record);
    void countFilePacket(VirtualCamera& cam);
    void fail(uint8_t status);
    void note(std::string line);
    std::vector<uint8_t> logArchive() const;
    void applyRecord();
    void scheduleReset(VirtualCamera& cam);

    VirtualCamera& cam_;

    std::chrono::milliseconds resetDelay_{2000};
    uint32_t pollIntervalMs_ = 100;
    uint32_t flashSteps_ = 10;

    uint16_t packageSize_ = kDefaultPackageSize;
    bool wrongCrc_ = false;
    uint8_t wrongCrcCommand_ = 0;
    uint32_t errorAfterPacket_ = 0;
    uint8_t errorAfterPacketStatus_ = 0;
    uint32_t packetsWritten_ = 0;
    std::map<uint8_t, uint8_t> refused_;
    uint32_t busyReads_ = 0;
    std::map<uint8_t, uint32_t> recordSize_;
    bool oversizeChunk_ = false;
    FlashOutcome flashOutcome_ = FlashOutcome::WaitReset;
    uint32_t vanishAfter_ = 0;
    uint32_t errorAfterFilePacket_ = 0;
    uint8_t errorAfterFilePacketStatus_ = 0;
    bool noReturn_ = false;
    bool uvcFlag_ = true, uacFlag_ = true;

    uint8_t state_ = IDLE;
    uint8_t error_ = 0;
    FirmwareVersion software_;
    FirmwareVersion soc_;
    std::optional<FirmwareVersion> pendingSoftware_;  // what a completely written image carries
    std::vector<ReceivedFile> received_;
    std::map<std::string, std::vector<uint8_t>> files_;  // taken with DNLOAD_FILE
    std::vector<std::string> log_;                       // the camera's system log
    uint32_t logCommands_ = 0;
    Transfer transfer_;
    Flash flash_;
};

// Gives the camera its maintenance unit.
void installMaintenanceUnit(VirtualCamera& cam);
// The camera's maintenance unit; null when it has none. Lives as long as the
// camera keeps it.
MaintenanceUnit* maintenanceUnitOf(VirtualCamera& cam);

}  // namespace quarvel::sim
