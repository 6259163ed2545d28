// The texts a camera reports about itself: the attribute records of a
// maintenance handle filled from the fuzzer's bytes, made into the device
// report; the device model text checked against an upgrade file's name; a
// serial number to be written.
//
// Input: the version, hardware, software and USB configuration records (each
// its field's size, as the camera sent it), then a file name, then a serial
// number (NUL-separated texts), then a status line (the rest).
//
// Checked: the report holds at most 511 bytes, opens with the maker's notice,
// ends with a line end, and is well-formed UTF-8 whenever the record texts
// are; a package file is refused for its extension or its model exactly as
// the name says; a serial number is refused unless it has 1 to 63
// characters; every status line fits its 255 characters, and one that is
// shortened keeps its own text up to the cut and no split character.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "maintenance/file_transfer.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/upgrade.h"

namespace {

using namespace quarvel;
using namespace quarvel::fuzz;

std::vector<std::string> g_lines;

template <size_t N>
void fill(FuzzedDataProvider& in, uint8_t (&field)[N]) {
    std::memset(field, 0, N);
    in.ConsumeData(field, N);
}

// Name and extension of a path's last component, as the upgrade file check
// reads them; false for a component too long to split.
bool split(const std::string& path, std::string& name, std::string& ext) {
    const size_t slash = path.rfind('/');
    const std::string component = slash == std::string::npos ? path : path.substr(slash + 1);
    if (component.size() >= kSplitBufferSize) return false;
    const size_t dot = component.rfind('.');
    name = component.substr(0, dot);
    ext = dot == std::string::npos ? "" : component.substr(dot);
    return true;
}

void checkLines() {
    for (const std::string& line : g_lines) FUZZ_CHECK(line.size() <= kStatusLineMax);
    g_lines.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        quietSinks([](const std::string& line) { g_lines.push_back(line); });
        return true;
    }();
    (void)once;
    FuzzedDataProvider in(data, size);
    UpgradeHandle h;  // no channel: nothing reaches a camera
    fill(in, h.upgradeVersion);
    fill(in, h.hwInfo);
    fill(in, h.sofInfo);
    fill(in, h.usbConfig);

    // The report.
    const std::string report = DeviceReport(h);
    FUZZ_CHECK(report.size() <= kDeviceReportMax);
    FUZZ_CHECK(report.rfind("QUARVEL Webcam Console\n", 0) == 0);
    FUZZ_CHECK(!report.empty() && report.back() == '\n');
    const std::string model = recordText(h.sofInfo + rec::kSofModel, rec::kSofTextLen);
    const std::string texts[] = {
        model,
        recordText(h.sofInfo + rec::kSofText1, rec::kSofTextLen),
        recordText(h.sofInfo + rec::kSofText2, rec::kSofTextLen),
        recordText(h.usbConfig + rec::kUsbName, rec::kUsbTextLen),
        recordText(h.usbConfig + rec::kUsbSerial, rec::kUsbTextLen),
    };
    bool textsValid = true;
    for (const std::string& t : texts) {
        FUZZ_CHECK(t.size() <= rec::kUsbTextLen && t.find('\0') == std::string::npos);
        textsValid = textsValid && validUtf8(t);
    }
    if (textsValid) FUZZ_CHECK(validUtf8(report));

    // A package file's name against the device model text.
    const std::string path = "/nonexistent-quarvel-fuzz/" + in.ConsumeRandomLengthString(400);
    const std::string cpath = path.c_str();  // what the C string carries
    std::string name, ext;
    const int32_t rc = PKG_Upgrade(&h, cpath.c_str());
    if (!split(cpath, name, ext)) {
        FUZZ_CHECK(rc == -1);
    } else if (ext != ".pkg") {
        FUZZ_CHECK(rc == 22);
        FUZZ_CHECK(!g_lines.empty() && g_lines.back() == "file type error\n");
    } else if (!model.empty() && name.find(model) == std::string::npos) {
        FUZZ_CHECK(rc == 22);
        FUZZ_CHECK(!g_lines.empty() && g_lines.back().rfind("device model error! FileName:", 0) == 0);
        FUZZ_CHECK(g_lines.back().back() == '\n');
        if (validUtf8(name) && validUtf8(model)) FUZZ_CHECK(validUtf8(g_lines.back()));
    } else {
        FUZZ_CHECK(rc == -1);  // accepted, then not found
    }
    checkLines();

    // A serial number.
    const std::string serial = in.ConsumeRandomLengthString(100);
    const size_t len = std::strlen(serial.c_str());
    const int32_t snRc = SetUsbSn(&h, serial.c_str());
    const bool printable = std::all_of(serial.c_str(), serial.c_str() + len,
                                       [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (len == 0 || len >= kSerialSize || !printable)
        FUZZ_CHECK(snRc == 22);
    else
        FUZZ_CHECK(snRc == -1);  // accepted, and no camera to take it
    checkLines();

    // A status line of any bytes, shortened: its own text up to the cut,
    // which steps back only over a character it would split (at most three
    // bytes), and keeps the line end.
    const std::string text = in.ConsumeRemainingBytesAsString();
    const std::string cut = shortenLine(text);
    if (text.size() <= kStatusLineMax) {
        FUZZ_CHECK(cut == text);
    } else {
        const bool newline = text.back() == '\n';
        const size_t room = kStatusLineMax - (newline ? 1 : 0);
        FUZZ_CHECK(!newline || cut.back() == '\n');
        const std::string_view kept = std::string_view(cut).substr(0, cut.size() - (newline ? 1 : 0));
        FUZZ_CHECK(kept.size() <= room && kept.size() + 3 >= room);
        FUZZ_CHECK(std::string_view(text).substr(0, kept.size()) == kept);
        if (validUtf8(std::string_view(text).substr(0, text.size() - (newline ? 1 : 0)))) FUZZ_CHECK(validUtf8(kept));
    }
    return 0;
}
