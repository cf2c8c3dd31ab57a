#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "shell/controller_state.h"

// Driver inputs of a headless run: a table of rows (time, steering, pedal, buttons),
// each held until the next row's time.
struct DriverInputRow {
    double time = 0;
    double steer = 0;  // steerInput: +1 full left, -1 full right
    double pedal = 0;  // throttleBrake: negative throttle, positive brake
    int buttons = 0;   // bit 0..3 = buttons 1..4 (1 reverse, 3 reset)
};

// The rows are checked in full when the table is loaded, then read from the file
// as the run reaches them, so memory does not grow with the file.
class DriverInputTable {
  public:
    DriverInputTable();
    ~DriverInputTable();

    // Checks CSV text: "time,steer,pedal[,buttons]" per line, an optional header line,
    // blank lines and lines starting with '#' skipped. Times must not decrease.
    // Returns an empty string on success, else the error with its line number.
    std::string parse(const std::string& text);
    std::string load(const std::string& path);

    void setConstant(const DriverInputRow& row);
    bool empty() const { return rows_ == 0; }
    long long rowCount() const { return rows_; }

    // Fills the state with the last row whose time is not after t (zero before the first).
    void apply(double t, ControllerState& state);

  private:
    class Reader;
    std::string check(std::unique_ptr<std::istream> in);
    void rewind();

    std::string text_;  // the parsed text, or
    std::string path_;  // the loaded file
    std::optional<DriverInputRow> constant_;
    long long rows_ = 0;
    std::unique_ptr<Reader> reader_;
    DriverInputRow current_;  // zero inputs before the first row
    std::optional<DriverInputRow> next_;
    double lastTime_ = 0;
};
