// list, controls, get, set, ptz: the control channel's work for scripts.
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "cli/cli.h"
#include "control_channel/catalogue.h"
#include "control_channel/ptz.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/report.h"
#include "usb/little_endian.h"

namespace quarvel::cli {

namespace {

// How a control's value reads as a signed decimal in the camera's own units.
enum class Form {
    Integer,      // a little-endian integer of the control's size
    TuningByte,   // unit 16: one unsigned byte
    SignedByte,   // unit 16: one byte, two's complement
    Text,         // the device information text
    PanTilt,      // two signed 32-bit numbers: pan, tilt (1/3600 degree)
};

struct NamedControl {
    const char* name;
    int32_t type, id;
    Form form;
};

const NamedControl kNames[] = {
    {"brightness", MSG_TYPE_PU, 2, Form::Integer},
    {"contrast", MSG_TYPE_PU, 3, Form::Integer},
    {"hue", MSG_TYPE_PU, 6, Form::Integer},
    {"saturation", MSG_TYPE_PU, 7, Form::Integer},
    {"sharpness", MSG_TYPE_PU, 8, Form::Integer},
    {"gamma", MSG_TYPE_PU, 9, Form::Integer},
    {"white-balance", MSG_TYPE_PU, 10, Form::Integer},
    {"white-balance-auto", MSG_TYPE_PU, 11, Form::Integer},
    {"backlight", MSG_TYPE_PU, 1, Form::Integer},
    {"gain", MSG_TYPE_PU, 4, Form::Integer},
    {"power-line", MSG_TYPE_PU, 5, Form::Integer},
    {"zoom", MSG_TYPE_CT, 11, Form::Integer},
    {"focus", MSG_TYPE_CT, 6, Form::Integer},
    {"focus-auto", MSG_TYPE_CT, 8, Form::Integer},
    {"exposure-mode", MSG_TYPE_CT, 2, Form::Integer},
    {"exposure", MSG_TYPE_CT, 4, Form::Integer},
    {"pan-tilt", MSG_TYPE_CT, 13, Form::PanTilt},
    {"nr2d", MSG_TYPE_VENDOR, 6, Form::TuningByte},
    {"nr3d", MSG_TYPE_VENDOR, 7, Form::TuningByte},
    {"device-info", MSG_TYPE_VENDOR, 9, Form::Text},
    {"exposure-comp-switch", MSG_TYPE_VENDOR, 10, Form::TuningByte},
    {"exposure-comp", MSG_TYPE_VENDOR, 11, Form::SignedByte},
    {"drc", MSG_TYPE_VENDOR, 12, Form::TuningByte},
    {"style", MSG_TYPE_VENDOR, 13, Form::TuningByte},
    {"blue-gain", MSG_TYPE_VENDOR, 14, Form::TuningByte},
    {"red-gain", MSG_TYPE_VENDOR, 15, Form::TuningByte},
    {"h264", MSG_TYPE_VENDOR, 18, Form::TuningByte},
    {"restore-defaults", MSG_TYPE_VENDOR, 23, Form::TuningByte},
    {"flip-v", MSG_TYPE_VENDOR, 24, Form::TuningByte},
    {"flip-h", MSG_TYPE_VENDOR, 25, Form::TuningByte},
    {"audio", MSG_TYPE_VENDOR, 26, Form::TuningByte},
    {"audio-algo", MSG_TYPE_VENDOR, 27, Form::TuningByte},
    {"anti-flicker", MSG_TYPE_VENDOR, 28, Form::TuningByte},
    {"pan-tilt-relative", MSG_TYPE_PTZ, 14, Form::Integer},
    {"zoom-relative", MSG_TYPE_PTZ, 12, Form::TuningByte},
};

// A control named by its name or by TYPE:ID.
const NamedControl* findControl(const std::string& text) {
    for (const auto& n : kNames)
        if (text == n.name) return &n;
    auto colon = text.find(':');
    if (colon == std::string::npos) return nullptr;
    int64_t type, id;
    if (!parseInt(text.substr(0, colon), 0, 255, type) || !parseInt(text.substr(colon + 1), 0, 255, id))
        return nullptr;
    for (const auto& n : kNames)
        if (n.type == type && n.id == id) return &n;
    return nullptr;
}

// The value text of a reply of `len` bytes.
std::string formatValue(const NamedControl& c, const uint8_t* buf, int32_t len) {
    char out[64];
    switch (c.form) {
        case Form::Text: return recordText(buf, static_cast<size_t>(len));
        case Form::PanTilt:
            snprintf(out, sizeof out, "%lld %lld", static_cast<long long>(signedLe(buf, 4)),
                     static_cast<long long>(signedLe(buf + 4, 4)));
            return out;
        case Form::TuningByte: snprintf(out, sizeof out, "%u", buf[0]); return out;
        case Form::SignedByte: snprintf(out, sizeof out, "%d", static_cast<int8_t>(buf[0])); return out;
        case Form::Integer:
            snprintf(out, sizeof out, "%lld", static_cast<long long>(signedLe(buf, std::min(len, 8))));
            return out;
    }
    return {};
}

constexpr int32_t kReplySize = 64;

// GET_CUR of a control into buf; the reply's length in *len. 0 on success.
int64_t readControl(const std::shared_ptr<UVCCameraControl>& ch, const NamedControl& c, uint8_t* buf, int32_t* len) {
    std::memset(buf, 0, kReplySize);
    auto rec = controlFor(c.type, c.id);
    // The camera's storage: 24 bytes for the tuning unit's replies, else the size.
    int32_t want = c.type == MSG_TYPE_VENDOR ? 24 : rec->size;
    return ctrlRead(ch, c.type, c.id, buf, want, len);
}

// GET_MIN and GET_MAX of a control, when the camera has them.
bool readRange(const std::shared_ptr<UVCCameraControl>& ch, const NamedControl& c, std::string& min,
               std::string& max) {
    if (c.form == Form::Text || !isReadable(c.type, c.id)) return false;
    auto rec = *controlFor(c.type, c.id);
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    uint8_t buf[kReplySize];
    auto one = [&](int32_t request, std::string& text) {
        std::memset(buf, 0, sizeof buf);
        g_pCtrlBuf = buf;
        g_nCtrlLen = c.type == MSG_TYPE_VENDOR ? 24 : rec.size;
        bool ok = ch->getDataFor(request, rec.size, rec.selector, rec.unit) == 0;
        int32_t len = g_nCtrlLen;
        g_pCtrlBuf = nullptr;
        if (ok) text = formatValue(c, buf, len);
        return ok;
    };
    return one(usb::UVC_GET_MIN, min) && one(usb::UVC_GET_MAX, max);
}

bool openCamera(Context& ctx, bool writes, std::shared_ptr<UVCCameraControl>& ch, int& rc) {
    Camera cam;
    if (!ctx.chooseCamera(writes, cam, &rc)) return false;
    ch = ctx.openChannel(cam, &rc);
    return ch != nullptr;
}

int cmdList(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) return usageError(*findCommand("list"), "list takes no arguments.");
    auto cams = ctx.cameras();
    if (ctx.opts.json) {
        printf("[");
        for (size_t i = 0; i < cams.size(); ++i) {
            const auto& c = cams[i];
            printf("%s{\"index\": %d, \"uniqueId\": %s, \"name\": %s, \"backend\": %s}", i ? ", " : "", c.index,
                   jsonString(c.uniqueId).c_str(), jsonString(c.name).c_str(), jsonString(c.backend).c_str());
        }
        printf("]\n");
    } else {
        for (const auto& c : cams) printf("%d\t%s\t%s\t%s\n", c.index, c.uniqueId.c_str(), c.name.c_str(), c.backend.c_str());
    }
    return kOk;
}

int cmdControls(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) return usageError(*findCommand("controls"), "controls takes no arguments.");
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, false, ch, rc)) return rc;
    if (ctx.opts.json) printf("[");
    bool first = true;
    for (const auto& n : kNames) {
        auto rec = *controlFor(n.type, n.id);
        std::string value = "-", min, max;
        bool hasValue = false, hasRange = false;
        if (isReadable(n.type, n.id)) {
            uint8_t buf[kReplySize];
            int32_t len = 0;
            if (readControl(ch, n, buf, &len) == 0) {
                value = formatValue(n, buf, len);
                hasValue = true;
            }
            hasRange = readRange(ch, n, min, max);
        }
        char addr[16];
        snprintf(addr, sizeof addr, "%d:%d", n.type, n.id);
        if (ctx.opts.json) {
            printf("%s\n  {\"name\": %s, \"address\": %s, \"size\": %d, \"value\": %s", first ? "" : ",",
                   jsonString(n.name).c_str(), jsonString(addr).c_str(), rec.size,
                   hasValue ? jsonString(value).c_str() : "null");
            if (hasRange) printf(", \"min\": %s, \"max\": %s", jsonString(min).c_str(), jsonString(max).c_str());
            printf("}");
        } else {
            printf("%-21s %-6s size %d  value %s", n.name, addr, rec.size, value.c_str());
            if (hasRange) printf("  min %s  max %s", min.c_str(), max.c_str());
            printf("\n");
        }
        first = false;
    }
    if (ctx.opts.json) printf("\n]\n");
    return kOk;
}

