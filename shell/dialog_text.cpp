/*
 * Formats and reads dialog numbers with the C library's conversions, and checks typed fields
 * against a range.
 */
#include "shell/dialog_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string FormatGeneral(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    return buf;
}

std::string FormatFixed(double value, int decimals, int width) {
    char buf[400];
    // The width pads on the left: FormatFixed(3.14159, 3, 7) gives "  3.142".
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    return buf;
}

double ParseNumber(const std::string& text) {
    // strtod skips leading blanks and reads as far as it can: "12abc" gives 12 and "abc" gives 0.
    const double value = std::strtod(text.c_str(), nullptr);
    // "inf" and "nan" are no numbers for a dialog field.
    return std::isfinite(value) ? value : 0.0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    // An empty prefix always matches.
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

FieldNumber ReadFieldNumber(const std::string& text, double low, double high, bool integer) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    const char* rest = end;
    while (*rest == ' ' || *rest == '\t') ++rest;
    auto range = [&] {
        return "a number from " + FormatGeneral(low) + " to " + FormatGeneral(high);
    };
    // "12 " passes; "12x", "" and "inf" are refused.
    if (end == begin || *rest != '\0' || !std::isfinite(value))
        return {std::nullopt, "\"" + text + "\" is not a number; enter " + range()};
    // With `integer`, "2.5" is refused and "3.0" passes as 3.
    if (integer && value != std::trunc(value))
        return {std::nullopt, "\"" + text + "\" is not a whole number; enter " + range()};
    // Both bounds are inclusive.
    if (value < low || value > high)
        return {std::nullopt, FormatGeneral(value) + " is out of range; enter " + range()};
    return {value, {}};
}
