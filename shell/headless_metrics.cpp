#include "shell/headless_metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// White space as Python's "\s" sees it in text read as Latin-1.
bool IsSpace(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Python's float() of a word without spaces: decimal numbers, inf, nan.
std::optional<double> WordValue(std::string_view word) {
    const std::string s(word);
    if (s.empty() || s.find_first_of("xXpP_") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

// "key\s+(\S+)\s+(\S+)\s+(\S+)" searched in text: the three words' values.
std::optional<std::array<double, 3>> KeyedTriple(std::string_view text, std::string_view key,
                                                 bool& bad) {
    for (size_t at = text.find(key); at != npos; at = text.find(key, at + 1)) {
        size_t p = at + key.size();
        std::array<std::string_view, 3> words;
        bool matched = true;
        for (auto& word : words) {
            const size_t spaceStart = p;
            while (p < text.size() && IsSpace(text[p])) ++p;
            const size_t start = p;
            while (p < text.size() && !IsSpace(text[p])) ++p;
            if (p == spaceStart || start == spaceStart || p == start) {
                matched = false;
                break;
            }
            word = text.substr(start, p - start);
        }
        if (!matched) continue;
        std::array<double, 3> values;
        for (int i = 0; i < 3; ++i) {
            const auto v = WordValue(words[i]);
            if (!v) {
                bad = true;
                return std::nullopt;
            }
            values[i] = *v;
        }
        return values;
    }
    return std::nullopt;
}

// Length of "[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?" at p, 0 for no match.
size_t NumberAt(std::string_view t, size_t p) {
    size_t i = p;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i < t.size() && IsDigit(t[i])) {
        while (i < t.size() && IsDigit(t[i])) ++i;
        if (i < t.size() && t[i] == '.') ++i;
        while (i < t.size() && IsDigit(t[i])) ++i;
    } else if (i + 1 < t.size() && t[i] == '.' && IsDigit(t[i + 1])) {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i;
    } else {
        return 0;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && IsDigit(t[j])) {
            while (j < t.size() && IsDigit(t[j])) ++j;
            i = j;
        }
    }
    return i - p;
}

// Python's max(a, b): b only when it is larger.
void KeepLarger(double& best, double value) {
    if (value > best) best = value;
}

}  // namespace

std::vector<std::array<double, 4>> RoadCentreSegments(std::string_view text) {
    const size_t start = text.find("DEF ROAD");
    if (start == npos) return {};
    // "point\s*\[" after it.
    size_t pointAt = npos, listStart = npos;
    for (size_t at = text.find("point", start); at != npos; at = text.find("point", at + 1)) {
        size_t p = at + 5;
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p < text.size() && text[p] == '[') {
            pointAt = at;
            listStart = p + 1;
            break;
        }
    }
    if (pointAt == npos) return {};
    const std::string_view node = text.substr(start, pointAt - start);
    bool bad = false;
    const auto translation = KeyedTriple(node, "translation", bad);
    const auto scale = KeyedTriple(node, "scale", bad);
    if (bad) return {};
    const std::array<double, 3> t = translation.value_or(std::array<double, 3>{0, 0, 0});
    const std::array<double, 3> s = scale.value_or(std::array<double, 3>{1, 1, 1});
    const size_t close = text.find(']', listStart);
    // As Python slices to -1 when there is no "]".
    const size_t listEnd = close != npos ? close : text.size() - 1;
    const std::string_view list =
        listEnd > listStart ? text.substr(listStart, listEnd - listStart) : std::string_view();
    std::vector<double> values;
    for (size_t p = 0; p < list.size();) {
        const size_t n = NumberAt(list, p);
        if (n == 0) {
            ++p;
            continue;
        }
        values.push_back(std::strtod(std::string(list.substr(p, n)).c_str(), nullptr));
        p += n;
    }
    // Model X = VRML z, model Y = VRML x.
    std::vector<std::array<double, 2>> points;
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        points.push_back({values[i + 2] * s[2] + t[2], values[i] * s[0] + t[0]});
    std::vector<std::array<double, 2>> mids;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        mids.push_back(
            {(points[i][0] + points[i + 1][0]) / 2, (points[i][1] + points[i + 1][1]) / 2});
    }
    std::vector<std::array<double, 4>> segments;
    for (size_t i = 0; i + 1 < mids.size(); ++i)
        segments.push_back({mids[i][0], mids[i][1], mids[i + 1][0], mids[i + 1][1]});
    return segments;
}

RunMetrics::RunMetrics(double dt, std::string_view worldText)
    : dt_(dt), road_(RoadCentreSegments(worldText)) {
    const double stride = dt > 0 ? std::nearbyint(kSampleSeconds / dt) : 1.0;
    stride_ = stride >= 1 && stride < 1e15 ? static_cast<int64_t>(stride) : 1;
}

