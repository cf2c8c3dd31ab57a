/*
 * Turns text field contents into numbers and folder paths. The two number scanners share
 * ScanStart's trimming, then parse with std::from_chars and report unusable text as an empty
 * optional.
 */
#include "field_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kScanLength = 99;

// The text from its first non-blank character, cut to what the scanner reads,
// with a leading plus sign dropped (from_chars does not take one).
std::string ScanStart(const std::string& text) {
    // The cut happens before blanks are skipped, so leading blanks count against the 99
    // characters.
    std::string s = text.substr(0, kScanLength);
    const size_t start = s.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos) return {};
    s.erase(0, start);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

}  // namespace

std::optional<float> ScanFloat(const std::string& text) {
    const std::string s = ScanStart(text);
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first character it cannot use, so "3.5 m" gives 3.5; text with no
    // number, values out of range, infinities and NaN give nullopt.
    if (ec != std::errc() || end == s.data() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<unsigned long> ScanUnsigned(const std::string& text) {
    const std::string s = ScanStart(text);
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A minus sign is not read for an unsigned type, so "-1" parses nothing and gives nullopt.
    if (end == s.data()) return std::nullopt;
    // Numbers too large for unsigned long are clamped to its maximum rather than refused.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<unsigned long>::max();
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::string NormaliseFolder(const std::string& text) {
    std::string folder = text.substr(0, 199);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // The trailing slash is always present; empty text becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
