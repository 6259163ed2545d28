// The virtual camera taking a 16 MiB firmware image through its maintenance
// unit (raw packet writes, request recording off), beside the floor: one
// copy of every chunk into its packet and the MD5 of the image, the work the
// camera's side cannot avoid.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;
using MU = sim::MaintenanceUnit;

constexpr uint32_t kImageSize = 16u << 20;
constexpr uint32_t kPayload = MU::kDefaultPackageSize - MU::kPacketHeaderSize;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

const std::vector<uint8_t>& image() {
    static std::vector<uint8_t> img = [] {
        std::vector<uint8_t> b(kImageSize);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
        return b;
    }();
    return img;
}

std::vector<uint8_t> md5(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> d(16);
    unsigned n = 0;
    EVP_Digest(b.data(), b.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}

int32_t send(sim::VirtualCamera& cam, uint8_t sel, uint8_t* data, uint16_t len) {
    usb::ControlRequest q;
    q.bmRequestType = usb::kRequestTypeSet;
    q.bRequest = usb::UVC_SET_CUR;
    q.wValue = static_cast<uint16_t>(sel << 8);
    q.wIndex = static_cast<uint16_t>(MU::kUnit << 8);
    q.wLength = len;
    q.pData = data;
    return cam.handle(q);
}

uint8_t errorStatus(sim::VirtualCamera& cam) {
    uint8_t s = 0xFF;
    usb::ControlRequest q;
    q.bmRequestType = usb::kRequestTypeGet;
    q.bRequest = usb::UVC_GET_CUR;
    q.wValue = MU::kRegErrorStatus << 8;
    q.wIndex = MU::kUnit << 8;
    q.wLength = 1;
    q.pData = &s;
    cam.handle(q);
    return s;
}

// Packet `at` of a phase: the chunk copied into the packet buffer.
uint32_t fillPacket(std::vector<uint8_t>& pkt, uint8_t state, const uint8_t* src, uint32_t at, uint32_t total) {
    uint32_t n = std::min(kPayload, total - at);
    pkt[0] = state;
    put32(&pkt[1], at);
    put32(&pkt[5], total);
    put32(&pkt[9], n);
    std::memcpy(&pkt[13], src + at, n);
    return n;
}

void BM_CameraTakesImage(benchmark::State& st) {
    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    const auto& img = image();
    std::vector<uint8_t> header(MU::kFileHeaderSize, 0);
    std::memcpy(header.data(), "P8_V9.2.0.img", 13);
    put32(&header[128], kImageSize);
    auto d = md5(img);
    std::memcpy(&header[132], d.data(), 16);
    std::vector<uint8_t> pkt(MU::kDefaultPackageSize, 0);
    for (auto _ : st) {
        uint8_t idle[5] = {MU::IDLE}, mtd[5] = {MU::MTD};
        send(*cam, MU::kRegState, idle, 5);
        send(*cam, MU::kRegState, mtd, 5);
        fillPacket(pkt, MU::DATA_STATE_START, header.data(), 0, MU::kFileHeaderSize);
        send(*cam, MU::kRegPacket, pkt.data(), MU::kDefaultPackageSize);
        for (uint32_t at = 0; at < kImageSize;) {
            at += fillPacket(pkt, MU::DATA_STATE_SYNC, img.data(), at, kImageSize);
            send(*cam, MU::kRegPacket, pkt.data(), MU::kDefaultPackageSize);
        }
        if (errorStatus(*cam) != 0) st.SkipWithError("image refused");
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

void BM_Floor(benchmark::State& st) {
    const auto& img = image();
    std::vector<uint8_t> pkt(MU::kDefaultPackageSize, 0);
    std::vector<uint8_t> digest(16);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : st) {
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        for (uint32_t at = 0; at < kImageSize;) {
            uint32_t n = fillPacket(pkt, MU::DATA_STATE_SYNC, img.data(), at, kImageSize);
            EVP_DigestUpdate(ctx, &pkt[13], n);
            at += n;
        }
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, digest.data(), &len);
        benchmark::DoNotOptimize(digest.data());
    }
    EVP_MD_CTX_free(ctx);
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

BENCHMARK(BM_CameraTakesImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
