#include "cli/output.h"

#include <unistd.h>

#include <mutex>

#include "maintenance/report.h"

namespace quarvel::cli {

namespace {

// The length of the UTF-8 character at the start of `s` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 when the bytes
// there are no character.
size_t utf8Length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

void appendHex(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

std::mutex errorMutex;
std::optional<std::string> firstErrorText;

}  // namespace

std::string jsonText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t n = utf8Length(bytes);
        if (n == 0) {
            appendHex(out, static_cast<unsigned char>(bytes[0]));
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

void makeTextsValid(nlohmann::ordered_json& doc) {
    if (doc.is_string()) {
        doc = jsonText(doc.get_ref<const std::string&>());
    } else if (doc.is_array()) {
        for (auto& v : doc) makeTextsValid(v);
    } else if (doc.is_object()) {
        nlohmann::ordered_json fixed = nlohmann::ordered_json::object();
        for (auto& [key, value] : doc.items()) {
            makeTextsValid(value);
            fixed[jsonText(key)] = std::move(value);
        }
        doc = std::move(fixed);
    }
}

std::string cameraText(std::string_view text, FILE* f) {
    if (isatty(fileno(f)) != 1) return std::string(text);
    return escapeControlChars(text);
}

std::optional<std::string> firstError() {
    std::lock_guard<std::mutex> lock(errorMutex);
    return firstErrorText;
}

void recordError(const std::string& sentence) {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!firstErrorText) firstErrorText = sentence;
}

void resetErrors() {
    std::lock_guard<std::mutex> lock(errorMutex);
    firstErrorText.reset();
}

std::string documentText(Document d) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["command"] = std::move(d.command);
    doc["ok"] = d.exit == 0;
    doc["exit"] = d.exit;
    doc["code"] = d.code ? nlohmann::ordered_json(*d.code) : nlohmann::ordered_json(nullptr);
    auto err = firstError();
    doc["error"] = err ? nlohmann::ordered_json(*err) : nlohmann::ordered_json(nullptr);
    doc["result"] = d.result.is_object() ? std::move(d.result) : nlohmann::ordered_json::object();
    makeTextsValid(doc);
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quarvel::cli
