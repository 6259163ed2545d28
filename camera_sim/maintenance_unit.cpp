/*
 * Plays the camera's side of the maintenance protocol. handle() checks a control request and
 * passes it to a register read or write; a write to the state register drops the transfer at hand
 * and starts the one its code asks for. Packet reads and writes then move `transfer_` from phase
 * to phase until it completes or fails. A complete MTD image starts `flash_`, which advances with
 * each progress read and may end in a reset, where onReset() puts the new version in force. The
 * setters plant faults that these steps consult on their way.
 */
#include "camera_sim/maintenance_unit.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "usb/little_endian.h"

namespace quarvel::sim {

namespace {

uint32_t crc32Of(const std::vector<uint8_t>& b) {
    // The inner call with Z_NULL yields zlib's starting value for a CRC-32.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

std::array<uint8_t, 16> md5Of(const std::vector<uint8_t>& b) {
    std::array<uint8_t, 16> d{};
    unsigned int n = 0;
    EVP_Digest(b.data(), b.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}

bool endsWith(std::string_view s, std::string_view tail) {
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // tail.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The name of a file header: the text before the first NUL of its 128-byte
// field; nullopt when the field has none or the name is empty.
std::optional<std::string> headerName(const std::vector<uint8_t>& h) {
    const auto* begin = h.data();
    // The header must hold the whole name field by now; both callers wait for the complete header.
    // As the NUL lies inside the field, a name is always shorter than the field.
    const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, MaintenanceUnit::kFileNameField));
    if (!end || end == begin) return std::nullopt;
    return std::string(begin, end);
}

// "V9.1.7 SOC:V2.0.1": the software and SoC versions of the device
// information text.
FirmwareVersion versionAfter(std::string_view text, std::string_view mark, FirmwareVersion fallback) {
    // Only the first place of the mark is tried. In "V9.1.7 SOC:V2.0.1" the mark "V" gives 9.1.7
    // and "SOC:V" gives 2.0.1; a missing mark or an unreadable number gives the fallback.
    auto at = text.find(mark);
    if (at == std::string_view::npos) return fallback;
    return parseVersion(text.substr(at + mark.size())).value_or(fallback);
}

std::string infoText(const FirmwareVersion& software, const FirmwareVersion& soc) {
    // The same form the constructor parses, so a text written by onReset() can be read back.
    return "V" + software.text() + " SOC:V" + soc.text();
}

constexpr uint32_t kChipId = 0x3559a100;
constexpr const char* kBuild = "20261201";

}  // namespace

// Frees the digest context that finishFileHeader() makes, also when a new state or a reset drops a
// file halfway.
void MaintenanceUnit::Md5Deleter::operator()(void* ctx) const { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx)); }

MaintenanceUnit::MaintenanceUnit(VirtualCamera& cam) : cam_(cam) {
    auto text = cam.facts().deviceInfoText;
    software_ = versionAfter(text, "V", {1, 0, 0});
    soc_ = versionAfter(text, "SOC:V", {1, 0, 0});
    note("boot: " + cam.facts().model + " firmware V" + software_.text() + ", SoC V" + soc_.text());
}

// --- settings ----------------------------------------------------------------

