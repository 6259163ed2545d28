/*
 * Turns the caps a camera offers into a flat list of concrete modes and picks one by rule.
 * modesOfOpenedSource opens the source and hands its pad's caps to captureModesOf, which combines
 * the sizes, rates and raw formats of each structure. chooseCaptureMode and chooseStreamMode
 * filter such a list by encoding and request, then leave the pick to chooseAmong. The remaining
 * functions write a mode as caps text or as a readable line, and fit a recording size to a frame.
 * Nothing here keeps state between calls.
 */
#include "media/capture_mode.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarvel::media {

namespace {

constexpr double kSmoothFps = 25.0;
// Serves as the least size chooseAmong prefers and as the largest size recordingSizeFor returns.
constexpr int kWantWidth = 1280, kWantHeight = 720;
// Rates and aspects as cameras round them (29.97 and 30, 854x480 and 16:9).
constexpr double kRateSlack = 0.01;
constexpr double kAspectSlack = 0.01;

// Sizes a scaling driver is asked for, largest first.
constexpr int kCommonSizes[][2] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1600, 1200}, {1280, 960},
                                   {1280, 720},  {1024, 768},  {800, 600},   {640, 480},   {640, 360},
                                   {320, 240}};

// Kept as a fraction so that 30000/1001 reaches the caps text exactly.
struct Rate {
    int num, den;
};

double rateOf(int num, int den) { return den > 0 ? double(num) / den : 0.0; }

// The integers a field allows: one, a list, or the common values within a
// range (`common` gives them for the field).
std::vector<int> intsOf(const GValue* v) {
    // A range yields nothing here; sizesOf handles ranges by testing common sizes with inIntRange.
    std::vector<int> out;
    if (!v) return out;
    if (G_VALUE_HOLDS_INT(v)) {
        out.push_back(g_value_get_int(v));
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* item = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_INT(item)) out.push_back(g_value_get_int(item));
        }
    }
    return out;
}

bool inIntRange(const GValue* v, int x) {
    if (!v) return false;
    if (GST_VALUE_HOLDS_INT_RANGE(v)) {
        // The step counts from the lower end. For 16 to 1920 in steps of 16, 1280 passes, while
        // 1080 fails because 1064 % 16 is 8.
        const int step = std::max(1, gst_value_get_int_range_step(v));
        const int lo = gst_value_get_int_range_min(v), hi = gst_value_get_int_range_max(v);
        return x >= lo && x <= hi && (x - lo) % step == 0;
    }
    const std::vector<int> fixed = intsOf(v);
    return std::find(fixed.begin(), fixed.end(), x) != fixed.end();
}

std::vector<std::pair<int, int>> sizesOf(const GstStructure* s) {
    const GValue* w = gst_structure_get_value(s, "width");
    const GValue* h = gst_structure_get_value(s, "height");
    std::vector<std::pair<int, int>> out;
    if (!w || !h) return out;
    // One open side is enough to come here: inIntRange also accepts a fixed value or a list for
    // the other side. Sizes outside kCommonSizes are not offered in this case.
    if (GST_VALUE_HOLDS_INT_RANGE(w) || GST_VALUE_HOLDS_INT_RANGE(h)) {
        for (const auto& size : kCommonSizes)
            if (inIntRange(w, size[0]) && inIntRange(h, size[1])) out.emplace_back(size[0], size[1]);
        return out;
    }
    // Two lists give every pairing: widths {640, 1280} with heights {480, 720} make four sizes.
    for (int width : intsOf(w))
        for (int height : intsOf(h))
            if (width > 0 && height > 0) out.emplace_back(width, height);
    return out;
}

std::vector<Rate> ratesOf(const GstStructure* s) {
    const GValue* v = gst_structure_get_value(s, "framerate");
    std::vector<Rate> out;
    // A rate of 0/1 stands for a variable rate in GStreamer and is skipped, since it gives nothing
    // to compare.
    auto add = [&](const GValue* f) {
        if (GST_VALUE_HOLDS_FRACTION(f) && gst_value_get_fraction_numerator(f) > 0)
            out.push_back({gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f)});
    };
    // Without a framerate the structure yields no rates, and so no modes.
    if (!v) return out;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        add(v);
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) add(gst_value_list_get_value(v, i));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        const GValue* lo = gst_value_get_fraction_range_min(v);
        const GValue* hi = gst_value_get_fraction_range_max(v);
        const double min = rateOf(gst_value_get_fraction_numerator(lo), gst_value_get_fraction_denominator(lo));
        const double max = rateOf(gst_value_get_fraction_numerator(hi), gst_value_get_fraction_denominator(hi));
        // A range gives a single rate: 1/1 to 60/1 gives 30/1, 5/1 to 15/1 gives 15/1, and 50/1 to
        // 60/1 gives 60/1.
        if (min <= 30.0 && max >= 30.0) out.push_back({30, 1});
        else add(hi);
    }
    return out;
}

