#pragma once

#include <string>
#include <vector>

#include "shell/controller_state.h"

// Driver inputs of a headless run: a table of rows (time, steering, pedal, buttons),
// each held until the next row's time.
struct DriverInputRow {
    double time = 0;
    double steer = 0;  // steerInput: +1 full left, -1 full right
    double pedal = 0;  // throttleBrake: negative throttle, positive brake
    int buttons = 0;   // bit 0..3 = buttons 1..4 (1 reverse, 3 reset)
};

class DriverInputTable {
  public:
    // Parses CSV text: "time,steer,pedal[,buttons]" per line, an optional header line,
    // blank lines and lines starting with '#' skipped. Times must not decrease.
    // Returns an empty string on success, else the error with its line number.
    std::string parse(const std::string& text);
    std::string load(const std::string& path);

    void setConstant(const DriverInputRow& row) { rows_ = {row}; }
    bool empty() const { return rows_.empty(); }
    const std::vector<DriverInputRow>& rows() const { return rows_; }

    // Fills the state with the last row whose time is not after t (zero before the first).
    void apply(double t, ControllerState& state) const;

  private:
    std::vector<DriverInputRow> rows_;
};