void MaintenanceUnit::setResetDelay(std::chrono::milliseconds d) { locked([&] { resetDelay_ = d; }); }
void MaintenanceUnit::setPollInterval(std::chrono::milliseconds d) {
    locked([&] { pollIntervalMs_ = static_cast<uint32_t>(std::max<int64_t>(0, d.count())); });
}
// At least one step, because readProgress() divides by this number.
void MaintenanceUnit::setFlashSteps(uint32_t steps) { locked([&] { flashSteps_ = std::max<uint32_t>(1, steps); }); }
void MaintenanceUnit::setPackageSize(uint16_t size) {
    // Never below the packet header, whose fields are read and written whatever room is left for a
    // payload.
    locked([&] { packageSize_ = std::max<uint16_t>(size, kPacketHeaderSize); });
}
// Command 0 spoils the CRC of every record, any other value that of this command's record alone.
void MaintenanceUnit::setWrongCrc(bool on, uint8_t command) {
    locked([&] {
        wrongCrc_ = on;
        wrongCrcCommand_ = command;
    });
}
// Counts every packet the host writes, headers and descriptors included, and starts counting
// afresh here. The fault strikes once and then disarms itself; k = 0 means none.
void MaintenanceUnit::setErrorAfterPacket(uint32_t k, uint8_t status) {
    locked([&] {
        errorAfterPacket_ = k;
        errorAfterPacketStatus_ = status;
        packetsWritten_ = 0;
    });
}
void MaintenanceUnit::refuseState(uint8_t code, uint8_t errorStatus) {
    locked([&] { refused_[code] = errorStatus; });
}
void MaintenanceUnit::acceptAllStates() { locked([&] { refused_.clear(); }); }
// Copied into the transfer when a phase begins, so a change does not reach a phase already under
// way.
void MaintenanceUnit::setBusyReads(uint32_t reads) { locked([&] { busyReads_ = reads; }); }
void MaintenanceUnit::setRecordSize(uint8_t command, uint32_t size) {
    locked([&] {
        // Size 0 takes the override away and the record has its natural size again.
        if (size) recordSize_[command] = size;
        else recordSize_.erase(command);
    });
}
void MaintenanceUnit::setOversizeChunk(bool on) { locked([&] { oversizeChunk_ = on; }); }
void MaintenanceUnit::setFlashOutcome(FlashOutcome o) { locked([&] { flashOutcome_ = o; }); }
void MaintenanceUnit::vanishAfterFilePackets(uint32_t k) { locked([&] { vanishAfter_ = k; }); }
// Counts file content only, in both directions and anew for each transfer, so unlike
// setErrorAfterPacket() it strikes again in the next file.
void MaintenanceUnit::setErrorAfterFilePacket(uint32_t k, uint8_t status) {
    locked([&] {
        errorAfterFilePacket_ = k;
        errorAfterFilePacketStatus_ = status;
    });
}
void MaintenanceUnit::setNoReturn(bool on) { locked([&] { noReturn_ = on; }); }
void MaintenanceUnit::setConfigFlags(bool uvc, bool uac) {
    locked([&] {
        uvcFlag_ = uvc;
        uacFlag_ = uac;
    });
}

uint8_t MaintenanceUnit::state() const { return locked([&] { return state_; }); }
uint8_t MaintenanceUnit::errorStatus() const { return locked([&] { return error_; }); }
FirmwareVersion MaintenanceUnit::softwareVersion() const { return locked([&] { return software_; }); }
std::vector<ReceivedFile> MaintenanceUnit::receivedFiles() const { return locked([&] { return received_; }); }
uint32_t MaintenanceUnit::logCommands() const { return locked([&] { return logCommands_; }); }

// Put together afresh for each record, so a new serial number, version or flag shows in the next
// one fetched.
DeviceIdentity MaintenanceUnit::identity() const {
    DeviceIdentity id;
    id.facts = cam_.facts();
    id.software = software_;
    id.soc = soc_;
    id.build = kBuild;
    id.chipId = kChipId;
    id.flashSize = kFlashSize;
    id.hasUvcConfig = uvcFlag_;
    id.hasUacConfig = uacFlag_;
    return id;
}

void MaintenanceUnit::note(std::string line) { log_.push_back(std::move(line)); }

// --- requests ----------------------------------------------------------------

size_t MaintenanceUnit::registerLength(uint8_t selector) const {
    // The length of each register in bytes; 0 marks an unknown selector, which handle() answers
    // with a stall. The packet register follows the package size set at the time.
    switch (selector) {
        case kRegUpgradeVersion: return 3;
        case kRegDeviceState: return 5;
        case kRegCommand: return 6;
        case kRegErrorStatus: return 1;
        case kRegState: return 5;
        case kRegPacket: return packageSize_;
        case kRegProgress: return kProgressRecordSize;
        default: return 0;
    }
}