void RunMetrics::AddRow(float time, float x, float y, float yaw) {
    lastSampled_ = rows_ % stride_ == 0;
    if (lastSampled_) samples_.push_back(Rounded(time, x, y, yaw));
    last_[0] = time;
    last_[1] = x;
    last_[2] = y;
    last_[3] = yaw;
    ++rows_;
}

RunMetrics::Sample RunMetrics::Rounded(float time, float x, float y, float yaw) {
    // As the log prints the value and a reader reads it back.
    const auto logged = [](float value) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                     std::chars_format::fixed, 3);
        double back = 0;
        std::from_chars(buffer, r.ptr, back);
        return back;
    };
    return {logged(time), logged(x), logged(y), logged(yaw)};
}

RunMetrics::Figures RunMetrics::Compute() const {
    std::vector<Sample> s = samples_;
    if (rows_ > 0 && !lastSampled_) s.push_back(Rounded(last_[0], last_[1], last_[2], last_[3]));
    Figures f;
    f.maxRoadOffset = kNaN;
    f.simSeconds = static_cast<double>(rows_) * dt_;
    const size_t n = s.size();
    struct Velocity {
        double vx, vy, t;
        bool valid;
    };
    std::vector<Velocity> vel;
    for (size_t i = 1; i < n; ++i) {
        const double h = s[i].t - s[i - 1].t;
        const double dx = s[i].x - s[i - 1].x, dy = s[i].y - s[i - 1].y;
        const double step = std::hypot(dx, dy);
        // A reset puts the vehicle back at its start and its clock back to zero.
        if (h < 0 || (h > 0 && step / h > kResetSpeed)) {
            ++f.resets;
            vel.push_back({0, 0, 0, false});
            continue;
        }
        if (h == 0) {
            vel.push_back({0, 0, 0, false});
            continue;
        }
        f.distance += step;
        vel.push_back({dx / h, dy / h, (s[i].t + s[i - 1].t) / 2, true});
    }
    for (size_t i = 1; i + 1 < vel.size(); ++i) {
        const Velocity& a = vel[i - 1];
        const Velocity& b = vel[i + 1];
        if (!a.valid || !b.valid || !vel[i].valid) continue;
        // Central differences over two samples keep the log's 1 mm rounding small.
        KeepLarger(f.topSpeed, std::hypot((a.vx + b.vx) / 2, (a.vy + b.vy) / 2));
        const double h = b.t - a.t;
        if (h <= 0) continue;
        const double ax = (b.vx - a.vx) / h, ay = (b.vy - a.vy) / h;
        const double c = std::cos(s[i].yaw), sn = std::sin(s[i].yaw);
        KeepLarger(f.peakLon, std::fabs(ax * c + ay * sn));
        KeepLarger(f.peakLat, std::fabs(-ax * sn + ay * c));
    }
    if (n == 2 && vel[0].valid) f.topSpeed = std::hypot(vel[0].vx, vel[0].vy);
    if (!road_.empty() && n > 0) {
        std::vector<std::array<double, 2>> offsets(road_.size());
        for (size_t i = 0; i < n; ++i) {
            // hypot only for the segments whose squared distance is about the least.
            double least = std::numeric_limits<double>::infinity();
            bool finite = true;
            for (size_t k = 0; k < road_.size(); ++k) {
                const auto& [x0, y0, x1, y1] = road_[k];
                const double dx = x1 - x0, dy = y1 - y0;
                const double length2 = dx * dx + dy * dy;
                double u = length2 > 0 ? ((s[i].x - x0) * dx + (s[i].y - y0) * dy) / length2 : 0.0;
                u = std::isnan(u) ? u : std::fmin(1.0, std::fmax(0.0, u));
                offsets[k] = {s[i].x - x0 - u * dx, s[i].y - y0 - u * dy};
                const double d2 = offsets[k][0] * offsets[k][0] + offsets[k][1] * offsets[k][1];
                finite = finite && std::isfinite(d2);
                least = std::fmin(least, d2);
            }
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& [ex, ey] : offsets) {
                if (finite && ex * ex + ey * ey > least * (1 + 1e-9) + 1e-300) continue;
                const double d = std::hypot(ex, ey);
                if (std::isnan(d) || std::isnan(nearest)) {
                    nearest = kNaN;
                } else if (d < nearest) {
                    nearest = d;
                }
            }
            if (i == 0)
                f.maxRoadOffset = nearest;
            else
                KeepLarger(f.maxRoadOffset, nearest);
        }
    }
    return f;
}

std::string RunMetrics::Line() const {
    const Figures f = Compute();
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "Metrics distance_m=%.17g top_speed_mps=%.17g peak_lat_acc_mps2=%.17g "
                  "peak_lon_acc_mps2=%.17g max_road_offset_m=%.17g resets=%d sim_s=%.9f",
                  f.distance, f.topSpeed, f.peakLat, f.peakLon, f.maxRoadOffset, f.resets,
                  f.simSeconds);
    return buffer;
}
