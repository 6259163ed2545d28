// The maintenance unit (unit 23) of the virtual camera, spoken to as a camera
// tester would: raw control requests in, bytes, error statuses and stalls out.
#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "usb/platform.h"

namespace quarvel::sim {
namespace {

using MU = MaintenanceUnit;
using Bytes = std::vector<uint8_t>;

// Speaks to the simulated camera's maintenance unit in single control requests and checks the
// bytes, error statuses and stalls that come back. Tester builds upwards: one request, then a
// register read or write, then a packet, then a whole transfer. A transfer starts with a command
// in the state register, which also clears an earlier error, and goes on with packets in order of
// offset. The fixture makes a new camera for each test, and tests bend its behaviour through the
// unit's setters. Numbers in packets and records are little-endian.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Overwrites four bytes in place, lowest first, so b must already reach at + 4. The value 165
// becomes a5 00 00 00.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Empty input gives 0, zlib's start value, which the serial number test uses for a record of no
// bytes.
uint32_t crcOf(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }
Bytes md5Of(const Bytes& b) {
    Bytes d(16);
    unsigned n = 0;
    EVP_Digest(b.data(), b.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}
// The i >> 8 term keeps blocks apart. With i * 7 alone the bytes would repeat every 256, and
// chunks of 3072 bytes could change places unnoticed; with it, byte 0 is 0 and byte 3072 is 12.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return b;
}
// Reads a fixed-width text field that may be full and have no NUL. The field must lie inside r.
std::string textAt(const Bytes& r, size_t at, size_t width) {
    auto* p = reinterpret_cast<const char*>(r.data() + at);
    return std::string(p, strnlen(p, width));
}

// A decoded packet: state in byte 0, offset at 1, total at 5, length at 9, chunk from byte 13. The
// length is kept as the camera announced it and can be larger than the chunk.
struct Packet {
    uint8_t state = 0;
    uint32_t offset = 0, total = 0, length = 0;
    Bytes chunk;  // the bytes after the header, up to `length` (within the packet)
};

// Raw unit-23 requests, one control transfer each.
class Tester {
public:
    explicit Tester(VirtualCamera& cam) : cam_(cam) {}

