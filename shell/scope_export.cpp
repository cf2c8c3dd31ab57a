/*
 * Builds the scope's CSV text: a header of channel names with units, then the rows that
 * ScopeHistory::collect returns for the chosen channels, keeping only those whose time lies within
 * [t0, t1].
 */
#include "shell/scope_export.h"

#include <charconv>
#include <cmath>

namespace {

// A CSV field quoted where it holds a comma, a quote or a line break.
std::string Field(const std::string& text) {
    // Quoting doubles each quote inside the field, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

template <class T>
void AppendNumber(std::string& line, T value) {
    // A non-finite value appends nothing, which leaves an empty field between its commas.
    if (!std::isfinite(value)) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    line.append(text, end);
}

}  // namespace

std::string ScopeCsv(const ScopeHistory& history, double t0, double t1,
                     const std::vector<int>& channels, const std::vector<std::string>& names,
                     const std::vector<std::string>& units) {
    std::string out = "time (s)";
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::size_t ch = static_cast<std::size_t>(channels[c]);
        // A channel index outside names, including a negative one turned into a huge size_t, shows
        // as "?"; outside units, it shows no unit.
        const std::string name = ch < names.size() ? names[ch] : "?";
        const std::string unit = ch < units.size() ? units[ch] : "";
        out += ',' + Field(unit.empty() ? name : name + " (" + unit + ")");
    }
    out += "\r\n";
    const ScopeHistory::Rows rows = history.collect(t0, t1, channels);
    for (std::size_t i = 0; i < rows.t.size(); ++i) {
        // collect also returns the row just before t0 and the row just after t1, so those are
        // dropped here.
        if (rows.t[i] < t0 || rows.t[i] > t1) continue;
        AppendNumber(out, rows.t[i]);
        for (const auto& values : rows.values) {
            out += ',';
            AppendNumber(out, values[i]);
        }
        out += "\r\n";
    }
    return out;
}