int32_t MaintenanceUnit::handle(VirtualCamera& cam, usb::ControlRequest& req) {
    // The selector is the high byte of wValue; the low byte must be 0.
    const uint8_t sel = static_cast<uint8_t>(req.wValue >> 8);
    const size_t len = registerLength(sel);
    if ((req.wValue & 0xFF) != 0 || len == 0) return usb::kIOUSBPipeStalled;
    const bool readable = sel != kRegCommand;
    const bool writable = sel == kRegCommand || sel == kRegErrorStatus || sel == kRegState || sel == kRegPacket;
    auto* data = static_cast<uint8_t*>(req.pData);

    if (req.bmRequestType == usb::kRequestTypeGet) {
        // The capability bits of the GET_INFO answer: bit 0 for readable, bit 1 for writable. The
        // packet register gives 0x03, the write-only command register 0x02.
        const auto info = static_cast<uint8_t>((readable ? 0x01 : 0) | (writable ? 0x02 : 0));
        if (auto rc = answerLengthOrInfo(req, len, info)) return *rc;
        // A read may offer a larger buffer than the register needs, whereas a write below must
        // match its length exactly.
        if (req.bRequest != usb::UVC_GET_CUR || !readable || req.wLength < len) return usb::kIOUSBPipeStalled;
        // The readers below set only some of the bytes and rely on the others being zero.
        std::memset(data, 0, len);
        readRegister(cam, sel, data);
        req.wLenDone = static_cast<uint32_t>(len);
        return 0;
    }
    if (req.bmRequestType == usb::kRequestTypeSet && req.bRequest == usb::UVC_SET_CUR) {
        if (!writable || req.wLength != len) return usb::kIOUSBPipeStalled;
        writeRegister(cam, sel, data);
        req.wLenDone = static_cast<uint32_t>(len);
        return 0;
    }
    return usb::kIOUSBPipeStalled;
}

// Reads of the packet and progress registers are not neutral: each one can move the transfer or
// the flashing forward. The other registers only report.
void MaintenanceUnit::readRegister(VirtualCamera& cam, uint8_t selector, uint8_t* data) {
    switch (selector) {
        case kRegUpgradeVersion:
            data[0] = kVersionMinor;
            data[1] = kVersionMajor;
            break;
        case kRegDeviceState:
            data[0] = state_;
            data[1] = error_;
            data[2] = flash_.active ? 1 : 0;
            break;
        case kRegErrorStatus:
            data[0] = error_;
            break;
        case kRegState:
            data[0] = state_;
            break;
        case kRegPacket:
            sendPacket(cam, data);
            break;
        case kRegProgress:
            readProgress(cam, data);
            break;
        default:
            break;
    }
}

void MaintenanceUnit::writeRegister(VirtualCamera& cam, uint8_t selector, const uint8_t* data) {
    switch (selector) {
        case kRegCommand:
            // The command only counts and leaves a log line; the archive itself is built when the
            // host asks for it by name in finishUploadRequest().
            if (data[0] == kLogCommand) {
                ++logCommands_;
                note("log: archive packed on request");
            }
            break;
        case kRegErrorStatus:
            // Changes the status alone. A failed transfer stays in Phase::Failed until a new state
            // is written, even if the host writes 0 here.
            error_ = data[0];
            break;
        case kRegState:
            enterState(cam, data[0]);
            break;
        case kRegPacket:
            takePacket(cam, data);
            break;
        default:
            break;
    }
}

