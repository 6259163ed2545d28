#include "usb/v4l2_sysfs.h"

#include <libudev.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "usb/platform.h"

// The devices come from libudev's enumeration (which the kernel emulation of
// the tests redirects, as it does the plain fopen of an attribute).

namespace quarvel::usb::v4l2 {

namespace {

// Decimal digits only, no sign, no leading "+".
std::optional<uint32_t> parseNumber(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
}

// "1-2.4" -> bus 1, ports {2, 4}; "usb1" -> bus 1, no ports.
bool splitName(const std::string& name, uint32_t& bus, std::vector<uint32_t>& ports) {
    ports.clear();
    if (name.rfind("usb", 0) == 0) {
        auto b = parseNumber(name.substr(3));
        if (!b) return false;
        bus = *b;
        return true;
    }
    size_t dash = name.find('-');
    if (dash == std::string::npos) return false;
    auto b = parseNumber(name.substr(0, dash));
    if (!b) return false;
    bus = *b;
    size_t pos = dash + 1;
    while (true) {
        size_t dot = name.find('.', pos);
        auto p = parseNumber(name.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
        if (!p) return false;
        ports.push_back(*p);
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return true;
}

}  // namespace

std::optional<std::string> readAttribute(const std::string& dir, const char* name) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen((dir + "/" + name).c_str(), "re"), fclose);
    if (!f) return std::nullopt;
    // The whole line: a product string may be longer than any fixed buffer.
    char* line = nullptr;
    size_t capacity = 0;
    const ssize_t n = getline(&line, &capacity, f.get());
    std::string s = n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
    free(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::optional<uint32_t> parseHexAttribute(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long v = strtoul(s.c_str(), &end, 16);
    // The whole attribute is the number: a NUL byte in it ends the parse
    // early, and would pass for the end of the text.
    if (end != s.c_str() + s.size() || v > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<uint32_t> readHex(const std::string& dir, const char* name) {
    auto s = readAttribute(dir, name);
    return s ? parseHexAttribute(*s) : std::nullopt;
}

std::optional<uint32_t> locationIdFromName(const std::string& name) {
    uint32_t bus = 0;
    std::vector<uint32_t> ports;
    if (!splitName(name, bus, ports)) return std::nullopt;
    return locationIdFromPorts(bus, ports.data(), ports.size());
}

namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string text(const char* s) { return s ? s : ""; }

std::optional<uint32_t> hexSysattr(udev_device* d, const char* name) {
    const char* v = udev_device_get_sysattr_value(d, name);
    return v ? parseHexAttribute(v) : std::nullopt;
}

// The first line of a string attribute, as readAttribute reads one.
std::string stringSysattr(udev_device* d, const char* name) {
    std::string s = text(udev_device_get_sysattr_value(d, name));
    s = s.substr(0, s.find('\n'));
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Every device of a subsystem, each handed to `each` while it lives.
template <class F>
void forEachDevice(udev* u, const char* subsystem, F each) {
    UdevPtr<udev_enumerate> e(udev_enumerate_new(u));
    if (!e || udev_enumerate_add_match_subsystem(e.get(), subsystem) < 0 || udev_enumerate_scan_devices(e.get()) < 0)
        return;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
        UdevPtr<udev_device> d(udev_device_new_from_syspath(u, udev_list_entry_get_name(entry)));
        if (d) each(d.get());
    }
}

// The syspath of the nearest parent of `d` that is a USB `devtype`; empty
// when none.
std::string usbParent(udev_device* d, const char* devtype) {
    // The parent belongs to `d` and lives as long as it does.
    udev_device* p = udev_device_get_parent_with_subsystem_devtype(d, "usb", devtype);
    return p ? text(udev_device_get_syspath(p)) : std::string();
}

}  // namespace

std::vector<SysfsUsbDevice> listUsbDevices() {
    UdevPtr<udev> u(udev_new());
    if (!u) return {};
    struct Sorted {
        uint32_t bus;
        std::vector<uint32_t> ports;
        SysfsUsbDevice dev;
    };
    std::vector<Sorted> found;
    // Video control interfaces by their device's syspath: (number, syspath).
    std::map<std::string, std::vector<std::pair<uint32_t, std::string>>> controlInterfaces;
    forEachDevice(u.get(), "usb", [&](udev_device* d) {
        const std::string type = text(udev_device_get_devtype(d));
        const std::string path = text(udev_device_get_syspath(d));
        if (type == "usb_interface") {
            if (hexSysattr(d, "bInterfaceClass") != 0x0Eu || hexSysattr(d, "bInterfaceSubClass") != 0x01u) return;
            const std::string parent = usbParent(d, "usb_device");
            if (!parent.empty())
                controlInterfaces[parent].emplace_back(hexSysattr(d, "bInterfaceNumber").value_or(0xFFFFFFFFu), path);
            return;
        }
        Sorted s;
        const std::string name = text(udev_device_get_sysname(d));
        if (!splitName(name, s.bus, s.ports)) return;
        auto vid = hexSysattr(d, "idVendor");
        auto pid = hexSysattr(d, "idProduct");
        if (!vid || !pid) return;
        s.dev.name = name;
        s.dev.path = path;
        s.dev.locationId = locationIdFromPorts(s.bus, s.ports.data(), s.ports.size());
        s.dev.vendorId = static_cast<uint16_t>(*vid);
        s.dev.productId = static_cast<uint16_t>(*pid);
        s.dev.product = stringSysattr(d, "product");
        s.dev.serial = stringSysattr(d, "serial");
        found.push_back(std::move(s));
    });
    // The video nodes by their interface's syspath: (number, node).
    std::map<std::string, std::vector<std::pair<uint32_t, std::string>>> nodes;
    forEachDevice(u.get(), "video4linux", [&](udev_device* d) {
        // Only names of the form videoN are capture or metadata nodes.
        const std::string name = text(udev_device_get_sysname(d));
        auto n = name.rfind("video", 0) == 0 ? parseNumber(name.substr(5)) : std::nullopt;
        const std::string parent = usbParent(d, "usb_interface");
        if (!n || parent.empty()) return;
        const std::string node = text(udev_device_get_devnode(d));
        nodes[parent].emplace_back(*n, node.empty() ? "/dev/" + name : node);
    });
    std::sort(found.begin(), found.end(), [](const Sorted& a, const Sorted& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.ports < b.ports;
    });
    std::vector<SysfsUsbDevice> out;
    out.reserve(found.size());
    for (auto& s : found) {
        if (auto it = controlInterfaces.find(s.dev.path); it != controlInterfaces.end()) {
            auto& vc = it->second;
            std::sort(vc.begin(), vc.end());
            s.dev.videoControlInterface = static_cast<uint8_t>(vc.front().first);
            if (auto ns = nodes.find(vc.front().second); ns != nodes.end()) {
                std::sort(ns->second.begin(), ns->second.end());
                for (auto& [number, node] : ns->second) s.dev.videoNodes.push_back(node);
            }
        }
        out.push_back(std::move(s.dev));
    }
    return out;
}

}  // namespace quarvel::usb::v4l2
