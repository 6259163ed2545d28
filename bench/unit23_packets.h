// Raw packet writes to a virtual camera's maintenance unit, for the
// benchmarks that measure what the camera's side costs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace quarvel::bench {

using MU = sim::MaintenanceUnit;
constexpr uint32_t kPayload = MU::kDefaultPackageSize - MU::kPacketHeaderSize;

// One SET_CUR of a unit-23 register, straight to the camera.
inline int32_t send(sim::VirtualCamera& cam, uint8_t sel, uint8_t* data, uint16_t len) {
    usb::ControlRequest q;
    q.bmRequestType = usb::kRequestTypeSet;
    q.bRequest = usb::UVC_SET_CUR;
    q.wValue = static_cast<uint16_t>(sel << 8);
    q.wIndex = static_cast<uint16_t>(MU::kUnit << 8);
    q.wLength = len;
    q.pData = data;
    return cam.handle(q);
}

// Packet `at` of a phase: the chunk copied into the packet buffer.
inline uint32_t fillPacket(std::vector<uint8_t>& pkt, uint8_t state, const uint8_t* src, uint32_t at, uint32_t total) {
    uint32_t n = std::min(kPayload, total - at);
    pkt[0] = state;
    writeLe32(&pkt[1], at);
    writeLe32(&pkt[5], total);
    writeLe32(&pkt[9], n);
    std::memcpy(&pkt[13], src + at, n);
    return n;
}

// The camera takes a whole image: MTD state, the 165-byte header, then every
// chunk, each copied once into the package-sized buffer `pkt`.
inline void sendImage(sim::VirtualCamera& cam, const std::vector<uint8_t>& header, const std::vector<uint8_t>& img,
                      std::vector<uint8_t>& pkt) {
    uint8_t idle[5] = {MU::IDLE}, mtd[5] = {MU::MTD};
    send(cam, MU::kRegState, idle, 5);
    send(cam, MU::kRegState, mtd, 5);
    fillPacket(pkt, MU::DATA_STATE_START, header.data(), 0, MU::kFileHeaderSize);
    send(cam, MU::kRegPacket, pkt.data(), MU::kDefaultPackageSize);
    const auto total = static_cast<uint32_t>(img.size());
    for (uint32_t at = 0; at < total;) {
        at += fillPacket(pkt, MU::DATA_STATE_SYNC, img.data(), at, total);
        send(cam, MU::kRegPacket, pkt.data(), MU::kDefaultPackageSize);
    }
}

}  // namespace quarvel::bench