// The raw formats a structure names; one empty entry when it leaves them open.
std::vector<std::string> rawFormatsOf(const GstStructure* s) {
    const GValue* v = gst_structure_get_value(s, "format");
    std::vector<std::string> out;
    if (v && G_VALUE_HOLDS_STRING(v)) {
        out.emplace_back(g_value_get_string(v));
    } else if (v && GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* item = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(item)) out.emplace_back(g_value_get_string(item));
        }
    }
    // The empty entry makes the format loop in captureModesOf run once; with no entry the
    // structure's modes would be lost.
    if (out.empty()) out.emplace_back();
    // A list of many formats is what a converter offers, not a camera: leave
    // the choice to the negotiation.
    if (out.size() > 4) return {std::string()};
    return out;
}

// Widened before multiplying, so the product cannot overflow int.
long long area(const CaptureMode& m) { return static_cast<long long>(m.width) * m.height; }

// Cross-multiplies instead of dividing. 854x480 against 1920x1080 compares 922320 with 921600: the
// difference of 720 is within 1% (9223), so they match. 640x480 gives 691200 against 921600 and
// does not.
bool sameAspect(const CaptureMode& a, const CaptureMode& b) {
    const double x = double(a.width) * b.height, y = double(b.width) * a.height;
    return std::abs(x - y) <= kAspectSlack * std::max(x, y);
}

// The slack is relative to b: 29.97 against 30 differs by 0.03, well within 0.3, while 25 against
// 30 does not match.
bool sameRate(const CaptureMode& a, const CaptureMode& b) { return std::abs(a.fps() - b.fps()) <= kRateSlack * b.fps(); }

}  // namespace

std::vector<CaptureMode> captureModesOf(const GstCaps* caps) {
    std::vector<CaptureMode> out;
    if (!caps || gst_caps_is_any(caps)) return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const char* name = gst_structure_get_name(s);
        CaptureMode::Encoding encoding;
        if (g_str_equal(name, "video/x-raw")) encoding = CaptureMode::Encoding::Raw;
        else if (g_str_equal(name, "image/jpeg")) encoding = CaptureMode::Encoding::Mjpeg;
        else if (g_str_equal(name, "video/x-h264")) encoding = CaptureMode::Encoding::H264;
        else continue;
        // Memory other than plain system memory (DMA buffers and the like)
        // is left to the negotiation.
        if (gst_caps_features_is_any(gst_caps_get_features(caps, i)) ||
            !gst_caps_features_contains(gst_caps_get_features(caps, i), GST_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY))
            continue;
        // The encoded kinds get one empty format, so the loops below treat them like raw video.
        const std::vector<std::string> formats =
            encoding == CaptureMode::Encoding::Raw ? rawFormatsOf(s) : std::vector<std::string>{""};
        for (const auto& [w, h] : sizesOf(s))
            for (const Rate& r : ratesOf(s))
                for (const std::string& f : formats) {
                    CaptureMode m{encoding, f, w, h, r.num, r.den};
                    // Structures may overlap, so a mode already found is skipped. The order of the
                    // caps is kept, and it decides ties in chooseAmong.
                    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
                }
    }
    return out;
}

std::vector<CaptureMode> modesOfOpenedSource(GstElement* source) {
    // READY opens the device, so the pad can answer with what this camera supports and not just
    // its template. The element stays in READY on return; the caller must bring it back to NULL.
    if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) return {};
    GstPad* pad = gst_element_get_static_pad(source, "src");
    GstCaps* caps = pad ? gst_pad_query_caps(pad, nullptr) : nullptr;
    if (pad) gst_object_unref(pad);
    std::vector<CaptureMode> modes = captureModesOf(caps);
    if (caps) gst_caps_unref(caps);
    return modes;
}

