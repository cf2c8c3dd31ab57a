#include "shell/dialog_text.h"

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
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    return buf;
}

double ParseNumber(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    // "inf" and "nan" are no numbers for a dialog field.
    return std::isfinite(value) ? value : 0.0;
}