// Every state write, also of the same code, abandons the running transfer and clears the error.
// `flash_` is left alone, so going to another state does not stop an image being flashed.
void MaintenanceUnit::enterState(VirtualCamera& cam, uint8_t code) {
    transfer_ = {};
    error_ = 0;
    if (auto r = refused_.find(code); r != refused_.end()) {
        state_ = STATE_ERROR;
        error_ = r->second;
        // With the phase failed, packets written later are ignored and packet reads answer
        // DATA_STATE_ERROR, so the refusal's own status stays readable.
        transfer_.phase = Phase::Failed;
        return;
    }
    state_ = code;
    transfer_.command = code;
    switch (code) {
        case REBOOT:
            note("reboot on request");
            scheduleReset(cam);
            break;
        case MTD: case PKG: case CONFIG: case DNLOAD_FILE:
            beginPhase(Phase::TakeFileHeader, kFileHeaderSize);
            break;
        case UPLOAD_FILE:
            beginPhase(Phase::TakeUploadRequest, kFileHeaderSize);
            break;
        case SET_SN: case SET_DATA: case CMD:
            transfer_.phase = Phase::TakeDescriptor;
            break;
        default:
            if (auto rec = attributeRecord(code, identity())) {
                // Resized before the CRC is taken, so that a record of odd size still carries a
                // matching CRC and shows a size error alone.
                if (auto s = recordSize_.find(code); s != recordSize_.end()) rec->resize(s->second, 0);
                transfer_.data = std::move(*rec);
                transfer_.crc = crc32Of(transfer_.data);
                // Flipping all bits gives a value that can never equal the right CRC.
                if (wrongCrc_ && (wrongCrcCommand_ == 0 || wrongCrcCommand_ == code)) transfer_.crc ^= 0xFFFFFFFFu;
                // Set without beginPhase(): sendPacket() first sends a descriptor for a record and
                // loads the busy count after it.
                transfer_.phase = Phase::SendRecord;
                transfer_.total = static_cast<uint32_t>(transfer_.data.size());
            }
            break;
    }
}

// Starts a phase at position 0 but keeps the command, header, data and file packet count gathered
// so far, which later phases need.
void MaintenanceUnit::beginPhase(Phase p, uint32_t total) {
    transfer_.phase = p;
    transfer_.total = total;
    transfer_.pos = 0;
    transfer_.firstChunk = true;
    transfer_.busyLeft = busyReads_;
}

// Leaves `state_` as it is, unlike a refusal in enterState(), which also changes it to
// STATE_ERROR.
void MaintenanceUnit::fail(uint8_t status) {
    error_ = status;
    transfer_.phase = Phase::Failed;
}

// --- packets the host writes -------------------------------------------------

void MaintenanceUnit::takePacket(VirtualCamera& cam, const uint8_t* packet) {
    switch (transfer_.phase) {
        case Phase::TakeDescriptor:
            // The descriptor of a record write: {8, CRC-32 of the record}.
            if (packet[0] != DATA_STATE_START) fail(ERROR_STATUS_STATE);
            else if (readLe32(packet + 1) != 0 || readLe32(packet + 5) != 8 || readLe32(packet + 9) != 8 || payload() < 8)
                fail(ERROR_STATUS_SIZE);
            else {
                // The payload starts at offset 13, so its second 32-bit word, the CRC, is at 17.
                // takeRecordChunk() compares it once the record is complete.
                transfer_.crc = readLe32(packet + 17);
                transfer_.phase = Phase::TakeRecord;
                transfer_.pos = transfer_.total = 0;
            }
            break;
        case Phase::TakeRecord: takeRecordChunk(packet); break;
        case Phase::TakeFileHeader:
        case Phase::TakeUploadRequest: takeHeaderChunk(packet); break;
        case Phase::TakeFile: takeFileChunk(cam, packet); break;
        // Ignored without a new status, so that the host finds the first error rather than a later
        // one.
        case Phase::Failed: break;
        default: fail(ERROR_STATUS_STATE); break;
    }
    // Runs after the packet has had its full effect: with k = 2 a file's header and first chunk
    // are taken, and the error follows. If that chunk completes the file, it is already in
    // receivedFiles().
    if (errorAfterPacket_ && ++packetsWritten_ == errorAfterPacket_) {
        errorAfterPacket_ = 0;
        fail(errorAfterPacketStatus_);
    }
}

// A chunk in the packet's state, of at most the payload, at the place the
// transfer stands and within `total`; otherwise the transfer fails.
bool MaintenanceUnit::chunkFits(uint8_t state, const uint8_t* packet, uint8_t wantState, uint32_t total) {
    // Testing offset > total before total - offset keeps the subtraction from wrapping, and offset
    // + length is never formed. With total 100 and offset 90, a length of 20 exceeds the 10 left
    // and fails by size. A repeated or skipped chunk fails by address, as its offset is not the
    // transfer's position.
    const uint32_t offset = readLe32(packet + 1), length = readLe32(packet + 9);
    if (state != wantState) fail(ERROR_STATUS_STATE);
    else if (readLe32(packet + 5) != total || length > payload() || offset > total || length > total - offset)
        fail(ERROR_STATUS_SIZE);
    else if (offset != transfer_.pos) fail(ERROR_STATUS_ADDRESS);
    else return true;
    return false;
}

