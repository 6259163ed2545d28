#include "maintenance/checksums.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarvel {

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx md5Begin() {
    MdCtx ctx(EVP_MD_CTX_new());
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

int32_t file_md5sum(const char* path, uint8_t* digest) {
    if (!path || !digest) return -1;
    FILE* fp = fopen(path, "rbe");
    if (!fp) {
        perror("open");
        return -1;
    }
    MdCtx ctx = md5Begin();
    int32_t rc = ctx ? 0 : -1;
    unsigned char block[4096];
    while (rc == 0) {
        size_t n = fread(block, 1, sizeof block, fp);
        if (n > 0 && EVP_DigestUpdate(ctx.get(), block, n) != 1) rc = -1;
        if (n < sizeof block) {
            if (ferror(fp)) {
                perror("read");
                rc = -1;
            }
            break;
        }
    }
    fclose(fp);
    if (rc == 0 && !md5End(ctx.get(), digest)) rc = -1;
    return rc;
}

void md5_to_hex(const uint8_t* digest, char* text) {
    static const char* hex = "0123456789abcdef";
    char* out = text + strlen(text);
    for (size_t i = 0; i < kMd5Size; ++i) {
        *out++ = hex[digest[i] >> 4];
        *out++ = hex[digest[i] & 15];
    }
    *out = '\0';
}

int32_t md5_compare(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, kMd5Size) == 0 ? 0 : -1; }

}  // namespace quarvel
