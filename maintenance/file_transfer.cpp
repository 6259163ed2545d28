#include "maintenance/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "maintenance/checksums.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"

namespace quarvel {

int32_t _split_name_ext(const char* path, char* name, char* ext) {
    if (!path || !name || !ext) return -1;
    const char* slash = strrchr(path, '/');
    const char* component = slash ? slash + 1 : path;
    const size_t len = strlen(component);
    if (len >= kSplitBufferSize) return -1;
    const char* dot = strrchr(component, '.');
    const size_t nameLen = dot ? static_cast<size_t>(dot - component) : len;
    std::memcpy(name, component, nameLen);
    name[nameLen] = '\0';
    if (dot) {
        std::memcpy(ext, dot, len - nameLen);
        ext[len - nameLen] = '\0';
    } else {
        ext[0] = '\0';
    }
    return 0;
}

namespace {

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

int32_t fpError(const char* path) {
    reportLine("fp error,path:%s\n", path);
    return -1;
}

bool readAll(int fd, uint8_t* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string md5Hex(const uint8_t* digest) {
    char text[2 * kMd5Size + 1] = {};
    md5_to_hex(digest, text);
    return text;
}

// Sends a file header as START packets, checking the error status after each.
int32_t sendHeader(UpgradeHandle* handle, const uint8_t* header) {
    return sendChunks(handle, DATA_STATE_START, header, kFileHeaderSize, true, false);
}

}  // namespace

int32_t SendFile(UpgradeHandle* handle, uint8_t command, const char* path) {
    if (!handle || !path) return parameterError();
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;
    // Non-blocking so that a FIFO or a device node cannot hold the open.
    Fd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fpError(path);
    // The header's size field is 32 bits wide.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        reportLine("file size error,path:%s\n", path);
        return -1;
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    std::unique_ptr<uint8_t, FreeDeleter> data(static_cast<uint8_t*>(malloc(size ? size : 1)));
    if (!data) {
        reportLine("Run out of memory!\n");
        return -1;
    }
    if (!readAll(file.fd, data.get(), size)) return fpError(path);
    ::close(file.fd);
    file.fd = -1;

    uint8_t digest[kMd5Size];
    if (buff_md5sum(data.get(), size, digest) != 0) {
        reportLine("buff_md5sum error!\n");
        return -1;
    }
    reportLine("send file:%s\n", path);
    reportLine("file size:%u, MD5:%s\n", size, md5Hex(digest).c_str());

    char name[kSplitBufferSize], ext[kSplitBufferSize];
    if (_split_name_ext(path, name, ext) != 0) {
        reportLine("_split_name_ext error\n");
        return -1;
    }
    const size_t nameLen = strlen(name), extLen = strlen(ext);
    if (nameLen + extLen > kMaxFileNameLen) {
        reportLine("file name len error\n");
        return -1;
    }
    uint8_t header[kFileHeaderSize] = {};
    std::memcpy(header + kFileHeaderName, name, nameLen);
    std::memcpy(header + kFileHeaderName + nameLen, ext, extLen);
    writeLe32(header + kFileHeaderFileSize, size);
    std::memcpy(header + kFileHeaderMd5, digest, kMd5Size);

    const CameraHold hold(handle);
    if (enterCommand(handle, hold, command) != 0) return kMaintFailed;
    if (sendHeader(handle, header) != 0) return -1;
    if (size > 0) {
        if (sendChunks(handle, DATA_STATE_SYNC, data.get(), size, false, true) != 0) return -1;
        const MaintenanceTiming timing = maintenanceTiming();
        maintenanceSleep(timing, timing.fileSettle);
        if (checkErrorStatus(handle) != 0) return -1;
    }
    reportLine("\n");
    return 0;
}

namespace {

// The file being received: a temporary file beside the target, renamed into
// place once its digest matched, removed otherwise.
class PartialFile {
public:
    explicit PartialFile(const std::string& target) : temp_(target + ".partXXXXXX") {
        fd_ = mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ >= 0) fchmod(fd_, 0644);
    }
    ~PartialFile() {
        closeFd();
        if (!kept_) unlink(temp_.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return temp_; }
    bool closeFd() {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }
    bool moveTo(const std::string& target) {
        kept_ = rename(temp_.c_str(), target.c_str()) == 0;
        return kept_;
    }

private:
    std::string temp_;
    int fd_ = -1;
    bool kept_ = false;
};

// Reads the camera's file header; 0 or -1 ("GetUsbData error\n").
int32_t receiveHeader(UpgradeHandle* handle, const MaintenanceTiming& timing, uint8_t* header) {
    Packet p(*handle);
    StallWatch watch(timing);
    uint32_t received = 0;
    while (received < kFileHeaderSize) {
        NextPacket next = readDataPacket(handle, p, watch);
        if (next == NextPacket::Done) return 0;
        const uint64_t end = static_cast<uint64_t>(p.offset()) + p.length();
        if (next == NextPacket::Fail || end > kFileHeaderSize) {
            reportLine("GetUsbData error\n");
            return -1;
        }
        std::memcpy(header + p.offset(), p.chunk(), p.length());
        received += p.length();
        if (end == p.total()) return 0;
    }
    return 0;
}

// Reads the file's chunks into `out`; 0 or -1 with its line.
int32_t receiveBody(UpgradeHandle* handle, const MaintenanceTiming& timing, uint32_t size, int fd) {
    Packet p(*handle);
    StallWatch watch(timing);
    auto progress = [](const Packet& pk) {
        reportLine("   receive file:%0.1f%%",
                   static_cast<double>(percentOf(static_cast<uint64_t>(pk.offset()) + pk.length(), pk.total())));
    };
    uint32_t written = 0;
    while (written < size) {
        NextPacket next = readDataPacket(handle, p, watch, progress);
        if (next == NextPacket::Done) return 0;
        const uint32_t length = p.length();
        if (next == NextPacket::Fail || length > size - written ||
            static_cast<uint64_t>(p.offset()) + length > size) {
            reportLine("GetUsbData error\n");
            return -1;
        }
        if (!writeAll(fd, p.chunk(), length)) {
            reportLine("fwrite error\n");
            return -1;
        }
        written += length;
        if (static_cast<uint64_t>(p.offset()) + length == p.total()) return 0;
    }
    return 0;
}

}  // namespace

int32_t ReceiveFile(UpgradeHandle* handle, const char* directory, const char* name) {
    if (!handle || !directory || !name) return parameterError();
    const size_t nameLen = strlen(name);
    if (nameLen > kMaxFileNameLen) {
        reportLine("file name len error\n");
        return -1;
    }
    const std::string path = std::string(directory) + name;
    if (path.size() > kMaxPathLen) return fpError(path.c_str());
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;

    uint8_t request[kFileHeaderSize] = {};
    std::memcpy(request + kFileHeaderName, name, nameLen);
    const CameraHold hold(handle);
    if (enterCommand(handle, hold, UPLOAD_FILE) != 0) return kMaintFailed;
    if (sendHeader(handle, request) != 0) return -1;

    const MaintenanceTiming timing = maintenanceTiming();
    maintenanceSleep(timing, timing.fileSettle);
    uint8_t header[kFileHeaderSize] = {};
    if (receiveHeader(handle, timing, header) != 0) return -1;
    const uint32_t size = readLe32(header + kFileHeaderFileSize);
    const uint8_t* expected = header + kFileHeaderMd5;

    PartialFile file(path);
    if (!file.ok()) return fpError(path.c_str());
    if (receiveBody(handle, timing, size, file.fd()) != 0) return -1;
    if (!file.closeFd()) {
        reportLine("fwrite error\n");
        return -1;
    }
    reportLine("\n");

    uint8_t digest[kMd5Size];
    if (file_md5sum(file.path().c_str(), digest) != 0) {
        reportLine("file_md5sum error\n");
        return -1;
    }
    if (md5_compare(digest, expected) != 0) {
        reportLine("file md5 check error\n");
        reportLine("%s\n", md5Hex(expected).c_str());
        reportLine("%s\n", md5Hex(digest).c_str());
        return -1;
    }
    if (!file.moveTo(path)) return fpError(path.c_str());
    reportLine("receive file:%s\n", path.c_str());
    reportLine("file size:%u, MD5:%s\n", size, md5Hex(expected).c_str());
    return 0;
}

}  // namespace quarvel
