// Files over the packet register: a 165-byte file header, then the file's
// bytes; the receiving side checks the MD5 digest the header carries.
//
// File header (little-endian):
//     0  128 bytes  file name with extension, no directory, NUL-terminated
//   128  u32        file size in bytes
//   132  16 bytes   MD5 digest of the file
//   148  17 bytes   reserved, zero
#pragma once

#include <cstdint>
#include <functional>

#include "maintenance/registers.h"
#include "maintenance/result.h"

namespace quarvel {

constexpr uint32_t kFileHeaderSize = 165;
constexpr size_t kFileHeaderName = 0;
constexpr size_t kFileHeaderFileSize = 128;
constexpr size_t kFileHeaderMd5 = 132;
constexpr size_t kMaxFileNameLen = 127;
constexpr size_t kSplitBufferSize = 256;  // the outputs of _split_name_ext
constexpr size_t kMaxPathLen = 255;       // a received file's path

// Sends the file at `path` with `command` (MTD, PKG, CONFIG, DNLOAD_FILE);
// Ok, Rejected or Failed (MaintResult).
int32_t SendFile(UpgradeHandle* handle, uint8_t command, const char* path);
// What the caller of a receive may ask of it, and learns beyond its result.
struct ReceiveControl {
    // Asked before each packet and before the file is put in place: true
    // ends the transfer there, a failure that leaves the target as it was.
    std::function<bool()> stop;
    // Set when the transfer ended so.
    bool stopped = false;
    // The errno of a failure of the file itself (it could not be made,
    // written or put in place); 0 otherwise.
    int fileError = 0;
};

// Asks the camera for the file `name` and stores it as `directory` followed
// directly by `name` (the directory ends with a path separator); Ok, Rejected or Failed (MaintResult).
// The file appears under its name only once its digest matched (see
// IncomingFile). `control` may be null.
int32_t ReceiveFile(UpgradeHandle* handle, const char* directory, const char* name,
                    ReceiveControl* control = nullptr);

// Splits the last component of `path` into name and extension (from the last
// dot on, dot included; empty when there is none). Both outputs hold
// kSplitBufferSize bytes. 0, or -1 for a null argument or a component longer
// than 255 characters.
int32_t _split_name_ext(const char* path, char* name, char* ext);

}  // namespace quarvel
