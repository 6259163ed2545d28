// The two checksums of the maintenance protocol: CRC-32 (IEEE 802.3, zlib's
// crc32) over a record, and the MD5 digest of a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

constexpr size_t kMd5Size = 16;

// CRC-32 of `length` bytes (reflected 0xEDB88320, initial and final XOR
// 0xFFFFFFFF).
uint32_t crc32Of(const void* data, size_t length);

// MD5 of a buffer into 16 bytes; 0, or -1 for a null buffer or digest.
int32_t buff_md5sum(const void* buffer, size_t length, uint8_t* digest);
// MD5 of a file read to its end; 0, or -1 when it cannot be opened or read
// (the system's error text goes to standard error after "open" or "read").
int32_t file_md5sum(const char* path, uint8_t* digest);
// MD5 of the first `length` bytes of an open file (from its start, whatever
// its offset), or of all of it when it is shorter; *hashed (may be null)
// receives how many bytes went in. 0, or -1 when a read fails ("read" and
// the system's error text on standard error).
int32_t fd_md5sum(int fd, uint64_t length, uint8_t* digest, uint64_t* hashed);
// Appends the 32 lower-case hexadecimal digits of a digest to `text` (33
// zeroed bytes, or a text with room for 32 more characters).
void md5_to_hex(const uint8_t* digest, char* text);
// 0 when the two digests are equal, -1 otherwise.
int32_t md5_compare(const uint8_t* a, const uint8_t* b);

}  // namespace quarvel
