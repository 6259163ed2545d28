/*
 * Sends a file to the camera and receives one from it, as a fixed-size header with name, size and
 * MD5 followed by the contents in chunks. SendFile() makes the digest first, then enters the
 * command, sends the header and lets sendChunks() pull the contents through FileChunks.
 * ReceiveFile() sends a header that holds just the wanted name, reads the camera's header, writes
 * the chunks to an IncomingFile and places it once the digest read back from it matches. Failures
 * return kMaintFailed; ReceiveControl carries the reason where the file itself failed or the
 * caller stopped.
 */
#include "maintenance/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maintenance/checksums.h"
#include "maintenance/incoming_file.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"
#include "maintenance/unique_fd.h"
#include "usb/little_endian.h"

namespace quarvel {

// Splits the last path component at its last dot, and the dot stays with the extension:
// "/a/b.tar.gz" gives "b.tar" and ".gz", ".profile" gives an empty name and ".profile". Both
// buffers must hold kSplitBufferSize bytes; the length check leaves room for the terminator in
// either.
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

int32_t fpError(const char* path) {
    reportLine("fp error,path:%s\n", path);
    return kMaintFailed;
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
    // Zeroed because md5_to_hex() appends at the terminator it finds.
    char text[2 * kMd5Size + 1] = {};
    md5_to_hex(digest, text);
    return text;
}

// Sends a file header as START packets, checking the error status after each.
int32_t sendHeader(UpgradeHandle* handle, const uint8_t* header) {
    return sendChunks(handle, DATA_STATE_START, header, kFileHeaderSize, true, false);
}

// The chunks of a file being sent, read from it a block at a time: what a
// send holds in memory does not grow with the file.
class FileChunks {
public:
    // Borrows the descriptor and the path: both must outlive this object.
    FileChunks(int fd, const char* path) : fd_(fd), path_(path), block_(kBlockSize) {}

    bool read(uint32_t offset, uint32_t length, uint8_t* into) {
        const uint64_t end = static_cast<uint64_t>(offset) + length;
        // A chunk that is not wholly in the block starts a new block at its own offset, so it is
        // never pieced together from two. With 262144 bytes held from 0, a chunk of 500 at 262000
        // ends at 262500 and refills from 262000. Going back to an earlier offset refills too.
        if (offset < start_ || end > start_ + filled_) {
            if (!fill(offset, length)) {
                fpError(path_);
                return false;
            }
        }
        std::memcpy(into, block_.data() + (offset - start_), length);
        return true;
    }

private:
    // Many packets' worth per read: the reads cost next to nothing beside the
    // packets.
    static constexpr size_t kBlockSize = 256 * 1024;

