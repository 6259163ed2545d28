// What the maintenance unit tells about the camera: the attribute records it
// sends for the GET_* commands, the versions they carry, and the log archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera_sim/virtual_camera.h"

namespace quarvel::sim {

struct FirmwareVersion {
    uint32_t major = 0, minor = 0, patch = 0;
    std::string text() const;  // "9.1.7"
    bool operator==(const FirmwareVersion&) const = default;
};

// "<a>.<b>.<c>" at the start of `s` (the rest of `s` may follow).
std::optional<FirmwareVersion> parseVersion(std::string_view s);
// The version an image's file name carries as "_V<a>.<b>.<c>", if any.
std::optional<FirmwareVersion> versionInImageName(std::string_view name);

// Everything the records are made of.
struct DeviceIdentity {
    CameraFacts facts;
    FirmwareVersion software;
    FirmwareVersion soc;
    std::string build;          // the build stamp of the running firmware
    uint32_t chipId = 0;
    uint32_t flashSize = 0;
    bool hasUvcConfig = true;   // flags of the USB configuration record
    bool hasUacConfig = true;
};

// Sizes of the attribute records as the camera sends them.
constexpr size_t kHwInfoSize = 45;
constexpr size_t kSofInfoSize = 111;
constexpr size_t kAppConfigSize = 9;
constexpr size_t kUsbConfigSize = 213;
constexpr size_t kUvcConfigSize = 68;
constexpr size_t kUacConfigSize = 6;
constexpr size_t kSerialRecordSize = 64;

// The record a fetch command produces (GET_SN and GET_HW_INFO .. GET_UAC_CONFIG);
// nullopt for any other command.
std::optional<std::vector<uint8_t>> attributeRecord(uint8_t command, const DeviceIdentity& id);

// A gzip'd ustar archive of the given (name, content) files.
std::vector<uint8_t> gzipTar(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace quarvel::sim
