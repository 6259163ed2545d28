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
#include "unit23_packets.h"

namespace {

using namespace quarvel;
using MU = sim::MaintenanceUnit;
using bench::fillPacket;

constexpr uint32_t kImageSize = 16u << 20;

// Built on the first call and shared from then on. Both benchmarks call it ahead of their loops,
// so filling the 16 MiB is never timed.
const std::vector<uint8_t>& image() {
    static std::vector<uint8_t> img = [] {
        std::vector<uint8_t> b(kImageSize);
        // The product alone repeats every 256 bytes; the shifted term adds one more every 2048, so
        // byte 0 is 0 and byte 2048 is 1.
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

uint8_t errorStatus(sim::VirtualCamera& cam) {
    // A value other than 0 to begin with: if the request leaves it unwritten, the caller sees an
    // error, not success.
    uint8_t s = 0xFF;
    usb::ControlRequest q;
    q.bmRequestType = usb::kRequestTypeGet;
    q.bRequest = usb::UVC_GET_CUR;
    // UVC carries the selector in the high byte of wValue and the unit in the high byte of wIndex.
    q.wValue = MU::kRegErrorStatus << 8;
    q.wIndex = MU::kUnit << 8;
    q.wLength = 1;
    q.pData = &s;
    cam.handle(q);
    return s;
}

void BM_CameraTakesImage(benchmark::State& st) {
    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    const auto& img = image();
    std::vector<uint8_t> header(MU::kFileHeaderSize, 0);
    std::memcpy(header.data(), "P8_V9.2.0.img", 13);
    // The size fills bytes 128 to 131, little-endian, and the digest follows at 132 to 147. It is
    // computed before the loop, so this hashing stays out of the figure.
    writeLe32(&header[128], kImageSize);
    auto d = md5(img);
    std::memcpy(&header[132], d.data(), 16);
    std::vector<uint8_t> pkt(MU::kDefaultPackageSize, 0);
    for (auto _ : st) {
        bench::sendImage(*cam, header, img, pkt);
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
        // The step is whatever fillPacket reports as placed, so a shorter last chunk needs no case
        // of its own.
        for (uint32_t at = 0; at < kImageSize;) {
            uint32_t n = fillPacket(pkt, MU::DATA_STATE_SYNC, img.data(), at, kImageSize);
            // Hashes the copy in the packet, whose payload starts at byte 13, not the source
            // image.
            EVP_DigestUpdate(ctx, &pkt[13], n);
            at += n;
        }
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, digest.data(), &len);
        // Keeps the compiler from treating the digest as unused.
        benchmark::DoNotOptimize(digest.data());
    }
    EVP_MD_CTX_free(ctx);
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

BENCHMARK(BM_CameraTakesImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
