/*
 * Builds the JSON document of a run as a single line of valid UTF-8, keeps the run's first error
 * sentence and escapes camera texts for a terminal. recordError fills one slot guarded by a mutex,
 * and documentText reads it through firstError, so an error recorded after that call is absent
 * from the document.
 */
#include "cli/output.h"

#include <unistd.h>

#include <mutex>

#include "maintenance/report.h"
#include "maintenance/utf8.h"

namespace quarvel::cli {

namespace {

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
        // A length of 0 means that no valid sequence starts here. One byte is then escaped and the
        // scan resumes at the next, so the bytes 61 ff 62 come out as the six characters a\xffb.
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
        // Keys cannot be altered in place, so the object is rebuilt in its own order. Should two
        // keys turn into the same text, the later value wins.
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
    // A result that is not an object is replaced by {}, so its type is the same in every document.
    doc["result"] = d.result.is_object() ? std::move(d.result) : nlohmann::ordered_json::object();
    makeTextsValid(doc);
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quarvel::cli
