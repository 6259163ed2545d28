// What quarvel-cli writes: the --json document, texts that came from a
// camera, and the error sentences of a run.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::cli {

// Bytes as JSON can carry them: valid UTF-8 stays as it is, every other
// byte becomes the four characters \xhh (lower-case hex, as the report's
// escapes).
std::string jsonText(std::string_view bytes);

// Every string of a document (keys too) made valid with jsonText, in place.
void makeTextsValid(nlohmann::ordered_json& doc);

// A text from a camera (a name, a serial number, a version) as `f` shows it:
// on a terminal its control characters (and bytes that are not UTF-8) are
// escaped as \xhh, so that a camera cannot move the cursor, recolour or
// retitle the user's terminal; elsewhere the bytes go out as they are.
std::string cameraText(std::string_view text, FILE* f);

// The first error sentence of the run (without the program's prefix), and
// its reset at the start of a run.
std::optional<std::string> firstError();
void recordError(const std::string& sentence);
void resetErrors();

// The one document of a --json run.
struct Document {
    std::string command;  // as typed; empty when there was none
    int exit = 0;
    std::optional<int32_t> code;
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
};
std::string documentText(Document d);

}  // namespace quarvel::cli