void MaintenanceUnit::takeRecordChunk(const uint8_t* packet) {
    const uint32_t total = readLe32(packet + 5);
    // Later chunks must repeat this size, or chunkFits() fails them.
    if (transfer_.pos == 0) transfer_.total = total;  // the first chunk tells the record's size
    if (!chunkFits(packet[0], packet, DATA_STATE_SYNC, transfer_.total)) return;
    const uint32_t length = readLe32(packet + 9);
    transfer_.data.insert(transfer_.data.end(), packet + kPacketHeaderSize, packet + kPacketHeaderSize + length);
    transfer_.pos += length;
    if (transfer_.pos < transfer_.total) return;
    if (crc32Of(transfer_.data) != transfer_.crc) return fail(ERROR_STATUS_CHECK_DATA);
    applyRecord();
}

void MaintenanceUnit::applyRecord() {
    transfer_.phase = Phase::None;
    if (transfer_.command != SET_SN) return;  // SET_DATA and CMD records carry nothing this camera uses
    const auto& d = transfer_.data;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(d.data(), 0, d.size()));
    // A serial record has its exact size and a non-empty text ended by a NUL; anything else leaves
    // the old serial in force.
    if (d.size() != kSerialRecordSize || !nul || nul == d.data()) return fail(ERROR_STATUS_CHECK_DATA);
    CameraFacts f = cam_.facts();
    f.serial.assign(d.data(), nul);
    cam_.setFacts(f);
    note("serial number set: " + f.serial);
}

void MaintenanceUnit::takeHeaderChunk(const uint8_t* packet) {
    if (!chunkFits(packet[0], packet, DATA_STATE_START, kFileHeaderSize)) return;
    const uint32_t length = readLe32(packet + 9);
    transfer_.header.insert(transfer_.header.end(), packet + kPacketHeaderSize, packet + kPacketHeaderSize + length);
    transfer_.pos += length;
    // A header larger than the payload comes in several chunks: with a payload of 100, the 165
    // bytes arrive as 100 and 65. Each of them must carry DATA_STATE_START.
    if (transfer_.pos < kFileHeaderSize) return;
    if (transfer_.phase == Phase::TakeUploadRequest) finishUploadRequest();
    else finishFileHeader();
}

// Reads the name at 0, the size at 128 and the MD5 at 132, and refuses a file before any content
// is sent. Images and packages must name this camera's model; a config file needs only its ending,
// and a plain download only a name.
void MaintenanceUnit::finishFileHeader() {
    const auto& h = transfer_.header;
    auto name = headerName(h);
    if (!name) return fail(ERROR_STATUS_FILE);
    ReceivedFile& f = transfer_.file;
    f.command = transfer_.command;
    f.name = *name;
    f.size = readLe32(h.data() + 128);
    std::memcpy(f.md5.data(), h.data() + 132, 16);

    // Nothing larger than the flash fits anywhere in the camera.
    if (f.size > kFlashSize) return fail(ERROR_STATUS_SIZE);
    const std::string model = cam_.facts().model;
    const bool forModel = name->find(model) != std::string::npos;
    switch (f.command) {
        case MTD:
            if (!endsWith(*name, ".img") || !forModel) return fail(ERROR_STATUS_FIRMWARE);
            if (f.size == 0) return fail(ERROR_STATUS_SIZE);
            break;
        case PKG:
            if (!endsWith(*name, ".pkg") || !forModel) return fail(ERROR_STATUS_FIRMWARE);
            break;
        case CONFIG:
            if (!endsWith(*name, ".gz")) return fail(ERROR_STATUS_FILE);
            break;
        default:
            break;
    }
    beginPhase(Phase::TakeFile, f.size);
    transfer_.md5.reset(EVP_MD_CTX_new());
    auto* ctx = static_cast<EVP_MD_CTX*>(transfer_.md5.get());
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) return fail(ERROR_STATUS_MEMORY);
    // Only downloaded files are kept in memory; for the other commands the content goes through
    // the digest and is dropped. The flash size check above bounds this reservation.
    if (f.command == DNLOAD_FILE) transfer_.data.reserve(f.size);
    if (f.size == 0) finishFile();  // an empty file is the header alone
}

