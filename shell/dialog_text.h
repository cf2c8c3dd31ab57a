#pragma once

#include <optional>
#include <string>

// Number texts of the simulator's dialogs, as the C library writes and reads
// them (the program runs with the "C" numeric locale).

// General conversion with `digits` significant digits ("%g" for six).
std::string FormatGeneral(double value, int digits = 6);
// Fixed conversion with `decimals` decimals ("%1.1f", "%5.3f", ...).
std::string FormatFixed(double value, int decimals, int width = 1);
// A decimal number at the start of the text; 0 when there is none.
double ParseNumber(const std::string& text);
// True when `text` begins with `prefix`, ignoring the case of ASCII letters.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// A field the user typed: the whole text (blanks around it allowed) must be one
// finite decimal number in [low, high], a whole number when `integer`.
struct FieldNumber {
    std::optional<double> value;
    std::string problem;  // why the text was refused, empty when value is set
};
FieldNumber ReadFieldNumber(const std::string& text, double low, double high, bool integer = false);
