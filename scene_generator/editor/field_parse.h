// How the editor's dialog fields are read: numbers as a C scanner reads them
// (leading number of the text, the rest ignored) and folder names.
#pragma once

#include <optional>
#include <string>

// The number at the start of `text` (white space skipped, at most the first 99
// characters looked at), or nothing when it does not start with a finite number.
std::optional<float> ScanFloat(const std::string& text);
// The unsigned integer at the start of `text`, or nothing.
std::optional<unsigned long> ScanUnsigned(const std::string& text);
// A folder as the library folder setting keeps it: at most 199 characters,
// backslashes turned into slashes, ending with a slash.
std::string NormaliseFolder(const std::string& text);