void MaintenanceUnit::takeFileChunk(VirtualCamera& cam, const uint8_t* packet) {
    if (!chunkFits(packet[0], packet, DATA_STATE_SYNC, transfer_.total)) return;
    const uint32_t length = readLe32(packet + 9);
    const uint8_t* chunk = packet + kPacketHeaderSize;
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(transfer_.md5.get()), chunk, length);
    if (transfer_.command == DNLOAD_FILE) transfer_.data.insert(transfer_.data.end(), chunk, chunk + length);
    transfer_.pos += length;
    countFilePacket(cam);
    // countFilePacket() may just have failed the transfer. The phase test then keeps the file from
    // being finished, even if this was its last chunk.
    if (transfer_.phase == Phase::TakeFile && transfer_.pos == transfer_.total) finishFile();
}

void MaintenanceUnit::finishFile() {
    ReceivedFile& f = transfer_.file;
    std::array<uint8_t, 16> got{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(transfer_.md5.get()), got.data(), &n);
    transfer_.md5.reset();
    f.digestOk = got == f.md5;
    // Recorded before the digest is judged, so receivedFiles() lists files with a wrong MD5 too,
    // marked by digestOk.
    received_.push_back(f);
    note("file " + f.name + " (" + std::to_string(f.size) + " bytes): " + (f.digestOk ? "md5 ok" : "md5 mismatch"));
    if (!f.digestOk) return fail(ERROR_STATUS_CHECK_DATA);
    transfer_.phase = Phase::None;
    // Kept under its name for a later UPLOAD_FILE; a second file of the same name replaces the
    // first.
    if (f.command == DNLOAD_FILE) files_[f.name] = std::move(transfer_.data);
    if (f.command == MTD) {
        flash_ = {};
        flash_.active = true;
        // Rounded up to whole sectors: three sectors and one byte count as 4.
        flash_.total = (f.size + kFlashSector - 1) / kFlashSector;
        FirmwareVersion next = software_;
        ++next.patch;
        // The version in the file name wins; without one the patch number rises, 9.1.7 to 9.1.8.
        // It stays pending until onReset() finds the image written.
        pendingSoftware_ = versionInImageName(f.name).value_or(next);
    }
}

void MaintenanceUnit::finishUploadRequest() {
    auto name = headerName(transfer_.header);
    if (!name) return fail(ERROR_STATUS_FILE);
    if (*name == kLogArchiveName) {
        // Packed at this moment, so the archive holds the log lines noted up to this request.
        transfer_.data = logArchive();
    } else if (auto f = files_.find(*name); f != files_.end()) {
        transfer_.data = f->second;
    } else {
        return fail(ERROR_STATUS_FOPEN);
    }
    // The camera's answer: the name, the size and the MD5 of what it sends.
    auto& h = transfer_.header;
    // The request's header is reused for the answer, so its old bytes are cleared first. The name
    // is shorter than its field, hence a NUL remains after it.
    std::fill(h.begin(), h.end(), 0);
    std::memcpy(h.data(), name->data(), name->size());
    writeLe32(h.data() + 128, static_cast<uint32_t>(transfer_.data.size()));
    auto d = md5Of(transfer_.data);
    std::memcpy(h.data() + 132, d.data(), d.size());
    beginPhase(Phase::SendFileHeader, kFileHeaderSize);
}

void MaintenanceUnit::countFilePacket(VirtualCamera& cam) {
    const uint32_t n = ++transfer_.filePackets;
    // Compared for equality, so the error is raised once per transfer, at the K-th content packet.
    if (errorAfterFilePacket_ != 0 && n == errorAfterFilePacket_) fail(errorAfterFilePacketStatus_);
    if (vanishAfter_ != 0 && n == vanishAfter_) cam.runAfterRequest([&cam] { cam.setAttached(false); });
}