int cmdGet(Context& ctx, const std::vector<std::string>& args) {
    const Command& self = *findCommand("get");
    if (args.size() != 1) return usageError(self, "get takes one control.");
    const NamedControl* c = findControl(args[0]);
    if (!c) return usageError(self, "\"%s\" is no control (see quarvel-cli controls).", args[0].c_str());
    if (!isReadable(c->type, c->id)) return usageError(self, "%s can only be written.", c->name);
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, false, ch, rc)) return rc;
    uint8_t buf[kReplySize];
    int32_t len = 0;
    if (readControl(ch, *c, buf, &len) != 0) {
        error("The camera did not answer the read of %s.", c->name);
        return kFailed;
    }
    std::string v = formatValue(*c, buf, len);
    if (ctx.opts.json) printf("{\"control\": %s, \"value\": %s}\n", jsonString(c->name).c_str(), jsonString(v).c_str());
    else printf("%s\n", v.c_str());
    return kOk;
}

int cmdSet(Context& ctx, const std::vector<std::string>& args) {
    const Command& self = *findCommand("set");
    if (args.size() < 2) return usageError(self, "set takes a control and a value.");
    const NamedControl* c = findControl(args[0]);
    if (!c) return usageError(self, "\"%s\" is no control (see quarvel-cli controls).", args[0].c_str());
    if (c->form == Form::Text) return usageError(self, "%s can only be read.", c->name);
    auto rec = *controlFor(c->type, c->id);
    uint8_t val[8] = {};
    int32_t len = 0;
    if (c->form == Form::PanTilt) {
        int64_t pan, tilt;
        if (args.size() != 3 || !parseInt(args[1], INT32_MIN, INT32_MAX, pan) ||
            !parseInt(args[2], INT32_MIN, INT32_MAX, tilt))
            return usageError(self, "pan-tilt takes two whole numbers: pan and tilt in 1/3600 degree.");
        putLe(val, static_cast<uint64_t>(pan), 4);
        putLe(val + 4, static_cast<uint64_t>(tilt), 4);
        len = 8;
    } else {
        if (args.size() != 2) return usageError(self, "%s takes one value.", c->name);
        // The range of the bytes that go out: one byte for the tuning unit and
        // the relative zoom, else the control's size.
        int64_t v, lo, hi;
        if (c->form == Form::SignedByte) lo = -128, hi = 127;
        else if (c->form == Form::TuningByte) lo = c->type == MSG_TYPE_PTZ ? -128 : 0, hi = 255;
        else if (rec.size >= 8) lo = INT64_MIN, hi = INT64_MAX;
        else lo = -(int64_t{1} << (8 * rec.size - 1)), hi = (int64_t{1} << (8 * rec.size)) - 1;
        if (!parseInt(args[1], lo, hi, v))
            return usageError(self, "%s takes a whole number from %lld to %lld.", c->name, static_cast<long long>(lo),
                              static_cast<long long>(hi));
        len = c->form == Form::TuningByte || c->form == Form::SignedByte ? 1 : rec.size;
        if (c->type == MSG_TYPE_PTZ && c->id == 14) len = 8;
        putLe(val, static_cast<uint64_t>(v), 8);
    }
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, true, ch, rc)) return rc;
    if (ctrlWrite(ch, c->type, c->id, val, len) != 0) {
        error("The camera refused the write of %s.", c->name);
        return kFailed;
    }
    if (ctx.opts.json) printf("{\"control\": %s, \"result\": \"ok\"}\n", jsonString(c->name).c_str());
    return kOk;
}

