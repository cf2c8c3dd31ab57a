#include "shell/animation_export.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/rotation.h"
#include "model/text_file.h"

namespace {

// The line reader of the export: at most 999 characters per read, through the
// line feed; CR LF counts as a line feed as text-mode reading gives it.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // Drops everything through the first line feed.
    void skipLine() {
        const auto lf = text_.find('\n', pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    }

    // Reads the next line into line; false at the end of the text (line unchanged).
    bool readLine(std::string& line) {
        if (pos_ >= text_.size()) return false;
        std::string out;
        while (pos_ < text_.size() && out.size() < 999) {
            char c = text_[pos_++];
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') c = text_[pos_++];
            out.push_back(c);
            if (c == '\n') break;
        }
        line = std::move(out);
        return true;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The decimal number at the start of the piece (after blanks); 0 when there is none.
float PieceValue(std::string_view piece) {
    const std::string text(piece);
    const double value = std::strtod(text.c_str(), nullptr);
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

AnimationSample ParseSample(const std::string& line) {
    AnimationSample sample{};
    std::string_view rest(line);
    for (int k = 0; k < kAnimationValues; ++k) {
        const auto comma = rest.find(',');
        sample[k] = PieceValue(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return sample;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class Writer {
  public:
    explicit Writer(std::FILE* f) : f_(f) {}
    void raw(const char* data, size_t n) { ok_ = ok_ && std::fwrite(data, 1, n, f_) == n; }
    void text(const char* s) { raw(s, std::strlen(s)); }
    template <typename... Args>
    void format(const char* fmt, Args... args) {
        char buf[256];
        const int n = std::snprintf(buf, sizeof buf, fmt, args...);
        if (n < 0 || n >= static_cast<int>(sizeof buf)) {
            // Only huge numbers get here: write them through a buffer of their size.
            std::string big(n > 0 ? n + 1 : 1, '\0');
            std::snprintf(big.data(), big.size(), fmt, args...);
            raw(big.data(), n > 0 ? n : 0);
            return;
        }
        raw(buf, n);
    }
    bool ok() const { return ok_; }

  private:
    std::FILE* f_;
    bool ok_ = true;
};

const char kAnimView[] =
    "\r\rDEF Anim_View Viewpoint {\r  position 10 2 0\r  orientation 0 -1 0 -1.57\r"
    "  fieldOfView 0.6024\r  description \"Animation Chase View\"\r}\r\r";

void WriteKeys(Writer& w, const std::vector<float>& keys) {
    w.text("  key [ ");
    for (size_t i = 0; i < keys.size(); ++i) {
        w.format(" %1.4f", static_cast<double>(keys[i]));
        if (i % 10 == 9) w.text("\r");
    }
    w.text("]\r");
}

void WriteRotation(Writer& w, float a0, float a1, float a2) {
    const auto r = AxisAngleFromAngles(math::vector3(a0, a1, a2));
    w.format(" %0.3f %0.3f %0.3f %0.3f,\r", static_cast<double>(r[0]), static_cast<double>(r[1]),
             static_cast<double>(r[2]), static_cast<double>(r[3]));
}

// Column indices of a sample (0-based).
enum Col { kTime = 0, kX, kY, kZ, kRoll, kPitch, kYaw, kSusp0, kWheel0 = 11, kSteer0 = 15 };

void WriteAnimationBody(Writer& w, const std::vector<AnimationSample>& s, int vehicleIndex) {
    const std::vector<float> keys = AnimationKeys(s);
    w.format("\r\rDEF ZAVOTime TimeSensor {\r  cycleInterval %f\r",
             static_cast<double>(s.back()[kTime]));
    w.text("  loop TRUE\r  startTime 1\r}\r");

    w.text("DEF VehiclePos PositionInterpolator {\r");
    WriteKeys(w, keys);
    w.text("  keyValue [\r");
    for (const auto& v : s)
        w.format(" %0.3f %0.3f %0.3f,\r", static_cast<double>(v[kY]), static_cast<double>(v[kZ]),
                 static_cast<double>(v[kX]));
    w.text("]\r}\r");

    w.text("DEF VehicleRot OrientationInterpolator {\r");
    WriteKeys(w, keys);
    w.text("  keyValue [\r");
    for (const auto& v : s) WriteRotation(w, v[kPitch], v[kRoll], v[kYaw]);
    w.text("]\r}\r");

    // Left front, right front, right rear, left rear: wheels 1, 0, 2, 3.
    static const struct {
        const char* name;
        int wheel;
    } kWheels[] = {{"LF", 1}, {"RF", 0}, {"RR", 2}, {"LR", 3}};
    for (const auto& wheel : kWheels) {
        w.format("DEF %sPos PositionInterpolator {\r", wheel.name);
        WriteKeys(w, keys);
        w.text("  keyValue [\r");
        for (const auto& v : s)
            w.format(" 0 %0.3f 0,\r", static_cast<double>(v[kSusp0 + wheel.wheel]));
        w.text("]\r}\r");
    }
    for (const auto& wheel : kWheels) {
        w.format("DEF %sRot OrientationInterpolator {\r", wheel.name);
        WriteKeys(w, keys);
        w.text("  keyValue [\r");
        for (const auto& v : s)
            WriteRotation(w, 0.0f, v[kWheel0 + wheel.wheel], v[kSteer0 + wheel.wheel]);
        w.text("]\r}\r");
    }

    w.text(
        "DEF ZAVO_ANIM_SCRIPT Script {\r\teventIn\tSFVec3f\tDoChase\r\tfield SFNode Veh USE "
        "Vehicle\r  field SFNode CHASEcam USE Anim_View\r  field SFVec3f cp 0 0 0");
    w.text("\tdirectOutput TRUE\r\turl \"javascript:\r");
    w.text("\tfunction initialize()\r\t{\r");
    w.format("\t\tVeh.whichChoice = %i;\r", vehicleIndex);
    w.text("\t}\r\tfunction DoChase(pos)\r\t{\r");
    w.text(
        "\t\tcp[0] = pos[0]+10;\r    \tcp[1] = pos[1]+2;\r    \tcp[2] = pos[2];\r    "
        "\tCHASEcam.position = cp;\r\t}\"\r}\r\r");

    w.format("ROUTE CAR%i.carPos_changed TO ZAVO_ANIM_SCRIPT.DoChase\r", vehicleIndex);
    w.text("ROUTE ZAVOTime.fraction_changed TO VehiclePos.set_fraction\r");
    w.format("ROUTE VehiclePos.value_changed TO CAR%i.set_carPos\r", vehicleIndex);
    w.text("ROUTE ZAVOTime.fraction_changed TO VehicleRot.set_fraction\r");
    w.format("ROUTE VehicleRot.value_changed TO CAR%i.set_carRot\r", vehicleIndex);
    for (const char* kind : {"Pos", "Rot"}) {
        for (const auto& wheel : kWheels) {
            w.format("ROUTE ZAVOTime.fraction_changed TO %s%s.set_fraction\r", wheel.name, kind);
            w.format("ROUTE %s%s.value_changed TO CAR%i.set_%s%s\r", wheel.name, kind, vehicleIndex,
                     wheel.name, kind);
        }
    }
}

}  // namespace

std::vector<AnimationSample> ReadAnimationSamples(std::string_view logText) {
    // The text is cut at the first zero byte, as a C string reader sees it.
    const auto nul = logText.find('\0');
    if (nul != std::string_view::npos) logText = logText.substr(0, nul);
    LineReader reader(logText);
    reader.skipLine();
    std::vector<AnimationSample> samples;
    samples.reserve(kAnimationSamples);
    std::string line;
    for (int i = 0; i < kAnimationSamples; ++i) {
        for (int k = 0; k < 10; ++k) reader.readLine(line);
        samples.push_back(ParseSample(line));
    }
    return samples;
}

std::vector<float> AnimationKeys(const std::vector<AnimationSample>& samples) {
    std::vector<float> keys(samples.size());
    if (samples.empty()) return keys;
    const float t0 = samples.front()[0];
    const float span = samples.back()[0] - t0;
    const bool even = !(span != 0.0f) || !std::isfinite(span);
    const float last = static_cast<float>(samples.size() > 1 ? samples.size() - 1 : 1);
    for (size_t i = 0; i < samples.size(); ++i)
        keys[i] = even ? static_cast<float>(i) / last : (samples[i][0] - t0) / span;
    return keys;
}

std::string ExportAnimation(const AnimationExportRequest& request) {
    std::string logText;
    if (!ReadWholeFile(request.logPath, logText, logText.max_size()))
        return "cannot read the run log " + request.logPath;
    std::vector<AnimationSample> samples = ReadAnimationSamples(logText);
    for (auto& s : samples)
        for (int k = kSusp0; k < kSusp0 + 4; ++k) s[k] /= request.geometryScale;

    File scenery(std::fopen(request.sceneryPath.c_str(), "rb"));
    if (!scenery) return "cannot read the scenery " + request.sceneryPath;
    File out(std::fopen(request.outputPath.c_str(), "w+b"));
    if (!out) return "cannot write " + request.outputPath;

    Writer w(out.get());
    static const char kMark[] = "DEF Vehicles";
    const size_t markLen = sizeof kMark - 1;
    char block[1000];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, scenery.get())) > 0) {
        const char* hit = std::search(block, block + n, kMark, kMark + markLen);
        if (hit != block + n) {
            w.raw(block, hit - block);
            w.text(kAnimView);
            w.raw(hit, block + n - hit);
        } else {
            w.raw(block, n);
        }
    }
    if (std::ferror(scenery.get())) return "error reading the scenery " + request.sceneryPath;

    WriteAnimationBody(w, samples, request.vehicleIndex);
    const bool flushed = std::fflush(out.get()) == 0;
    if (!w.ok() || !flushed) return "error writing " + request.outputPath;
    return {};
}