// --- packets the camera sends ------------------------------------------------

void MaintenanceUnit::sendChunk(uint8_t* packet, const uint8_t* bytes, uint8_t state) {
    // The last chunk is as short as what is left of the total.
    const uint32_t length = std::min(payload(), transfer_.total - transfer_.pos);
    packet[0] = state;
    writeLe32(packet + 1, transfer_.pos);
    writeLe32(packet + 5, transfer_.total);
    // The oversize fault changes only the length the packet claims; the bytes copied stay within
    // the payload. It shows on the first chunk of a phase alone.
    writeLe32(packet + 9, transfer_.firstChunk && oversizeChunk_ ? payload() + 1 : length);
    std::memcpy(packet + kPacketHeaderSize, bytes + transfer_.pos, length);
    transfer_.pos += length;
    transfer_.firstChunk = false;
}

// The order of the tests gives the sequence the host sees: for a record its descriptor first, then
// any busy answers, then the chunks, then DONE for every further read. Empty content goes straight
// to DONE without a busy answer.
void MaintenanceUnit::sendPacket(VirtualCamera& cam, uint8_t* packet) {
    Transfer& t = transfer_;
    const Phase p = t.phase;
    if (p != Phase::SendRecord && p != Phase::SendFileHeader && p != Phase::SendFile) {
        packet[0] = DATA_STATE_ERROR;
        return;
    }
    if (p == Phase::SendRecord && !t.descriptorSent) {
        packet[0] = DATA_STATE_SYNC;
        writeLe32(packet + 5, 8);
        writeLe32(packet + 9, 8);
        if (payload() >= 8) {
            writeLe32(packet + 13, t.total);
            writeLe32(packet + 17, t.crc);
        }
        t.descriptorSent = true;
        // Records do not pass through beginPhase(), so their busy count is loaded here.
        t.busyLeft = busyReads_;
        return;
    }
    if (t.pos == t.total) {
        packet[0] = DATA_STATE_DONE;
        writeLe32(packet + 1, t.pos);
        writeLe32(packet + 5, t.total);
        return;
    }
    if (t.busyLeft > 0) {
        // A count of 2 gives two BUSY answers and then the chunk; kForever is never counted down.
        // The position does not move meanwhile.
        if (t.busyLeft != kForever) --t.busyLeft;
        packet[0] = DATA_STATE_BUSY;
        writeLe32(packet + 1, t.pos);
        writeLe32(packet + 5, t.total);
        return;
    }
    if (p == Phase::SendFileHeader) {
        sendChunk(packet, t.header.data(), DATA_STATE_START);
        // The next read continues with the file itself. beginPhase() reloads the busy count, so
        // busy answers come before the header and again before the content.
        if (t.pos == t.total) beginPhase(Phase::SendFile, static_cast<uint32_t>(t.data.size()));
        return;
    }
    sendChunk(packet, t.data.data(), DATA_STATE_SYNC);
    // Called with the packet already filled: the K-th chunk still goes out whole, and an error set
    // here shows from the next read on.
    if (p == Phase::SendFile) countFilePacket(cam);
}

// --- flashing ----------------------------------------------------------------