int cmdPtz(Context& ctx, const std::vector<std::string>& args) {
    const Command& self = *findCommand("ptz");
    std::optional<PtzCommand> cmd;
    int64_t ms = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ms") {
            if (i + 1 >= args.size() || !parseInt(args[i + 1], 1, 60000, ms))
                return usageError(self, "--ms takes a duration from 1 to 60000 milliseconds.");
            ++i;
        } else if (!cmd) {
            cmd = PtzCommandFromName(args[i]);
            if (!cmd) return usageError(self, "\"%s\" is no move (left, right, up, down, in, out, home).", args[i].c_str());
        } else {
            return usageError(self, "ptz takes one move.");
        }
    }
    if (!cmd) return usageError(self, "ptz needs a move.");
    if (*cmd == PtzCommand::Home && ms >= 0) return usageError(self, "home is one write and takes no --ms.");
    if (ms < 0) ms = IsZoomCommand(*cmd) ? 75 : 200;
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, true, ch, rc)) return rc;
    bool ok = SendPtzCommand(ch, *cmd, true) == 0;
    if (*cmd != PtzCommand::Home) {
        if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // The stop goes out even when the start failed: never leave a lens moving.
        ok = SendPtzCommand(ch, *cmd, false) == 0 && ok;
    }
    if (!ok) {
        error("The camera refused the move.");
        return kFailed;
    }
    if (ctx.opts.json) printf("{\"move\": %s, \"result\": \"ok\"}\n", jsonString(args.empty() ? "" : args[0]).c_str());
    return kOk;
}

const CommandRegistrar kList({"list", "", "Lists the attached cameras, one a line: INDEX, UNIQUE_ID, NAME, BACKEND "
                                          "(tab-separated). --json: an array of {index, uniqueId, name, backend}.",
                              cmdList});
const CommandRegistrar kControls({"controls", "",
                                  "Lists every catalogued control: name, TYPE:ID, size, current value, and minimum "
                                  "and maximum where the camera has them.",
                                  cmdControls});
const CommandRegistrar kGet({"get", "CONTROL",
                             "Prints a control's value in the camera's own units as a signed decimal (pan-tilt: pan "
                             "then tilt in 1/3600 degree; exposure in 100 us; device-info its text). CONTROL is a "
                             "name from `controls` or TYPE:ID.",
                             cmdGet});
const CommandRegistrar kSet({"set", "CONTROL VALUE",
                             "Writes a control, the value in the form `get` prints (pan-tilt: two numbers).", cmdSet});
const CommandRegistrar kPtz({"ptz", "left|right|up|down|in|out|home [--ms N]",
                             "Moves the lens: a move starts, lasts N ms (default 200 for pan and tilt, 75 for zoom) "
                             "and stops; home is one write.",
                             cmdPtz});

}  // namespace

}  // namespace quarvel::cli
