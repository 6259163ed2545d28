// The camera's log archive: a ustar archive of its log files, gzip'd, built
// in memory.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera_sim/maintenance_records.h"

namespace quarvel::sim {

namespace {

constexpr size_t kBlock = 512;
// The archive's files carry a fixed time, so that the same log packs into
// the same bytes.
constexpr unsigned long kFileTime = 1700000000;

void octal(uint8_t* field, size_t width, unsigned long value) {
    // width - 1 digits and a NUL, as tar writes numbers.
    std::snprintf(reinterpret_cast<char*>(field), width, "%0*lo", static_cast<int>(width - 1), value);
}

void appendFile(std::vector<uint8_t>& tar, const std::string& name, const std::string& content) {
    uint8_t h[kBlock] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 99));
    octal(h + 100, 8, 0644);
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    octal(h + 124, 12, content.size());
    octal(h + 136, 12, kFileTime);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    // The checksum is taken with its own field read as spaces.
    std::memset(h + 148, ' ', 8);
    unsigned long sum = 0;
    for (uint8_t b : h) sum += b;
    std::snprintf(reinterpret_cast<char*>(h + 148), 8, "%06lo", sum);
    h[155] = ' ';
    tar.insert(tar.end(), h, h + kBlock);
    tar.insert(tar.end(), content.begin(), content.end());
    tar.resize(tar.size() + (kBlock - content.size() % kBlock) % kBlock, 0);
}

}  // namespace

std::vector<uint8_t> gzipTar(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<uint8_t> tar;
    for (auto& [name, content] : files) appendFile(tar, name, content);
    tar.resize(tar.size() + 2 * kBlock, 0);  // end of archive

    z_stream zs{};
    // 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(tar.size())) + 32);
    zs.next_in = tar.data();
    zs.avail_in = static_cast<uInt>(tar.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

}  // namespace quarvel::sim