namespace {

// The rule's four steps over `modes`, whatever their encoding.
std::optional<CaptureMode> chooseAmong(const std::vector<CaptureMode>& modes) {
    if (modes.empty()) return std::nullopt;
    // 1. Smooth modes, else the fastest.
    std::vector<CaptureMode> pool;
    for (const auto& m : modes)
        if (m.fps() >= kSmoothFps - kRateSlack) pool.push_back(m);
    // With modes at 10 and 15 fps only, the pool becomes those at 15.
    if (pool.empty()) {
        const auto fastest = *std::max_element(
            modes.begin(), modes.end(), [](const CaptureMode& a, const CaptureMode& b) { return a.fps() < b.fps(); });
        for (const auto& m : modes)
            if (sameRate(m, fastest)) pool.push_back(m);
    }
    // 2. The aspect of the camera's largest mode (the first of the largest).
    const CaptureMode largest =
        *std::max_element(modes.begin(), modes.end(), [](const CaptureMode& a, const CaptureMode& b) { return area(a) < area(b); });
    std::vector<CaptureMode> shaped;
    for (const auto& m : pool)
        if (sameAspect(m, largest)) shaped.push_back(m);
    // If no mode in the pool has that shape, the pool is kept as it is, so it never becomes empty.
    if (!shaped.empty()) pool = std::move(shaped);
    // 3. The smallest size of at least 1280x720, else the largest.
    std::optional<CaptureMode> sized;
    for (const auto& m : pool) {
        // Both sides must reach the minimum: 960x720 is passed over despite its height.
        if (m.width < kWantWidth || m.height < kWantHeight) continue;
        if (!sized || area(m) < area(*sized)) sized = m;
    }
    if (!sized)
        sized = *std::max_element(pool.begin(), pool.end(),
                                  [](const CaptureMode& a, const CaptureMode& b) { return area(a) < area(b); });
    // 4. At that size: the highest rate, raw before MJPG at an equal rate.
    std::optional<CaptureMode> best;
    for (const auto& m : pool) {
        if (m.width != sized->width || m.height != sized->height) continue;
        if (!best) {
            // Always reached, because sized was taken from this same pool; the result is therefore
            // not empty.
            best = m;
        } else if (!sameRate(m, *best)) {
            // Rates within 1% count as equal, so raw at 29.97 beats MJPG at 30. Other ties keep
            // the earlier mode.
            if (m.fps() > best->fps()) best = m;
        } else if (m.encoding == CaptureMode::Encoding::Raw && best->encoding == CaptureMode::Encoding::Mjpeg) {
            best = m;
        }
    }
    return best;
}

std::vector<CaptureMode> modesWhere(const std::vector<CaptureMode>& modes, bool h264) {
    std::vector<CaptureMode> out;
    for (const auto& m : modes)
        if ((m.encoding == CaptureMode::Encoding::H264) == h264) out.push_back(m);
    return out;
}

}  // namespace

// H.264 modes are left out, so a camera that offers nothing else gives none.
std::optional<CaptureMode> chooseCaptureMode(const std::vector<CaptureMode>& modes) {
    return chooseAmong(modesWhere(modes, false));
}

std::optional<CaptureMode> chooseStreamMode(const std::vector<CaptureMode>& modes, const StreamModeRequest& request) {
    std::vector<CaptureMode> asked;
    for (const auto& m : modes) {
        // A width of 0 accepts any size, and the requested height is then ignored. A rate of 0
        // likewise accepts any rate, and a request for 30 also takes 29.97.
        if (request.width > 0 && (m.width != request.width || m.height != request.height)) continue;
        if (request.fps > 0 && std::abs(m.fps() - request.fps) > kRateSlack * request.fps) continue;
        asked.push_back(m);
    }
    // H.264 wins whenever one such mode fits the request, even if another encoding offers a higher
    // rate. Both lists may be empty, which gives none.
    if (auto own = chooseAmong(modesWhere(asked, true))) return own;
    return chooseAmong(modesWhere(asked, false));
}

std::string capsTextOf(const CaptureMode& m) {
    std::string text = m.encoding == CaptureMode::Encoding::Mjpeg  ? "image/jpeg"
                       : m.encoding == CaptureMode::Encoding::H264 ? "video/x-h264"
                                                                   : "video/x-raw";
    // An unnamed raw format is omitted, which leaves it to negotiation. A named one gives, for
    // example, "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1".
    if (m.encoding == CaptureMode::Encoding::Raw && !m.rawFormat.empty()) text += ",format=" + m.rawFormat;
    text += ",width=" + std::to_string(m.width) + ",height=" + std::to_string(m.height) +
            ",framerate=" + std::to_string(m.rateNum) + "/" + std::to_string(m.rateDen);
    return text;
}

std::string describe(const CaptureMode& m) {
    char rate[32];
    // Four significant digits print 30 as "30" and 29.97003 as "29.97".
    std::snprintf(rate, sizeof rate, "%.4g", m.fps());
    const std::string encoding = m.encoding == CaptureMode::Encoding::Mjpeg  ? "MJPG"
                                 : m.encoding == CaptureMode::Encoding::H264 ? "H.264"
                                 : m.rawFormat.empty()                       ? "raw"
                                                                             : m.rawFormat;
    return encoding + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + " at " + rate + " fps";
}

QSize recordingSizeFor(const QSize& frame) {
    // A zero or negative side returns here, before it could be a divisor.
    if (frame.isEmpty()) return frame;
    if (frame.width() <= kWantWidth && frame.height() <= kWantHeight) return frame;
    // The smaller factor makes both sides fit and keeps the shape: 1600x1200 gives 0.8 and 0.6, so
    // the result is 960x720. Smaller frames returned above are never enlarged.
    const double scale = std::min(double(kWantWidth) / frame.width(), double(kWantHeight) / frame.height());
    // Rounds down to an even number, since common video encoders need even sides: 719.6 becomes
    // 718. The floor of 2 keeps a very flat frame from reaching zero.
    auto even = [](double v) { return std::max(2, static_cast<int>(v / 2) * 2); };
    return QSize(even(frame.width() * scale), even(frame.height() * scale));
}

}  // namespace quarvel::media