    // Reads the block that starts at `offset`; false when the file no longer
    // holds `length` bytes there.
    bool fill(uint32_t offset, uint32_t length) {
        start_ = offset;
        filled_ = 0;
        while (filled_ < block_.size()) {
            const ssize_t n = pread(fd_, block_.data() + filled_, block_.size() - filled_,
                                    static_cast<off_t>(start_ + filled_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled_ += static_cast<size_t>(n);
        }
        // A short block is normal near the end of the file; what counts is that this chunk is in
        // it. A chunk longer than the block can never be.
        return filled_ >= length;
    }

    int fd_;
    const char* path_;
    std::vector<uint8_t> block_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

}  // namespace

int32_t SendFile(UpgradeHandle* handle, uint8_t command, const char* path) {
    if (!handle || !path) return parameterError();
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;
    // Non-blocking so that a FIFO or a device node cannot hold the open.
    const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // Asked of the open descriptor, not the path, so that type and size belong to the very file
    // that is read below.
    struct stat st {};
    if (!file.ok() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fpError(path);
    // The header's size field is 32 bits wide.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        reportLine("file size error,path:%s\n", path);
        return kMaintFailed;
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    // The header carries the digest and goes first: the file is read twice,
    // once for its digest and once as it is sent, never held whole.
    uint8_t digest[kMd5Size];
    uint64_t hashed = 0;
    // A file that shrank since fstat() gives fewer bytes than the header would promise. Bytes
    // added since then are neither hashed nor sent.
    if (fd_md5sum(file.get(), size, digest, &hashed) != 0 || hashed != size) {
        // The digest could not be made over the file's whole size.
        reportLine("buff_md5sum error!\n");
        return kMaintFailed;
    }
    reportLine("send file:%s\n", path);
    reportLine("file size:%u, MD5:%s\n", size, md5Hex(digest).c_str());

    char name[kSplitBufferSize], ext[kSplitBufferSize];
    if (_split_name_ext(path, name, ext) != 0) {
        reportLine("_split_name_ext error\n");
        return kMaintFailed;
    }
    const size_t nameLen = strlen(name), extLen = strlen(ext);
    if (nameLen + extLen > kMaxFileNameLen) {
        reportLine("file name len error\n");
        return kMaintFailed;
    }
    // Zeroed, so what follows the name is padding. "/tmp/fw.bin" puts "fw" and ".bin" side by
    // side, 6 bytes, without the folder.
    uint8_t header[kFileHeaderSize] = {};
    std::memcpy(header + kFileHeaderName, name, nameLen);
    std::memcpy(header + kFileHeaderName + nameLen, ext, extLen);
    writeLe32(header + kFileHeaderFileSize, size);
    std::memcpy(header + kFileHeaderMd5, digest, kMd5Size);

    // Held until the return, over the header, the chunks and the last status check. The file's own
    // checks come before it, so a file that fails them starts no command.
    const CameraHold hold(handle);
    if (enterCommand(handle, hold, command) != 0) return kMaintFailed;
    if (sendHeader(handle, header) != 0) return kMaintFailed;
    // An empty file is complete with its header, whose status sendHeader() has already checked.
    if (size > 0) {
        FileChunks chunks(file.get(), path);
        auto source = [&chunks](uint32_t offset, uint32_t length, uint8_t* into) {
            return chunks.read(offset, length, into);
        };
        if (sendChunks(handle, DATA_STATE_SYNC, size, source, false, true) != 0) return kMaintFailed;
        const MaintenanceTiming timing = maintenanceTiming();
        maintenanceSleep(timing, timing.fileSettle);
        if (checkErrorStatus(handle) != 0) return kMaintFailed;
    }
    reportLine("\n");
    return kMaintOk;
}

namespace {

// Whether the caller asked the receive to end here; notes it.
bool stopAsked(ReceiveControl* control) {
    // Without a control or a stop function the transfer cannot be stopped. A stop returns the same
    // code as a failure, so the flag is what tells them apart.
    if (!control || !control->stop || !control->stop()) return false;
    control->stopped = true;
    return true;
}

// Reads the camera's file header; 0 or -1 ("GetUsbData error\n", or
// nothing when the caller stopped it).
int32_t receiveHeader(UpgradeHandle* handle, const MaintenanceTiming& timing, uint8_t* header,
                      ReceiveControl* control) {
    Packet p(*handle);
    StallWatch watch(timing);
    uint32_t received = 0;
    while (received < kFileHeaderSize) {
        if (stopAsked(control)) return kMaintFailed;
        NextPacket next = readDataPacket(handle, p, watch);
        if (next == NextPacket::Done) return kMaintOk;
        const uint64_t end = static_cast<uint64_t>(p.offset()) + p.length();
        // The end is summed in 64 bits, so a large offset cannot wrap round and pass; this check
        // keeps the copy below inside the header.
        if (next == NextPacket::Fail || end > kFileHeaderSize) {
            reportLine("GetUsbData error\n");
            return kMaintFailed;
        }
        std::memcpy(header + p.offset(), p.chunk(), p.length());
        received += p.length();
        if (end == p.total()) return kMaintOk;
    }
    return kMaintOk;
}

// Reads the file's chunks into `fd`; 0 or -1 with its line (none when the
// caller stopped it).
int32_t receiveBody(UpgradeHandle* handle, const MaintenanceTiming& timing, uint32_t size, int fd,
                    ReceiveControl* control) {
    Packet p(*handle);
    StallWatch watch(timing);
    auto progress = [](const Packet& pk) {
        reportLine("   receive file:%0.1f%%",
                   static_cast<double>(percentOf(static_cast<uint64_t>(pk.offset()) + pk.length(), pk.total())));
    };
    // Counts the bytes written. Chunks go into the file one after the other, not at their offsets,
    // so they must arrive in order; if they do not, the digest check in ReceiveFile() refuses the
    // file.
    uint32_t written = 0;
    while (written < size) {
        if (stopAsked(control)) return kMaintFailed;
        NextPacket next = readDataPacket(handle, p, watch, progress);
        if (next == NextPacket::Done) return kMaintOk;
        const uint32_t length = p.length();
        // A chunk may pass neither the bytes still missing nor the announced size: with 900 of
        // 1000 written, one of 200 is refused. The subtraction cannot wrap, since the loop runs
        // while written < size.
        if (next == NextPacket::Fail || length > size - written ||
            static_cast<uint64_t>(p.offset()) + length > size) {
            reportLine("GetUsbData error\n");
            return kMaintFailed;
        }
        if (!writeAll(fd, p.chunk(), length)) {
            // Taken before reportLine(), which could change errno.
            if (control) control->fileError = errno;
            reportLine("fwrite error\n");
            return kMaintFailed;
        }
        written += length;
        // The packet that reaches its own total ends the body, even if fewer than `size` bytes
        // were written; the digest then decides.
        if (static_cast<uint64_t>(p.offset()) + length == p.total()) return kMaintOk;
    }
    return kMaintOk;
}

}  // namespace

int32_t ReceiveFile(UpgradeHandle* handle, const char* directory, const char* name, ReceiveControl* control) {
    if (!handle || !directory || !name) return parameterError();
    const size_t nameLen = strlen(name);
    if (nameLen > kMaxFileNameLen) {
        reportLine("file name len error\n");
        return kMaintFailed;
    }
    // A failure of the file itself, with its reason for the caller.
    auto fileFailed = [control](int err, const std::string& path) {
        if (control) control->fileError = err;
        return fpError(path.c_str());
    };
    // Joined as they are, so `directory` must end with a slash: "/tmp" and "a.log" would make
    // "/tmpa.log".
    const std::string path = std::string(directory) + name;
    if (path.size() > kMaxPathLen) return fileFailed(ENAMETOOLONG, path);
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;

    uint8_t request[kFileHeaderSize] = {};
    std::memcpy(request + kFileHeaderName, name, nameLen);
    const CameraHold hold(handle);
    if (enterCommand(handle, hold, UPLOAD_FILE) != 0) return kMaintFailed;
    if (sendHeader(handle, request) != 0) return kMaintFailed;

    const MaintenanceTiming timing = maintenanceTiming();
    maintenanceSleep(timing, timing.fileSettle);
    uint8_t header[kFileHeaderSize] = {};
    if (receiveHeader(handle, timing, header, control) != 0) return kMaintFailed;
    const uint32_t size = readLe32(header + kFileHeaderFileSize);
    // Points into `header`, which must stay unchanged until the last report.
    const uint8_t* expected = header + kFileHeaderMd5;

    IncomingFile file(path);
    if (!file.ok()) return fileFailed(file.error(), path);
    if (receiveBody(handle, timing, size, file.fd(), control) != 0) return kMaintFailed;
    reportLine("\n");

    // The digest of what the file holds, read back from it.
    uint8_t digest[kMd5Size];
    // Reads from the file's start whatever position the writes left, and UINT64_MAX takes in the
    // whole file.
    if (fd_md5sum(file.fd(), UINT64_MAX, digest, nullptr) != 0) {
        reportLine("file_md5sum error\n");
        return kMaintFailed;
    }
    if (md5_compare(digest, expected) != 0) {
        reportLine("file md5 check error\n");
        reportLine("%s\n", md5Hex(expected).c_str());
        reportLine("%s\n", md5Hex(digest).c_str());
        return kMaintFailed;
    }
    // The last chance to stop: after this the file is put in place.
    if (stopAsked(control)) return kMaintFailed;
    // Both failures hand their error to the caller; they differ in the line they report.
    switch (file.place()) {
        case IncomingFile::Placed::Ok: break;
        case IncomingFile::Placed::WriteFailed:
            if (control) control->fileError = file.error();
            reportLine("fwrite error\n");
            return kMaintFailed;
        case IncomingFile::Placed::Failed: return fileFailed(file.error(), path);
    }
    reportLine("receive file:%s\n", path.c_str());
    reportLine("file size:%u, MD5:%s\n", size, md5Hex(expected).c_str());
    return kMaintOk;
}

}  // namespace quarvel
