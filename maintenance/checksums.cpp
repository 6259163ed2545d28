/*
 * Computes CRC-32 with zlib and MD5 with OpenSSL's EVP calls. The MD5 functions share one path:
 * md5Begin(), updates, then md5End(); file_md5sum() opens its file and leaves the rest to
 * fd_md5sum(). Results are 0 or -1, so a caller compares with 0 and does not read them as true or
 * false.
 */
#include "maintenance/checksums.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace quarvel {

namespace {

constexpr size_t kMd5Block = 64 * 1024;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx md5Begin() {
    MdCtx ctx(EVP_MD_CTX_new());
    // A failed start gives the same null as a failed allocation, so callers have one case to test.
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ctx.reset();
    return ctx;
}

bool md5End(EVP_MD_CTX* ctx, uint8_t* digest) {
    unsigned int n = 0;
    return EVP_DigestFinal_ex(ctx, digest, &n) == 1 && n == kMd5Size;
}

}  // namespace

uint32_t crc32Of(const void* data, size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    // zlib's length is a uInt: feed long buffers in slices.
    while (length > 0) {
        // The running value carries over, so slices give the same result as one pass: 2.5 GiB goes
        // in as 1, 1 and 0.5 GiB.
        const uInt n = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = crc32(crc, p, n);
        p += n;
        length -= n;
    }
    return static_cast<uint32_t>(crc);
}

int32_t buff_md5sum(const void* buffer, size_t length, uint8_t* digest) {
    if (!buffer || !digest) return -1;
    MdCtx ctx = md5Begin();
    if (!ctx || EVP_DigestUpdate(ctx.get(), buffer, length) != 1 || !md5End(ctx.get(), digest)) return -1;
    return 0;
}

int32_t fd_md5sum(int fd, uint64_t length, uint8_t* digest, uint64_t* hashed) {
    if (fd < 0 || !digest) return -1;
    MdCtx ctx = md5Begin();
    if (!ctx) return -1;
    // Blocks large enough that the digest, not the reads, sets the pace.
    std::vector<unsigned char> block(kMd5Block);
    uint64_t done = 0;
    while (done < length) {
        // The minimum is taken in 64 bits, so UINT64_MAX works as "to the end". A length of 100000
        // asks for 65536 bytes, then 34464.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), length - done));
        const ssize_t n = pread(fd, block.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            perror("read");
            return -1;
        }
        // The file ended before `length`: still a success, and *hashed tells the caller how far it
        // got.
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(n)) != 1) return -1;
        done += static_cast<uint64_t>(n);
    }
    if (hashed) *hashed = done;
    return md5End(ctx.get(), digest) ? 0 : -1;
}

int32_t file_md5sum(const char* path, uint8_t* digest) {
    if (!path || !digest) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror("open");
        return -1;
    }
    const int32_t rc = fd_md5sum(fd, UINT64_MAX, digest, nullptr);
    close(fd);
    return rc;
}

void md5_to_hex(const uint8_t* digest, char* text) {
    static const char* hex = "0123456789abcdef";
    // Starts at the present terminator, so `text` must already be a terminated string.
    char* out = text + strlen(text);
    for (size_t i = 0; i < kMd5Size; ++i) {
        *out++ = hex[digest[i] >> 4];
        *out++ = hex[digest[i] & 15];
    }
    *out = '\0';
}

int32_t md5_compare(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, kMd5Size) == 0 ? 0 : -1; }

}  // namespace quarvel
