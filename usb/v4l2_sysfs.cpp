#include "usb/v4l2_sysfs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "usb/platform.h"

// Plain POSIX calls throughout (opendir, realpath, fopen): they are what the
// kernel emulation of the tests redirects, and all sysfs needs.

namespace quarvel::usb::v4l2 {

namespace {

constexpr const char* kUsbDevices = "/sys/bus/usb/devices";
constexpr const char* kVideoClass = "/sys/class/video4linux";

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return names;
    while (dirent* e = readdir(d.get())) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    return names;
}

std::optional<std::string> canonical(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> p(realpath(path.c_str(), nullptr), free);
    if (!p) return std::nullopt;
    return std::string(p.get());
}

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

struct InterfaceEntry {
    uint32_t number;
    std::string dir;
};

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

std::optional<uint32_t> readHex(const std::string& dir, const char* name) {
    auto s = readAttribute(dir, name);
    if (!s || s->empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long v = strtoul(s->c_str(), &end, 16);
    // The whole attribute is the number: a NUL byte in it ends the parse
    // early, and would pass for the end of the text.
    if (end != s->c_str() + s->size() || v > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<uint32_t> locationIdFromName(const std::string& name) {
    uint32_t bus = 0;
    std::vector<uint32_t> ports;
    if (!splitName(name, bus, ports)) return std::nullopt;
    return locationIdFromPorts(bus, ports.data(), ports.size());
}

std::vector<SysfsUsbDevice> listUsbDevices() {
    struct Sorted {
        uint32_t bus;
        std::vector<uint32_t> ports;
        SysfsUsbDevice dev;
    };
    std::vector<Sorted> found;
    for (const auto& name : listDir(kUsbDevices)) {
        Sorted s;
        if (!splitName(name, s.bus, s.ports)) continue;
        const std::string path = std::string(kUsbDevices) + "/" + name;
        auto vid = readHex(path, "idVendor");
        auto pid = readHex(path, "idProduct");
        if (!vid || !pid) continue;
        s.dev.name = name;
        s.dev.path = canonical(path).value_or(path);
        s.dev.locationId = *locationIdFromName(name);
        s.dev.vendorId = static_cast<uint16_t>(*vid);
        s.dev.productId = static_cast<uint16_t>(*pid);
        s.dev.product = readAttribute(path, "product").value_or("");
        s.dev.serial = readAttribute(path, "serial").value_or("");
        found.push_back(std::move(s));
    }
    std::sort(found.begin(), found.end(), [](const Sorted& a, const Sorted& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.ports < b.ports;
    });
    std::vector<SysfsUsbDevice> out;
    out.reserve(found.size());
    for (auto& s : found) out.push_back(std::move(s.dev));
    return out;
}

std::optional<SysfsInterface> videoControlInterfaceDir(const SysfsUsbDevice& dev) {
    // Interfaces are the subdirectories "<device>:<configuration>.<interface>".
    const std::string prefix = dev.name + ":";
    std::vector<InterfaceEntry> vc;
    for (const auto& name : listDir(dev.path)) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string dir = dev.path + "/" + name;
        if (readHex(dir, "bInterfaceClass") != 0x0Eu || readHex(dir, "bInterfaceSubClass") != 0x01u) continue;
        vc.push_back({readHex(dir, "bInterfaceNumber").value_or(0xFFFFFFFFu), dir});
    }
    if (vc.empty()) return std::nullopt;
    std::sort(vc.begin(), vc.end(), [](const InterfaceEntry& a, const InterfaceEntry& b) {
        return a.number != b.number ? a.number < b.number : a.dir < b.dir;
    });
    return SysfsInterface{vc.front().dir, static_cast<uint8_t>(vc.front().number)};
}

std::vector<std::string> videoNodesOf(const std::string& interfaceDir) {
    auto want = canonical(interfaceDir);
    if (!want) return {};
    std::vector<std::pair<uint32_t, std::string>> nodes;
    for (const auto& name : listDir(kVideoClass)) {
        // Only names of the form videoN become a path under /dev.
        if (name.rfind("video", 0) != 0) continue;
        auto n = parseNumber(name.substr(5));
        if (!n) continue;
        auto parent = canonical(std::string(kVideoClass) + "/" + name + "/device");
        if (parent != want) continue;
        nodes.emplace_back(*n, "/dev/" + name);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> out;
    out.reserve(nodes.size());
    for (auto& n : nodes) out.push_back(std::move(n.second));
    return out;
}

}  // namespace quarvel::usb::v4l2