    // The vector serves both ways: it brings the bytes to write and leaves with the reply.
    // Selector and unit go into the high bytes, so selector 6 of unit 23 gives wValue 0x0600 and
    // wIndex 0x1700.
    int32_t request(uint8_t type, uint8_t request, uint8_t sel, uint16_t length, Bytes& data) {
        usb::ControlRequest req;
        req.bmRequestType = type;
        req.bRequest = request;
        req.wValue = static_cast<uint16_t>(sel << 8);
        req.wIndex = static_cast<uint16_t>(MU::kUnit << 8);
        req.wLength = length;
        // The buffer has to hold the full length before its address is taken. A read starts with
        // an empty vector and would otherwise offer no room.
        data.resize(std::max<size_t>(data.size(), length));
        req.pData = data.data();
        int32_t rc = cam_.handle(req);
        // Cut to what was transferred: a version read asking for 64 bytes ends with 3. After a
        // failure the vector is empty, so old bytes can't pass for a reply.
        data.resize(rc == 0 ? req.wLenDone : 0);
        return rc;
    }
    // A failed read is recorded and gives an empty vector, on which the callers' at(0) throws.
    // ASSERT can't be used here because the method returns a value.
    Bytes get(uint8_t sel, uint16_t length) {
        Bytes d;
        EXPECT_EQ(request(usb::kRequestTypeGet, usb::UVC_GET_CUR, sel, length, d), 0) << "GET_CUR " << int(sel);
        return d;
    }
    // Takes a copy because request() resizes the vector it is given.
    void set(uint8_t sel, Bytes d) {
        auto len = static_cast<uint16_t>(d.size());
        EXPECT_EQ(request(usb::kRequestTypeSet, usb::UVC_SET_CUR, sel, len, d), 0) << "SET_CUR " << int(sel);
    }
    // Asked of the camera each time instead of being remembered, because tests change the package
    // size while a Tester is in use.
    uint16_t packageSize() {
        Bytes d;
        EXPECT_EQ(request(usb::kRequestTypeGet, usb::UVC_GET_LEN, MU::kRegPacket, 2, d), 0);
        return d.size() == 2 ? static_cast<uint16_t>(d[0] | d[1] << 8) : 0;
    }
    // Reading does not clear the status; it stands until the state register is written.
    uint8_t error() { return get(MU::kRegErrorStatus, 1).at(0); }
    // Checks only that the write went through. Tests with refused states and the reboot use it
    // directly, where command() would fail on its checks.
    void enter(uint8_t code) { set(MU::kRegState, {code, 0, 0, 0, 0}); }
    // IDLE then the command, each verified as a host does.
    void command(uint8_t code) {
        for (uint8_t c : {uint8_t(MU::IDLE), code}) {
            enter(c);
            // A failed ASSERT leaves command() only; the caller goes on, with the test already
            // marked as failed.
            ASSERT_EQ(error(), 0);
            ASSERT_EQ(get(MU::kRegState, 5).at(0), c);
        }
    }
    // Costs two requests, one for the package size and one for the packet, which matters where
    // requests are counted or made to fail. A reply too short for the 13-byte header gives a
    // default Packet.
    Packet read() {
        uint16_t size = packageSize();
        Bytes d = get(MU::kRegPacket, size);
        Packet p;
        if (d.size() < 13) return p;
        p.state = d[0];
        p.offset = le32(&d[1]);
        p.total = le32(&d[5]);
        p.length = le32(&d[9]);
        // The announced length is limited to what arrived: 3073 announced in a packet of 3085
        // bytes still gives a chunk of 3072.
        p.chunk.assign(d.begin() + 13, d.begin() + 13 + std::min<size_t>(p.length, d.size() - 13));
        return p;
    }
    // The announced argument lets a test put a false length in the header while only length real
    // bytes are copied; left out, the header tells the truth. The chunk must fit in the payload.
    void write(uint8_t state, uint32_t offset, uint32_t total, const uint8_t* chunk, uint32_t length,
               uint32_t announced = UINT32_MAX) {
        // The packet is sent at full package size, zeros behind the chunk, since the register
        // stalls on a write of another size.
        Bytes d(packageSize(), 0);
        d[0] = state;
        put32(d, 1, offset);
        put32(d, 5, total);
        put32(d, 9, announced == UINT32_MAX ? length : announced);
        std::memcpy(d.data() + 13, chunk, length);
        set(MU::kRegPacket, d);
    }
    // Sends `bytes` in chunks of the payload; the error status after each
    // packet of the header phase, and after the whole file.
    std::vector<uint8_t> sendPhase(uint8_t state, const Bytes& bytes, bool readStatus) {
        std::vector<uint8_t> statuses;
        // With the default package of 3085 bytes the payload is 3072, so 7000 bytes go out as
        // 3072, 3072 and 856. Empty input sends no packet.
        uint32_t payload = packageSize() - 13u;
        for (uint32_t at = 0; at < bytes.size(); at += payload) {
            uint32_t n = std::min<uint32_t>(payload, static_cast<uint32_t>(bytes.size()) - at);
            write(state, at, static_cast<uint32_t>(bytes.size()), bytes.data() + at, n);
            if (readStatus) statuses.push_back(error());
        }
        return statuses;
    }
    // The 165 bytes are the name in 0 to 127, the size at 128, the digest at 132 to 147, and zeros
    // after it. A name of 128 characters fills its field and leaves no NUL, which one test relies
    // on.
    static Bytes fileHeader(const std::string& name, uint32_t size, const Bytes& md5) {
        Bytes h(MU::kFileHeaderSize, 0);
        std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 128));
        put32(h, 128, size);
        std::copy(md5.begin(), md5.end(), h.begin() + 132);
        return h;
    }
    // A whole file send; the error status at the end (the last one seen).
    uint8_t sendFile(uint8_t cmd, const std::string& name, const Bytes& file, Bytes md5 = {}) {
        command(cmd);
        // An empty digest means the right one; a test that wants a mismatch passes its own.
        if (md5.empty()) md5 = md5Of(file);
        // Stops at the first error in the header phase, so a file refused by its name or size has
        // none of its data sent.
        for (uint8_t s : sendPhase(MU::DATA_STATE_START, fileHeader(name, uint32_t(file.size()), md5), true))
            if (s) return s;
        sendPhase(MU::DATA_STATE_SYNC, file, false);
        // An empty file has no data packets, and the header's statuses were already found to be 0.
        return file.empty() ? 0 : error();
    }
    // A record read after the command: descriptor, then chunks to the end.
    struct Record {
        // The size and CRC are those the camera announced, kept apart from the received data so
        // that tests can compare them. The chunk lengths show how the record was cut.
        uint32_t size = 0, crc = 0;
        Bytes data;
        std::vector<uint32_t> chunks;
    };
    // The first packet is a descriptor of 8 bytes, size then CRC. The data follows until the
    // announced size is reached, and one more read must say DONE. The CRC is left to the caller,
    // as some tests want a wrong one.
    Record fetch(uint8_t cmd) {
        Record r;
        command(cmd);
        Packet d = read();
        EXPECT_EQ(d.state, MU::DATA_STATE_SYNC);
        EXPECT_EQ(d.length, 8u);
        r.size = le32(d.chunk.data());
        r.crc = le32(d.chunk.data() + 4);
        while (r.data.size() < r.size) {
            Packet p = read();
            EXPECT_EQ(p.state, MU::DATA_STATE_SYNC);
            EXPECT_EQ(p.offset, r.data.size());
            EXPECT_EQ(p.total, r.size);
            // Without this a camera that answers with another state or an empty chunk would keep
            // the loop going for ever.
            if (p.state != MU::DATA_STATE_SYNC || p.length == 0) break;
            r.data.insert(r.data.end(), p.chunk.begin(), p.chunk.end());
            r.chunks.push_back(p.length);
        }
        EXPECT_EQ(read().state, MU::DATA_STATE_DONE);
        return r;
    }
    // The camera's header and file after UPLOAD_FILE's request header.
    struct Upload {
        // When this is not 0 the request was refused, and header and file stay empty.
        uint8_t requestStatus = 0;
        Bytes header, file;
    };
    // The request is a file header with only the name filled in. The camera answers with its own
    // header in START packets, then the file in SYNC packets. The closing DONE is left unread for
    // the caller.
    Upload upload(const std::string& name) {
        Upload u;
        command(MU::UPLOAD_FILE);
        for (uint8_t s : sendPhase(MU::DATA_STATE_START, fileHeader(name, 0, Bytes(16, 0)), true))
            if (s) u.requestStatus = s;
        if (u.requestStatus) return u;
        for (Packet p = read(); p.state == MU::DATA_STATE_START; p = read()) {
            u.header.insert(u.header.end(), p.chunk.begin(), p.chunk.end());
            // Leaving here skips the loop's own read(), which would take the first packet of the
            // file and lose it.
            if (u.header.size() == MU::kFileHeaderSize) break;
        }
        // An incomplete header counts as size 0, so no file data is read on the strength of it.
        uint32_t size = u.header.size() == MU::kFileHeaderSize ? le32(&u.header[128]) : 0;
        while (u.file.size() < size) {
            Packet p = read();
            if (p.state != MU::DATA_STATE_SYNC) break;
            u.file.insert(u.file.end(), p.chunk.begin(), p.chunk.end());
        }
        return u;
    }

private:
    VirtualCamera& cam_;
};

