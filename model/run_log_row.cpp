// One row of the run log: 23 values " %0.3f," and a line end.
#include <charconv>
#include <cstdio>

#include "vehicle_model.h"

using namespace state_index;

namespace {

// Fixed notation with three decimals; for example, 1.23456 becomes " 1.235,". Even the largest
// float written this way fits in the 64-byte buffer.
void AppendValue(std::string& row, float value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 3);
    row += ' ';
    row.append(buffer, r.ptr);
    row += ',';
}

}  // namespace

std::string VehicleModel::LogRowText() const {
    const StateSlots& in = slots_;
    std::string row;
    row.reserve(256);
    // The values follow the column order of run_log_reader.h (time, position, angles, then
    // per-wheel suspension deflection, rotation angle, steer angle and force), 1 + 3 + 3 + 4 × 4 =
    // 23 in all.
    AppendValue(row, in.Scalar(kSimulationTime));
    const Vec& position = in.Vector(kPosition);
    const Vec& angles = in.Vector(kAngles);
    for (unsigned k = 0; k < 3; ++k) AppendValue(row, position(k, 0));
    for (unsigned k = 0; k < 3; ++k) AppendValue(row, angles(k, 0));
    for (int w = 0; w < kWheelCount; ++w)
        AppendValue(row, in.WheelScalar(w, kWheelSuspensionDeflection));
    for (int w = 0; w < kWheelCount; ++w) AppendValue(row, in.WheelScalar(w, kWheelRotationAngle));
    for (int w = 0; w < kWheelCount; ++w) AppendValue(row, in.WheelScalar(w, kWheelSteerAngle));
    for (int w = 0; w < kWheelCount; ++w) {
        const Vec& force = in.WheelVector(w, kWheelSuspensionForce);
        // Only the Z component of each wheel's suspension force is logged.
        AppendValue(row, force(2, 0));
    }
    // CR LF ends each row, and ParseRows reads this pair as one line end.
    row += "\r\n";
    return row;
}

void VehicleModel::WriteLogRow() {
    // When no log is open, no row text is built at all.
    if (runLog_ == nullptr) return;
    const std::string row = LogRowText();
    std::fwrite(row.data(), 1, row.size(), runLog_);
}
