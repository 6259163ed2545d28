// The camera's controls as data: one row per control of the catalogue, with the
// name scripts use, its (type, ID) address, how its value travels and what
// kind of setting it is. The CLI, the picture panel, the advanced page,
// profiles and the VISCA bridge all take IDs, widths and signedness from here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control_channel/catalogue.h"

namespace quarvel {

class UVCCameraControl;

// What a control is to the user.
enum class ControlKind {
    Value,         // a picture or tuning value: kept in profiles
    Position,      // where the lens points or focuses (absolute pan/tilt, zoom, focus)
    RelativeMove,  // starts and stops a motion of the lens; write-only
    Action,        // a one-shot command (restore the factory picture)
    RebootSwitch,  // a switch the camera applies only after it restarts
    Maintenance,   // information for the maintenance work (the device text); read-only
};

// How the value shows in a listing (as v4l2-ctl names the types).
enum class ControlType { Int, Bool, Menu, Text };

// How a value travels.
enum class ValueForm {
    Integer,  // one little-endian integer of `width` bytes
    PanTilt,  // two signed 32-bit numbers: pan, then tilt
    Text,     // text up to the first zero byte
};

// One item of a menu control: its value and its name (as v4l2-ctl names
// the standard ones).
struct MenuItem {
    int64_t value;
    std::string_view name;
};

// The items of a menu control. A camera offers those within its GET_MIN and
// GET_MAX, or, for a bitmap of modes (the exposure mode), those whose bit
// its GET_RES sets.
struct MenuItems {
    std::span<const MenuItem> items;
    bool offeredByResolution = false;
};

struct ControlEntry {
    std::string_view name;  // the CLI's name, e.g. "brightness"
    int32_t type;           // message type (MSG_TYPE_*)
    int32_t id;             // message ID (the control selector)
    int32_t width;          // bytes of the value a write carries (unit 16: 1, the byte the camera takes)
    bool isSigned;          // how a reply's `width` bytes read
    std::string_view unit;  // unit of the value ("" for the camera's own steps)
    ControlKind kind;
    ControlType listType;
    ValueForm form = ValueForm::Integer;
    MenuItems menu = {};  // a Menu control's items

    bool readable() const { return isReadable(type, id); }
    bool writable() const { return kind != ControlKind::Maintenance; }
    UvcControlInfo record() const { return *controlFor(type, id); }
};

// Every control of the catalogue, in the CLI's listing order.
std::span<const ControlEntry> controlTable();

// The row of a name ("brightness") or of a "TYPE:ID" text ("1:2") that comes
// from outside the program (a command line, a profile file); null when it
// names no control. Code that names a control itself uses tableControl.
const ControlEntry* findControlEntry(std::string_view nameOrAddress);
// The row of a (type, ID) pair; null when the pair is no control.
const ControlEntry* controlEntryFor(int32_t type, int32_t id);
// The row of a control that code addresses by its name ("brightness"). A
// name the table lacks is a fault of that code: the program stops with a
// message rather than address some other control.
const ControlEntry& tableControl(std::string_view name);

// A control's value in its own form: `value` (pan for pan/tilt) and `tilt`.
struct ControlValue {
    int64_t value = 0;
    int64_t tilt = 0;
    bool operator==(const ControlValue&) const = default;
};

// Decodes a reply of `len` bytes in the control's form (not for Text).
ControlValue decodeControlValue(const ControlEntry& c, const uint8_t* reply, int32_t len);

// The longest reply any control gives: the tuning unit answers with up to 24
// bytes, whatever the value's width.
inline constexpr int32_t kControlReplySize = 24;

// One read of `request` (GET_CUR, GET_MIN, GET_MAX, GET_RES, GET_DEF) of the
// control, decoded. False when the channel is null, the request fails, or it
// is a GET_CUR of a control that cannot be read (the relative moves).
bool readControlValue(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, uint8_t request,
                      ControlValue* out);

// The camera's GET_MIN and GET_MAX of a control; none when either fails or
// the minimum is above the maximum (for pan-tilt, in either field): such a
// camera reports no range.
struct ControlRange {
    ControlValue min, max;
    bool contains(const ControlValue& v, bool tiltToo) const {
        return v.value >= min.value && v.value <= max.value && (!tiltToo || (v.tilt >= min.tilt && v.tilt <= max.tilt));
    }
};
std::optional<ControlRange> readControlRange(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c);

// The text of a Text control (the device information): the GET_CUR reply's
// bytes up to the first zero byte, never beyond the reply (a reply that fills
// all of it is taken whole). None when the channel is null or the read fails.
std::optional<std::string> readControlText(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c);

// One write of the value in the control's form; 0 on success, 1 on failure
// (also for a null channel or a control that cannot be written).
int8_t writeControlValue(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, const ControlValue& v);

}  // namespace quarvel
