#include "shell/driver_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseNumber(const std::string& field, double& out) {
    const std::string t = Trim(field);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && errno == 0 && std::isfinite(out);
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ',')) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

}  // namespace

std::string DriverInputTable::parse(const std::string& text) {
    std::vector<DriverInputRow> rows;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool first = true;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto fields = SplitFields(t);
        double v[4] = {0, 0, 0, 0};
        bool ok = fields.size() == 3 || fields.size() == 4;
        for (size_t i = 0; ok && i < fields.size(); ++i) ok = ParseNumber(fields[i], v[i]);
        if (!ok) {
            // One header line of names is allowed before the first row.
            if (first && !fields.empty() && !ParseNumber(fields[0], v[0])) {
                first = false;
                continue;
            }
            return "line " + std::to_string(lineNo) +
                   ": expected time,steer,pedal[,buttons] as numbers";
        }
        first = false;
        if (v[0] < 0 || (!rows.empty() && v[0] < rows.back().time))
            return "line " + std::to_string(lineNo) + ": time must not be negative or decrease";
        if (std::fabs(v[1]) > 1 || std::fabs(v[2]) > 1)
            return "line " + std::to_string(lineNo) + ": steer and pedal must lie within -1..1";
        if (v[3] < 0 || v[3] > 15 || v[3] != std::floor(v[3]))
            return "line " + std::to_string(lineNo) + ": buttons must be an integer mask 0..15";
        rows.push_back({v[0], v[1], v[2], static_cast<int>(v[3])});
    }
    if (rows.empty()) return "no input rows";
    rows_ = std::move(rows);
    return {};
}

std::string DriverInputTable::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    std::stringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return "cannot read " + path;
    const std::string err = parse(ss.str());
    return err.empty() ? err : path + ": " + err;
}

void DriverInputTable::apply(double t, ControllerState& state) const {
    DriverInputRow row;  // zero inputs before the first row
    // Last row at or before t; a small tolerance absorbs the rounding of summed substeps.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), t + 1e-9,
                               [](double time, const DriverInputRow& r) { return time < r.time; });
    if (it != rows_.begin()) row = *std::prev(it);
    state.steerInput = row.steer;
    state.throttleBrake = row.pedal;
    for (int i = 0; i < 4; ++i) state.buttons[i] = (row.buttons >> i) & 1;
}