// Each test gets its own camera, so serial numbers, files and faults don't carry over. The unit is
// reached through a plain pointer obtained from that camera, and cam has to be kept as long as it
// is used.
class MaintenanceUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam = makeDemoLikeCamera();
        unit = maintenanceUnitOf(*cam);
        ASSERT_NE(unit, nullptr);
        // A reset keeps the camera away for 30 ms, long enough for a test to see it gone and short
        // enough to wait for.
        unit->setResetDelay(std::chrono::milliseconds(30));
        unit->setPollInterval(std::chrono::milliseconds(0));
    }
    // Waits until the camera is on the bus again after a reset.
    void awaitReturn() {
        // The limit of ten seconds turns a camera that stays away into a failed test instead of a
        // hang.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cam->attached() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(cam->attached());
    }
    std::shared_ptr<VirtualCamera> cam;
    MaintenanceUnit* unit = nullptr;
};

// One table covers lengths and access rights: each row is a single request with its result code
// and reply. A stalled request must leave no bytes, so its reply is empty.
TEST_F(MaintenanceUnitTest, RegistersAnswerWithTheirLengths) {
    Tester t(*cam);
    constexpr uint8_t G = usb::kRequestTypeGet, S = usb::kRequestTypeSet;
    struct Case {
        const char* what;
        uint8_t type, request, sel;
        uint16_t length;
        Bytes in;
        int32_t rc;
        Bytes reply;
    };
    const int32_t stall = usb::kIOUSBPipeStalled;
    // The package size reads 0d 0c, low byte first: 0x0c0d is 3085, a header of 13 and a payload
    // of 3072. The packet write of 3084 bytes is one short of that on purpose. GET_INFO answers 1
    // for readable, 2 for writable and 3 for both.
    const Case cases[] = {
        {"version: minor, major, 0", G, usb::UVC_GET_CUR, 1, 3, {}, 0, {MU::kVersionMinor, MU::kVersionMajor, 0}},
        {"version read with 64: a short reply", G, usb::UVC_GET_CUR, 1, 64, {}, 0, {2, 1, 0}},
        {"device state", G, usb::UVC_GET_CUR, 2, 5, {}, 0, {0, 0, 0, 0, 0}},
        {"state register", G, usb::UVC_GET_CUR, 5, 5, {}, 0, {0, 0, 0, 0, 0}},
        {"error status", G, usb::UVC_GET_CUR, 4, 1, {}, 0, {0}},
        {"GET_LEN of each register", G, usb::UVC_GET_LEN, 3, 2, {}, 0, {6, 0}},
        {"GET_LEN of the packet register: the package size", G, usb::UVC_GET_LEN, 6, 2, {}, 0, {0x0d, 0x0c}},
        {"GET_LEN of the progress record", G, usb::UVC_GET_LEN, 7, 2, {}, 0, {14, 0}},
        {"GET_INFO read-only", G, usb::UVC_GET_INFO, 7, 1, {}, 0, {1}},
        {"GET_INFO write-only command", G, usb::UVC_GET_INFO, 3, 1, {}, 0, {2}},
        {"GET_INFO read/write", G, usb::UVC_GET_INFO, 5, 1, {}, 0, {3}},
        {"reading the command register stalls", G, usb::UVC_GET_CUR, 3, 6, {}, stall, {}},
        {"a read shorter than the register stalls", G, usb::UVC_GET_CUR, 7, 13, {}, stall, {}},
        {"a write of another length stalls", S, usb::UVC_SET_CUR, 5, 4, {0, 0, 0, 0}, stall, {}},
        {"writing the version stalls", S, usb::UVC_SET_CUR, 1, 3, {0, 0, 0}, stall, {}},
        {"a packet of another size stalls", S, usb::UVC_SET_CUR, 6, 3084, Bytes(3084), stall, {}},
        {"selector 8 does not exist", G, usb::UVC_GET_CUR, 8, 4, {}, stall, {}},
        {"GET_DEF is not supported", G, usb::UVC_GET_DEF, 1, 3, {}, stall, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes d = c.in;
        EXPECT_EQ(t.request(c.type, c.request, c.sel, c.length, d), c.rc);
        EXPECT_EQ(d, c.reply);
    }
    // Nothing to send: a packet read answers DATA_STATE_ERROR, full size.
    Bytes p;
    // Asks for more than a package, so the reply's size is the camera's choice and not the
    // caller's.
    ASSERT_EQ(t.request(G, usb::UVC_GET_CUR, 6, 4096, p), 0);
    EXPECT_EQ(p.size(), 3085u);
    EXPECT_EQ(p[0], MU::DATA_STATE_ERROR);
    unit->setPackageSize(3086);
    EXPECT_EQ(t.packageSize(), 3086);
    EXPECT_EQ(t.get(6, 3086).size(), 3086u);
}

// Sizes are checked against fixed numbers and the CRC against the bytes received, so a record that
// is cut or padded wrongly shows up even when its text is right.
TEST_F(MaintenanceUnitTest, AttributeRecordsCarryTheCameraAndTheirCrc) {
    Tester t(*cam);
    struct Case {
        uint8_t cmd;
        size_t size;
    };
    const Case cases[] = {{MU::GET_SN, 64},          {MU::GET_HW_INFO, 45},    {MU::GET_SOF_INFO, 111},
                          {MU::GET_APP_CONFIG, 9},   {MU::GET_USB_CONFIG, 213}, {MU::GET_UVC_CONFIG, 68},
                          {MU::GET_UAC_CONFIG, 6}};
    std::map<uint8_t, Bytes> records;
    for (auto c : cases) {
        SCOPED_TRACE(int(c.cmd));
        auto r = t.fetch(c.cmd);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.data.size(), c.size);
        EXPECT_EQ(r.crc, crcOf(r.data));
        records[c.cmd] = r.data;
    }
    EXPECT_EQ(textAt(records[MU::GET_SN], 0, 64), "DEMO0001");
    const Bytes& hw = records[MU::GET_HW_INFO];
    EXPECT_EQ(le32(&hw[12]) >> 20, 32u);
    const Bytes& sof = records[MU::GET_SOF_INFO];
    EXPECT_EQ(textAt(sof, 32, 32), "P8");
    EXPECT_EQ(textAt(sof, 64, 32), "V9.1.7");
    // The same three numbers appear as V2.0.1 in the log archive and in the version text after
    // flashing.
    EXPECT_EQ(Bytes(sof.begin() + 96, sof.begin() + 99), (Bytes{2, 0, 1}));
    const Bytes& usbc = records[MU::GET_USB_CONFIG];
    EXPECT_EQ(Bytes(usbc.begin(), usbc.begin() + 8), (Bytes{0x09, 0x12, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(textAt(usbc, 8, 64), "DEMO0001");
    EXPECT_EQ(textAt(usbc, 136, 64), "QUARVEL Pelo8 (demo)");
    EXPECT_EQ(usbc[200], 3);  // high speed
    EXPECT_EQ(usbc[202], 1);
    EXPECT_EQ(usbc[203], 1);

    // A small payload cuts the record into chunks; the flags follow the setting.
    unit->setPackageSize(13 + 64);
    unit->setConfigFlags(false, false);
    auto r = t.fetch(MU::GET_USB_CONFIG);
    // The record's 213 bytes are three chunks of 64 and a rest of 21. The CRC in the descriptor
    // covers the whole record, not a chunk.
    EXPECT_THAT(r.chunks, ::testing::ElementsAre(64, 64, 64, 21));
    EXPECT_EQ(r.crc, crcOf(r.data));
    EXPECT_EQ(r.data[202], 0);
    EXPECT_EQ(r.data[203], 0);
}

// A write goes in two phases: a START packet with the descriptor, then the 64-byte record in SYNC
// packets, after which the CRC is judged.
TEST_F(MaintenanceUnitTest, SerialNumberWriteIsCheckedAndKeptOverAReset) {
    Tester t(*cam);
    auto writeSerial = [&](const std::string& sn, uint32_t crcFlip) {
        Bytes rec(64, 0);
        std::memcpy(rec.data(), sn.data(), sn.size());
        Bytes desc(8, 0);
        put32(desc, 0, 8);
        // Flipping the lowest bit gives a CRC that is surely wrong; a flip of 0 leaves it right.
        put32(desc, 4, crcOf(rec) ^ crcFlip);
        t.command(MU::SET_SN);
        t.write(MU::DATA_STATE_START, 0, 8, desc.data(), 8);
        EXPECT_EQ(t.error(), 0);
        t.sendPhase(MU::DATA_STATE_SYNC, rec, false);
        return t.error();
    };
    EXPECT_EQ(writeSerial("BROKEN", 1), MU::ERROR_STATUS_CHECK_DATA);
    // The refused write must leave the old number in place.
    EXPECT_EQ(textAt(t.fetch(MU::GET_SN).data, 0, 64), "DEMO0001");
    EXPECT_EQ(writeSerial("SN-2026-0042", 0), 0);
    EXPECT_EQ(textAt(t.fetch(MU::GET_SN).data, 0, 64), "SN-2026-0042");

    // A record of 0 bytes is the START packet alone and changes nothing.
    t.command(MU::SET_SN);
    Bytes desc(8, 0);
    put32(desc, 0, 8);
    // The CRC of nothing is 0, and no SYNC packet follows.
    put32(desc, 4, crcOf({}));
    t.write(MU::DATA_STATE_START, 0, 8, desc.data(), 8);
    EXPECT_EQ(t.error(), 0);

    t.enter(MU::REBOOT);
    // The reset takes hold within the request, so the camera is already off the bus when enter()
    // returns.
    EXPECT_FALSE(cam->attached());
    awaitReturn();
    // After the reset the number must also show in the USB record and in the camera's own facts,
    // not just in the record that was written.
    EXPECT_EQ(textAt(t.fetch(MU::GET_USB_CONFIG).data, 8, 64), "SN-2026-0042");
    EXPECT_EQ(cam->facts().serial, "SN-2026-0042");
}

// Sends a file and reads it back, then goes through the reasons for refusal, and last looks at
// which files the unit kept.
TEST_F(MaintenanceUnitTest, FilesAreCheckedAndDownloadedFilesComeBack) {
    Tester t(*cam);
    const Bytes file = pattern(7000);
    EXPECT_EQ(t.sendFile(MU::DNLOAD_FILE, "notes.bin", file), 0);
    auto u = t.upload("notes.bin");
    EXPECT_EQ(u.requestStatus, 0);
    ASSERT_EQ(u.header.size(), 165u);
    EXPECT_EQ(textAt(u.header, 0, 128), "notes.bin");
    EXPECT_EQ(le32(&u.header[128]), 7000u);
    EXPECT_EQ(Bytes(u.header.begin() + 132, u.header.begin() + 148), md5Of(file));
    EXPECT_EQ(u.file, file);
    // The end marker upload() leaves unread.
    EXPECT_EQ(t.read().state, MU::DATA_STATE_DONE);

    struct Case {
        const char* what;
        uint8_t cmd;
        std::string name;
        size_t size;
        bool wrongDigest;
        uint8_t status;
    };
    // Names and sizes can be judged from the header alone; only the wrong digest needs the whole
    // file. Image and package names must fit the camera's model, whereas a configuration needs
    // only the right ending.
    const Case cases[] = {
        {"a digest that differs", MU::DNLOAD_FILE, "a.bin", 5000, true, MU::ERROR_STATUS_CHECK_DATA},
        {"an image for another model", MU::MTD, "x_r12.img", 100, false, MU::ERROR_STATUS_FIRMWARE},
        {"an image that is no .img", MU::MTD, "P8_r12.bin", 100, false, MU::ERROR_STATUS_FIRMWARE},
        {"an empty image", MU::MTD, "P8_r12.img", 0, false, MU::ERROR_STATUS_SIZE},
        {"a package for another model", MU::PKG, "x.pkg", 100, false, MU::ERROR_STATUS_FIRMWARE},
        {"a configuration that is no .gz", MU::CONFIG, "cfg.tar", 100, false, MU::ERROR_STATUS_FILE},
        {"a header without a name", MU::DNLOAD_FILE, "", 100, false, MU::ERROR_STATUS_FILE},
        {"a name filling the field without its NUL", MU::DNLOAD_FILE, std::string(128, 'n'), 10, false,
         MU::ERROR_STATUS_FILE},
        {"an empty download", MU::DNLOAD_FILE, "empty.txt", 0, false, 0},
        {"a configuration, whatever its name", MU::CONFIG, "anything.gz", 4000, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = pattern(c.size);
        Bytes md5 = md5Of(f);
        // One changed bit in the digest is enough; the file itself arrives intact.
        if (c.wrongDigest) md5[3] ^= 1;
        EXPECT_EQ(t.sendFile(c.cmd, c.name, f, md5), c.status);
    }
    auto files = unit->receivedFiles();
    // Files refused at the header are not listed, but the one with the wrong digest is, because it
    // arrived in full. Being listed does not mean that it can be fetched again.
    ASSERT_EQ(files.size(), 4u);  // the first download, the mismatch, the empty one, the configuration
    EXPECT_TRUE(files[0].digestOk);
    EXPECT_FALSE(files[1].digestOk);
    EXPECT_EQ(t.upload("missing.bin").requestStatus, MU::ERROR_STATUS_FOPEN);
    EXPECT_EQ(t.upload("a.bin").requestStatus, MU::ERROR_STATUS_FOPEN);  // refused, not kept
}

// Each case breaks one rule of the packet header and expects the status for that rule.
TEST_F(MaintenanceUnitTest, PacketsOutOfPlaceFailTheTransfer) {
    Tester t(*cam);
    const Bytes h = Tester::fileHeader("n.bin", 10, md5Of(pattern(10)));
    Bytes src = h;
    // Stretched to a full payload so that a case can send more than the 165 header bytes and still
    // read inside the buffer.
    src.resize(3072);
    struct Case {
        const char* what;
        uint8_t state;
        uint32_t offset, total, length, announced;
        uint8_t status;
    };
    // Other fields are kept plausible so that the intended rule is the one that fails. Offset 5
    // with 160 bytes ends exactly at 165, so only the start is wrong; 3073 is one above the
    // payload, with 165 bytes really sent.
    const Case cases[] = {
        {"a chunk not at the start", MU::DATA_STATE_START, 5, 165, 160, UINT32_MAX, MU::ERROR_STATUS_ADDRESS},
        {"a chunk longer than the payload", MU::DATA_STATE_START, 0, 165, 165, 3073, MU::ERROR_STATUS_SIZE},
        {"a chunk past the total", MU::DATA_STATE_START, 0, 165, 166, UINT32_MAX, MU::ERROR_STATUS_SIZE},
        {"a header total other than 165", MU::DATA_STATE_START, 0, 166, 165, UINT32_MAX, MU::ERROR_STATUS_SIZE},
        {"file data before the header", MU::DATA_STATE_SYNC, 0, 165, 165, UINT32_MAX, MU::ERROR_STATUS_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.command(MU::DNLOAD_FILE);
        t.write(c.state, c.offset, c.total, src.data(), c.length, c.announced);
        EXPECT_EQ(t.error(), c.status);
        // A failed transfer takes nothing more: a good header changes nothing.
        t.sendPhase(MU::DATA_STATE_START, h, false);
        EXPECT_EQ(t.error(), c.status);
    }
    // A packet while no transfer runs.
    t.command(MU::IDLE);
    // command() left the unit idle without an error, so the status that follows comes from this
    // packet.
    t.write(MU::DATA_STATE_SYNC, 0, 10, h.data(), 10);
    EXPECT_EQ(t.error(), MU::ERROR_STATUS_STATE);
    // Writing the state register starts afresh.
    t.enter(MU::IDLE);
    EXPECT_EQ(t.error(), 0);
    // None of the broken transfers may leave a file behind.
    EXPECT_TRUE(unit->receivedFiles().empty());
}

TEST_F(MaintenanceUnitTest, FlashingReportsProgressThenResetsIntoTheImagesVersion) {
    Tester t(*cam);
    // A value that stands out, to be found again in each progress report below.
    unit->setPollInterval(std::chrono::milliseconds(7));
    // Four steps over 10 sectors, rounded down: 10 * 1 / 4 is 2, then 5, 7 and 10.
    unit->setFlashSteps(4);
    struct Case {
        std::string name;
        std::string version;
    };
    // 40000 bytes: 10 sectors of 4096.
    for (const Case& c : {Case{"P8_V9.2.0.img", "9.2.0"}, Case{"P8_nightly.img", "9.2.1"}}) {
        SCOPED_TRACE(c.name);
        // The new version comes from the file name. A name without one raises the last number of
        // the running version, so after 9.2.0 the nightly image gives 9.2.1, which makes the order
        // of the two cases matter.
        ASSERT_EQ(t.sendFile(MU::MTD, c.name, pattern(40000)), 0);
        std::vector<std::tuple<int, uint32_t, uint32_t, uint32_t>> seen;
        for (;;) {
            Bytes r = t.get(MU::kRegProgress, 14);
            ASSERT_EQ(r.size(), 14u);
            // Each entry holds the state, the poll interval, the sectors done and the sectors in
            // total.
            seen.emplace_back(r[1], le32(&r[2]), le32(&r[6]), le32(&r[10]));
            // Reading must stop at WAIT_RST because the camera is gone after that report; the
            // limit of 20 ends the loop if it never comes.
            if (r[1] == MU::UPGRADE_WAIT_RST || seen.size() > 20) break;
        }
        using E = std::tuple<int, uint32_t, uint32_t, uint32_t>;
        EXPECT_THAT(seen, ::testing::ElementsAre(E{MU::UPGRADE_START, 7, 0, 10}, E{MU::UPGRADE_SYNC, 7, 2, 10},
                                                 E{MU::UPGRADE_SYNC, 7, 5, 10}, E{MU::UPGRADE_SYNC, 7, 7, 10},
                                                 E{MU::UPGRADE_SYNC, 7, 10, 10}, E{MU::UPGRADE_BUSY, 7, 10, 10},
                                                 E{MU::UPGRADE_WAIT_RST, 7, 10, 10}));
        // The request that reported WAIT_RST was the last one on this bus visit.
        EXPECT_FALSE(cam->attached());
        Bytes d;
        EXPECT_EQ(t.request(usb::kRequestTypeGet, usb::UVC_GET_CUR, 1, 3, d), usb::kIOReturnNoDevice);
        awaitReturn();
        EXPECT_EQ(t.get(MU::kRegState, 5).at(0), MU::IDLE);
        auto sof = t.fetch(MU::GET_SOF_INFO).data;
        EXPECT_EQ(textAt(sof, 64, 32), "V" + c.version);
        EXPECT_EQ(unit->softwareVersion().text(), c.version);
        auto info = cam->control(16, 9);
        ASSERT_TRUE(info);
        // The version has to change here too, in a control outside the maintenance unit.
        EXPECT_EQ(textAt(info->cur, 0, 24), "V" + c.version + " SOC:V2.0.1");
    }
}

// The image is sent whole and accepted each time; only the flashing that follows goes another way.
TEST_F(MaintenanceUnitTest, FlashingCanEndBadly) {
    Tester t(*cam);
    unit->setFlashSteps(4);
    struct Case {
        FlashOutcome outcome;
        uint8_t last;  // what the progress register says from then on
    };
    for (auto c : {Case{FlashOutcome::Done, MU::UPGRADE_DONE}, Case{FlashOutcome::Error, MU::UPGRADE_ERROR},
                   Case{FlashOutcome::BusyForever, MU::UPGRADE_BUSY}}) {
        SCOPED_TRACE(int(c.outcome));
        unit->setFlashOutcome(c.outcome);
        ASSERT_EQ(t.sendFile(MU::MTD, "P8_V10.0.0.img", pattern(9000)), 0);
        uint8_t state = 0;
        // Far more reads than the 4 steps need for the 3 sectors of a 9000-byte image, so the last
        // one shows a state that stays.
        for (int i = 0; i < 200; ++i) state = t.get(MU::kRegProgress, 14).at(1);
        EXPECT_EQ(state, c.last);
        EXPECT_TRUE(cam->attached());
        // Even the Done outcome keeps the old version, since without a reset the camera goes on
        // running what it had.
        EXPECT_EQ(unit->softwareVersion().text(), "9.1.7");
    }
}

// Unpacks the archive with zlib and reads the tar header by hand, so the camera's own packing code
// is not used to check itself.
TEST_F(MaintenanceUnitTest, LogArchiveIsARealGzippedTar) {
    Tester t(*cam);
    t.set(MU::kRegCommand, {MU::kLogCommand, 0, 0, 0, 0, 0});
    EXPECT_EQ(unit->logCommands(), 1u);
    auto u = t.upload("zrn_log.tar.gz");
    ASSERT_EQ(u.requestStatus, 0);
    ASSERT_EQ(u.header.size(), 165u);
    EXPECT_EQ(textAt(u.header, 0, 128), "zrn_log.tar.gz");
    ASSERT_EQ(le32(&u.header[128]), u.file.size());
    EXPECT_EQ(Bytes(u.header.begin() + 132, u.header.begin() + 148), md5Of(u.file));

    Bytes tar(1 << 16);
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);  // gzip wrapper only
    zs.next_in = u.file.data();
    zs.avail_in = static_cast<uInt>(u.file.size());
    zs.next_out = tar.data();
    zs.avail_out = static_cast<uInt>(tar.size());
    // A single call with Z_FINISH succeeds only if the whole archive fits in the 64 KiB buffer; a
    // longer log would need a larger one.
    ASSERT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    tar.resize(zs.total_out);
    inflateEnd(&zs);
    ASSERT_GE(tar.size(), 1536u);
    EXPECT_EQ(tar.size() % 512, 0u);
    EXPECT_EQ(textAt(tar, 0, 100), "log/system.log");
    EXPECT_EQ(textAt(tar, 257, 6), "ustar");
    unsigned long sum = 0;
    // A tar checksum adds up the 512 header bytes with its own field, bytes 148 to 155, counted as
    // blanks. The stored sum and the size are octal text.
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : tar[i];
    EXPECT_EQ(std::stoul(textAt(tar, 148, 8), nullptr, 8), sum);
    size_t size = std::stoul(textAt(tar, 124, 12), nullptr, 8);
    // The file's content starts right after the header block.
    std::string log(tar.begin() + 512, tar.begin() + 512 + size);
    EXPECT_THAT(log, ::testing::HasSubstr("boot: P8 firmware V9.1.7, SoC V2.0.1"));
}

// Works through the unit's faults one by one on the same camera. Each is switched off or used up
// before the next, otherwise later steps would fail for the wrong reason.
TEST_F(MaintenanceUnitTest, Misbehaviours) {
    Tester t(*cam);
    const Bytes desc = [] {
        Bytes d(8, 0);
        put32(d, 0, 8);
        return d;
    }();

    // A wrong CRC for one command only.
    unit->setWrongCrc(true, MU::GET_HW_INFO);
    auto hw = t.fetch(MU::GET_HW_INFO);
    EXPECT_NE(hw.crc, crcOf(hw.data));
    // Another record fetched while the fault is on shows that it is tied to its command.
    auto sof = t.fetch(MU::GET_SOF_INFO);
    EXPECT_EQ(sof.crc, crcOf(sof.data));
    unit->setWrongCrc(false);

    // A record larger than any host storage, its CRC right.
    unit->setRecordSize(MU::GET_HW_INFO, 4096);
    hw = t.fetch(MU::GET_HW_INFO);
    EXPECT_EQ(hw.size, 4096u);
    // 4096 bytes are one full payload of 3072 and a rest of 1024.
    EXPECT_THAT(hw.chunks, ::testing::ElementsAre(3072, 1024));
    EXPECT_EQ(hw.crc, crcOf(hw.data));
    unit->setRecordSize(MU::GET_HW_INFO, 0);

    // The first chunk announces more than the payload.
    unit->setOversizeChunk(true);
    t.command(MU::GET_SOF_INFO);
    // This read takes the descriptor; the oversized chunk is the packet after it.
    t.read();
    Packet p = t.read();
    // One more than the payload of 3072. Only the announcement is too large, the packet keeps its
    // size.
    EXPECT_EQ(p.length, 3073u);
    unit->setOversizeChunk(false);

    // BUSY for ever after the descriptor.
    unit->setBusyReads(MU::kForever);
    t.command(MU::GET_APP_CONFIG);
    EXPECT_EQ(t.read().state, MU::DATA_STATE_SYNC);
    // Fifty reads stand in for ever; ASSERT stops at the first that differs.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(t.read().state, MU::DATA_STATE_BUSY);
    // A few BUSY reads, then the record.
    unit->setBusyReads(2);
    t.command(MU::GET_APP_CONFIG);
    std::vector<int> states;
    // Five reads cover the descriptor, two BUSY answers, the record in one chunk and the end
    // marker.
    for (int i = 0; i < 5; ++i) states.push_back(t.read().state);
    EXPECT_THAT(states, ::testing::ElementsAre(MU::DATA_STATE_SYNC, MU::DATA_STATE_BUSY, MU::DATA_STATE_BUSY,
                                               MU::DATA_STATE_SYNC, MU::DATA_STATE_DONE));
    unit->setBusyReads(0);

    // Refused states, with and without an error status.
    unit->refuseState(MU::MTD, MU::ERROR_STATUS_STATE);
    unit->refuseState(MU::PKG);
    // enter() is used because command() would fail the test on the refusal that is wanted here.
    t.enter(MU::MTD);
    EXPECT_EQ(t.error(), MU::ERROR_STATUS_STATE);
    EXPECT_EQ(t.get(MU::kRegState, 5).at(0), MU::STATE_ERROR);
    t.enter(MU::PKG);
    // This refusal leaves no error status, so a host finds it only by reading the state register
    // back.
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.get(MU::kRegState, 5).at(0), MU::STATE_ERROR);
    unit->acceptAllStates();

    // An error status after the second packet written, once.
    unit->setPackageSize(13 + 64);
    unit->setErrorAfterPacket(2, uint8_t{3} /* ERROR_STATUS_WRITE */);
    t.command(MU::DNLOAD_FILE);
    auto statuses = t.sendPhase(MU::DATA_STATE_START, Tester::fileHeader("k.bin", 1, md5Of({1})), true);
    // The header's 165 bytes take three packets of 64, 64 and 37. The error comes with the second
    // and is still there after the third.
    EXPECT_THAT(statuses, ::testing::ElementsAre(0, 3, 3));
    // The fault is used up and the new command has cleared the status, so the same file now goes
    // through.
    EXPECT_EQ(t.sendFile(MU::DNLOAD_FILE, "k.bin", {1}), 0);
    unit->setPackageSize(MU::kDefaultPackageSize);

    // A failed transfer at request N: the camera's own fault injection.
    cam->failRequestAt(cam->requestIndex() + 2);
    Bytes d;
    // The failure is set two requests ahead, so this one passes and the next one fails.
    EXPECT_EQ(t.request(usb::kRequestTypeGet, usb::UVC_GET_CUR, 4, 1, d), 0);
    EXPECT_EQ(t.request(usb::kRequestTypeGet, usb::UVC_GET_CUR, 4, 1, d), usb::kIOReturnError);
    EXPECT_TRUE(d.empty());

    // Vanishing after the second file packet, in the middle of the file.
    unit->vanishAfterFilePackets(2);
    Bytes file = pattern(4 * 3072);
    t.command(MU::DNLOAD_FILE);
    t.sendPhase(MU::DATA_STATE_START, Tester::fileHeader("v.bin", uint32_t(file.size()), md5Of(file)), false);
    // Header packets don't count towards the two; these two do, and the second is still answered
    // with success before the camera goes.
    t.write(MU::DATA_STATE_SYNC, 0, uint32_t(file.size()), file.data(), 3072);
    t.write(MU::DATA_STATE_SYNC, 3072, uint32_t(file.size()), file.data() + 3072, 3072);
    EXPECT_FALSE(cam->attached());
    EXPECT_EQ(t.request(usb::kRequestTypeGet, usb::UVC_GET_CUR, 4, 1, d), usb::kIOReturnNoDevice);
    cam->setAttached(true);  // plugged in again: a fresh start
    EXPECT_EQ(t.get(MU::kRegState, 5).at(0), MU::IDLE);
}

// Reads the unit's state, files, version and request log from a second thread while an image is
// sent, flashed and the camera resets.
TEST_F(MaintenanceUnitTest, ObserversOnOtherThreadsDoNotDisturbAnUpgrade) {
    std::atomic<bool> done{false};
    // The observer has a Tester of its own and ignores its results, because the camera is off the
    // bus for part of the time and requests then fail.
    std::thread observer([&] {
        Tester o(*cam);
        while (!done) {
            (void)unit->state();
            (void)unit->receivedFiles();
            (void)unit->softwareVersion();
            (void)cam->requests();
            Bytes d;
            (void)o.request(usb::kRequestTypeGet, usb::UVC_GET_CUR, MU::kRegUpgradeVersion, 3, d);
        }
    });
    Tester t(*cam);
    EXPECT_EQ(t.sendFile(MU::MTD, "P8_V9.3.0.img", pattern(100000)), 0);
    uint8_t state = 0;
    // The limit of 100 reads ends the loop if the reset is never announced.
    for (int i = 0; i < 100 && state != MU::UPGRADE_WAIT_RST; ++i) state = t.get(MU::kRegProgress, 14).at(1);
    EXPECT_EQ(state, MU::UPGRADE_WAIT_RST);
    // An ASSERT that fails inside a helper leaves only that helper, so the join below is still
    // reached. One written directly in this body would leave with the thread running, which ends
    // the program.
    awaitReturn();
    // Set only after the return, so the observer also runs through the reset.
    done = true;
    observer.join();
    EXPECT_EQ(unit->softwareVersion().text(), "9.3.0");
}

TEST_F(MaintenanceUnitTest, RecordingCanBeSwitchedOff) {
    Tester t(*cam);
    // Starts from an empty log, so the count below is for the one read that follows.
    cam->clearRequests();
    t.get(MU::kRegUpgradeVersion, 3);
    auto log = cam->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].unit(), MU::kUnit);
    // For a read, the log holds the reply's bytes.
    EXPECT_EQ(log[0].data, (Bytes{2, 1, 0}));
    cam->setRecording(false);
    EXPECT_EQ(t.sendFile(MU::DNLOAD_FILE, "r.bin", pattern(10000)), 0);
    // Switching off stops new entries and keeps the old one, even after a transfer of many
    // requests.
    EXPECT_EQ(cam->requests().size(), 1u);
}

}  // namespace
}  // namespace quarvel::sim
