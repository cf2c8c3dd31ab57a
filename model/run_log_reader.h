// Reading a run log back: the header line, then one row of 23 values per
// substep (time, position, angles, and per wheel suspension deflection,
// rotation angle, steer angle and vertical suspension force).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace run_log {

constexpr int kValues = 23;
// Columns of a row (0-based).
constexpr int kTime = 0;
constexpr int kX = 1;           // X, Y, Z
constexpr int kRoll = 4;        // roll, pitch, yaw
constexpr int kSuspension = 7;  // wheels 0..3
constexpr int kWheelAngle = 11;
constexpr int kSteer = 15;
constexpr int kSuspensionForce = 19;

using Row = std::array<float, kValues>;

// Parses a log's bytes (CR, LF or CR LF line ends; blank lines skipped). The
// header must start "Time,X,Y,Z"; each row holds 23 numbers, each followed by
// a comma (the last comma may be missing). False with `error` naming the line
// ("LOG:12: ...") for anything else, or when there is no row. A last row that
// is cut short with no line end (a run that was stopped while writing it) is
// left out, and `note`, when given, says so.
bool ParseRows(std::string_view text, const std::string& source, std::vector<Row>& rows,
               std::string& error, std::string* note = nullptr);

// Reads and parses the file; the error says when it cannot be read.
bool ReadRows(const std::string& path, std::vector<Row>& rows, std::string& error,
              std::string* note = nullptr);

}  // namespace run_log
