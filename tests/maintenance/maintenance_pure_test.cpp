// The pure parts of the maintenance protocol: checksums against their
// published vectors, the code tables, path splitting and line shortening.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "maintenance/checksums.h"
#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/status.h"

namespace quarvel {
namespace {

// Hashes a string and returns the digest as hex text, so the suite below can compare it with
// printed digests. The length comes from the string's size, so an empty string is hashed as a
// valid pointer with length 0. The check is an EXPECT because gtest's ASSERT macros only work in
// functions that return void.
std::string md5Text(const std::string& s) {
    uint8_t d[kMd5Size];
    EXPECT_EQ(buff_md5sum(s.data(), s.size(), d), 0);
    // Sixteen digest bytes make 32 hex digits, and the last place holds the terminating zero.
    char text[33] = {};
    md5_to_hex(d, text);
    return text;
}

// The nine digits are the customary CRC-32 test input. Empty input gives 0 because the all-ones
// start value and the final inversion cancel each other out.
TEST(MaintenanceChecksums, Crc32CheckValue) {
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of("", 0), 0u);
}

TEST(MaintenanceChecksums, Md5Rfc1321Suite) {
    const struct {
        const char* in;
        const char* out;
    } kSuite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The inputs also reach MD5's padding edges: 62 characters leave no room in a 64-byte block
    // for the marker and the 8-byte length, so the padding spills into a second block, and 80
    // characters fill more than one block by themselves.
    for (const auto& c : kSuite) EXPECT_EQ(md5Text(c.in), c.out) << c.in;
}

TEST(MaintenanceChecksums, FileDigestMatchesBufferAndFailsOnMissingFile) {
    // Larger than one 4096-byte block, and not a multiple of it.
    std::string data(10000, '\0');
    // The values wrap through all 256 byte values, zero included, so both digests must go by
    // length and not stop at a zero byte. The 10000 bytes make two full blocks of 4096 and a rest
    // of 1808.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string path = testing::TempDir() + "md5_file.bin";
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    fwrite(data.data(), 1, data.size(), fp);
    fclose(fp);
    uint8_t a[kMd5Size], b[kMd5Size];
    ASSERT_EQ(file_md5sum(path.c_str(), a), 0);
    ASSERT_EQ(buff_md5sum(data.data(), data.size(), b), 0);
    EXPECT_EQ(md5_compare(a, b), 0);
    // One flipped bit in the last byte shows that the comparison covers all 16 bytes. A difference
    // is reported as -1.
    b[15] ^= 1;
    EXPECT_EQ(md5_compare(a, b), -1);
    EXPECT_EQ(file_md5sum((path + ".missing").c_str(), a), -1);
    // A null buffer is refused even with length 0, unlike the empty string in the suite above,
    // which has a valid pointer and a digest.
    EXPECT_EQ(buff_md5sum(nullptr, 0, a), -1);
    remove(path.c_str());
}

// A code without an entry gives the text "unknown" and not a null pointer, so the result can be
// printed directly. The checks sit at the tables' edges, such as 20 and 21 for the error status,
// and in the gaps of the state table, such as 5 and 200.
TEST(MaintenanceNames, TablesAndUnknowns) {
    EXPECT_STREQ(StateName(0), "IDLE");
    EXPECT_STREQ(StateName(36), "UPLOAD_FILE");
    EXPECT_STREQ(StateName(133), "UPGRADE_WAIT_RST");
    EXPECT_STREQ(StateName(255), "STATE_ERROR");
    EXPECT_STREQ(StateName(5), "unknown");
    EXPECT_STREQ(StateName(200), "unknown");
    EXPECT_STREQ(DataStateName(4), "DATA_STATE_ERROR");
    EXPECT_STREQ(DataStateName(5), "unknown");
    EXPECT_STREQ(ErrorStatusName(0), "ERROR_STATU0");
    EXPECT_STREQ(ErrorStatusName(5), "STATUS_CHECK_ERASED");
    EXPECT_STREQ(ErrorStatusName(20), "ERROR_STATUS_SIZE");
    EXPECT_STREQ(ErrorStatusName(21), "unknown");
    EXPECT_STREQ(UsbSpeedName(3), "high-speed");
    EXPECT_STREQ(UsbSpeedName(5), "super-speed");
    EXPECT_STREQ(UsbSpeedName(6), "unknown");
}

// The directory part is dropped and the rest is split at its last dot, which stays with the
// extension. A dot in a directory, as in "/a.dir/file", does not count.
TEST(MaintenanceSplit, NameAndExtension) {
    const struct {
        const char* path;
        const char* name;
        const char* ext;
    } kCases[] = {
        {"/a/b/cam.r2.img", "cam.r2", ".img"},
        {"/a/b/README", "README", ""},
        {"cam.gz", "cam", ".gz"},
        {"/a.dir/file", "file", ""},
        {"/a/b/", "", ""},
        {"fw.img.bak", "fw.img", ".bak"},
    };
    for (const auto& c : kCases) {
        // The buffers are left unset on each turn, so an expected empty name or extension must
        // have been written by the call.
        char name[kSplitBufferSize], ext[kSplitBufferSize];
        ASSERT_EQ(_split_name_ext(c.path, name, ext), 0) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char name[kSplitBufferSize], ext[kSplitBufferSize];
    EXPECT_EQ(_split_name_ext(nullptr, name, ext), -1);
    // A name of 255 characters still fits and one of 256 is refused with -1 instead of being cut.
    // The "/x/" in front does not count towards the length.
    EXPECT_EQ(_split_name_ext(("/x/" + std::string(255, 'a')).c_str(), name, ext), 0);
    EXPECT_EQ(_split_name_ext(("/x/" + std::string(256, 'a')).c_str(), name, ext), -1);
}

TEST(MaintenanceStatus, LongLinesAreCutAtACharacterAndKeepTheirNewline) {
    EXPECT_EQ(shortenLine("short\n"), "short\n");
    std::string longLine = std::string(300, 'x') + "\n";
    // The line goes from 301 bytes to 254 times 'x' plus the newline, which takes the last place
    // within the limit.
    std::string cut = shortenLine(longLine);
    EXPECT_EQ(cut.size(), kStatusLineMax);
    EXPECT_EQ(cut.back(), '\n');
    // A character straddling the cut is dropped whole; a byte that is no
    // part of a valid character is one of its own, and the cut never steps
    // back past the line's own text.
    const std::string x254(254, 'x'), x253(253, 'x'), x252(252, 'x');
    const std::string loneBytes(300, '\x80');
    // The limit is 255 bytes. After 254 'x' one byte is left, so a two-byte character goes
    // entirely and 254 remain. After 253 'x' the overlong form counts as three separate bytes, and
    // two of them still fit.
    const struct {
        const char* what;
        std::string line, cut;
    } kCuts[] = {
        {"two bytes across", x254 + "\xc3\xa9" + "yyyy", x254},
        {"three bytes across", x253 + "\xe2\x82\xac" + "yy", x253},
        {"four bytes across", x252 + "\xf0\x9f\x98\x80" + "yy", x252},
        {"whole before lone bytes", x253 + "\xc3\xa9" + "\x80\x80", x253 + "\xc3\xa9"},
        {"lead byte of nothing", x254 + "\xe2\x82" + "yy", x254 + "\xe2"},
        {"overlong form", x253 + "\xe0\x80\x80" + "yy", x253 + "\xe0\x80"},
        {"lone bytes after text", "FileName:" + loneBytes + "\n",
         "FileName:" + loneBytes.substr(0, kStatusLineMax - 10) + "\n"},
    };
    for (const auto& c : kCuts) EXPECT_EQ(shortenLine(c.line), c.cut) << c.what;

    std::string seen, echoed;
    // Both setters return the function they replace. The lambdas refer to local strings, so the
    // old functions must be put back before the test ends.
    auto oldSink = setStatusSink([&](const std::string& l) { seen += l; });
    auto oldEcho = setStatusEcho([&](const std::string& l) { echoed += l; });
    // The formatted text has 14 + 400 + 1 = 415 bytes, so it is shortened on its way out, and sink
    // and echo must receive the same cut line.
    reportLine("fp error,path:%s\n", std::string(400, 'p').c_str());
    setStatusSink(oldSink);
    setStatusEcho(oldEcho);
    EXPECT_EQ(seen.size(), kStatusLineMax);
    EXPECT_EQ(seen.rfind("fp error,path:ppp", 0), 0u);
    EXPECT_EQ(seen.back(), '\n');
    EXPECT_EQ(echoed, seen);
}

}  // namespace
}  // namespace quarvel