void MaintenanceUnit::readProgress(VirtualCamera& cam, uint8_t* record) {
    // No clock runs here: each progress read is one step of the flashing, from START through the
    // SYNC steps to the chosen outcome. A host that stops polling stops the progress.
    Flash& f = flash_;
    if (!f.active) {
        record[1] = state_;
        return;
    }
    uint8_t state;
    uint32_t done = 0;
    const uint32_t steps = flashSteps_;
    if (f.step == 0) {
        state = UPGRADE_START;
        ++f.step;
    } else if (f.step <= steps) {
        // The step is not advanced in this branch, so every later read repeats the error. With 4
        // steps and a total of 8, the reads report 2, 4 and then an error that stays at 4.
        if (flashOutcome_ == FlashOutcome::Error && f.step > steps / 2) {
            state = UPGRADE_ERROR;  // stays there
            done = static_cast<uint32_t>(uint64_t{f.total} * (f.step - 1) / steps);
        } else {
            state = UPGRADE_SYNC;
            // Multiplied in 64 bits before dividing, since total times step could exceed 32 bits.
            done = static_cast<uint32_t>(uint64_t{f.total} * f.step / steps);
            ++f.step;
        }
    } else {
        done = f.total;
        if (flashOutcome_ == FlashOutcome::Done) {
            state = UPGRADE_DONE;
            if (!f.verified) note("upgrade: image written");
            // Set on this path too, so that a reset coming later by another way, such as REBOOT,
            // boots the new image.
            f.verified = true;
        } else if (flashOutcome_ == FlashOutcome::BusyForever || !f.verified) {
            state = UPGRADE_BUSY;  // verifying what was written
            // With a reset as the outcome, one read answers BUSY and sets the flag, and the next
            // reaches WAIT_RST. BusyForever keeps the flag false, so a reset then brings back the
            // old version.
            f.verified = flashOutcome_ != FlashOutcome::BusyForever;
        } else {
            state = UPGRADE_WAIT_RST;
            // The host may poll again before the camera goes; the reset is scheduled and logged
            // once.
            if (!f.resetIssued) {
                note("upgrade: image written, reset");
                f.resetIssued = true;
                scheduleReset(cam);
            }
        }
    }
    // Byte 0 stays zero from handle(). The numbers are little-endian: the wished poll interval at
    // 2, sectors done at 6 and the total at 10.
    record[1] = state;
    writeLe32(record + 2, pollIntervalMs_);
    writeLe32(record + 6, done);
    writeLe32(record + 10, f.total);
}

// Leaves the reset to runAfterRequest() instead of resetting in the middle of a request that still
// uses this unit's state.
void MaintenanceUnit::scheduleReset(VirtualCamera& cam) {
    if (noReturn_) {
        cam.runAfterRequest([&cam] { cam.setAttached(false); });
        return;
    }
    // Copied into the callback, so a later setResetDelay() does not change a reset already
    // scheduled.
    auto delay = resetDelay_;
    cam.runAfterRequest([&cam, delay] { cam.resetAndReturn(delay); });
}

void MaintenanceUnit::onReset(VirtualCamera& cam) {
    // A written image runs from this boot on; its version is in the records
    // and in the device information text.
    const bool written = flash_.active && flash_.verified && pendingSoftware_;
    // A reset before the image was verified keeps the old version and discards the pending one.
    if (written) {
        software_ = *pendingSoftware_;
        CameraFacts f = cam.facts();
        f.deviceInfoText = infoText(software_, soc_);
        cam.setFacts(f);
    }
    pendingSoftware_.reset();
    // Only the work in progress ends here. The log, the stored and received files and the planted
    // faults outlast a reset.
    transfer_ = {};
    flash_ = {};
    state_ = IDLE;
    error_ = 0;
    // Noted last, so that the boot line names the version now running.
    note("boot: " + cam.facts().model + " firmware V" + software_.text() + ", SoC V" + soc_.text());
}

// --- the log archive ---------------------------------------------------------

std::vector<uint8_t> MaintenanceUnit::logArchive() const {
    std::string system;
    // Takes the whole log since the unit was made, resets included, one note per line.
    for (const auto& l : log_) system += l + "\n";
    const CameraFacts f = cam_.facts();
    std::string device = "model: " + f.model + "\nserial: " + f.serial + "\nfirmware: V" + software_.text() +
                         "\nsoc: V" + soc_.text() + "\n";
    return gzipTar({{"log/system.log", system}, {"log/device.txt", device}});
}

// --- installing --------------------------------------------------------------

void installMaintenanceUnit(VirtualCamera& cam) {
    // The unit keeps a reference to `cam`, so the camera must outlive it.
    cam.setUnitHandler(MaintenanceUnit::kUnit, std::make_shared<MaintenanceUnit>(cam));
}

MaintenanceUnit* maintenanceUnitOf(VirtualCamera& cam) {
    // Null when the camera has no handler for this unit or one of another type, so callers test
    // it. The pointer does not own the unit.
    return dynamic_cast<MaintenanceUnit*>(cam.unitHandler(MaintenanceUnit::kUnit).get());
}

}  // namespace quarvel::sim
