/*
 * Turns a run log and an exported scenery world into a replay world. ExportAnimation reads the log
 * into samples, loads the scenery, inserts a chase viewpoint before the vehicles group and rebases
 * relative addresses to the output's folder, then appends a time sensor, interpolators, a chase
 * script and ROUTEs that drive the chosen CAR node. ReadAnimationSamples, AnimationKeys and
 * TimesAscend shape the samples, and RebaseAddresses is a small VRML scanner that rewrites only
 * strings in url fields and EXTERNPROTO addresses.
 */
#include "shell/animation_export.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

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
        // Used once, to pass the log's first line.
        const auto lf = text_.find('\n', pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    }

    // Reads the next line into line; false at the end of the text (line unchanged).
    bool readLine(std::string& line) {
        if (pos_ >= text_.size()) return false;
        std::string out;
        // A line longer than 999 characters is split: the rest comes back from the next read.
        while (pos_ < text_.size() && out.size() < 999) {
            char c = text_[pos_++];
            // A CR followed by LF collapses to one LF; a lone CR is kept as an ordinary character.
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
    // strtod skips leading blanks and stops at the first character that cannot continue a number;
    // an empty or non-numeric piece gives 0.
    const double value = std::strtod(text.c_str(), nullptr);
    // Values beyond float range become infinity instead of an out-of-range conversion; NaN passes
    // through.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

AnimationSample ParseSample(const std::string& line) {
    // Zero-filled, so a line with fewer fields leaves the missing columns at 0; fields beyond
    // kAnimationValues are ignored.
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
    // ok_ is sticky: after one short write every later write is skipped and ok() stays false.
    void raw(const char* data, size_t n) { ok_ = ok_ && std::fwrite(data, 1, n, f_) == n; }
    void text(const char* s) { raw(s, std::strlen(s)); }
    template <typename... Args>
    void format(const char* fmt, Args... args) {
        char buf[256];
        const int n = std::snprintf(buf, sizeof buf, fmt, args...);
        // snprintf returns the full length it needs, so 256 or more means the text was cut and it
        // is formatted again into a buffer of that size; a negative result writes nothing.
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

// Inserted before DEF Vehicles in the scenery; the animation script later USEs Anim_View, so this
// DEF must come before it.
const char kAnimView[] =
    "\r\rDEF Anim_View Viewpoint {\r  position 10 2 0\r  orientation 0 -1 0 -1.57\r"
    "  fieldOfView 0.6024\r  description \"Animation Chase View\"\r}\r\r";

void WriteKeys(Writer& w, const std::vector<float>& keys) {
    w.text("  key [ ");
    for (size_t i = 0; i < keys.size(); ++i) {
        w.format(" %1.4f", static_cast<double>(keys[i]));
        // A CR after every tenth key: 25 keys break after the 10th and 20th.
        if (i % 10 == 9) w.text("\r");
    }
    w.text("]\r");
}

void WriteRotation(Writer& w, float a0, float a1, float a2) {
    // The three angles become one axis-angle value through AxisAngleFromAngles, written as four
    // numbers.
    const auto r = AxisAngleFromAngles(math::vector3(a0, a1, a2));
    w.format(" %0.3f %0.3f %0.3f %0.3f,\r", static_cast<double>(r[0]), static_cast<double>(r[1]),
             static_cast<double>(r[2]), static_cast<double>(r[3]));
}

// Column indices of a sample (0-based).
enum Col { kTime = 0, kX, kY, kZ, kRoll, kPitch, kYaw, kSusp0, kWheel0 = 11, kSteer0 = 15 };

// The replay's length: the last time, or the time the rows span when a reset
// restarted the clock on the way.
float CycleInterval(const std::vector<AnimationSample>& s) {
    // With ascending times the length is the last time itself, not last minus first.
    if (TimesAscend(s)) return s.back()[kTime];
    float span = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i][kTime] > s[i - 1][kTime]) span += s[i][kTime] - s[i - 1][kTime];
    return span > 0 ? span : s.back()[kTime];
}

void WriteAnimationBody(Writer& w, const std::vector<AnimationSample>& s, int vehicleIndex) {
    // One key list shared by every interpolator keeps all channels in step.
    const std::vector<float> keys = AnimationKeys(s);
    w.format("\r\rDEF ZAVOTime TimeSensor {\r  cycleInterval %f\r",
             static_cast<double>(CycleInterval(s)));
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
    // Passed as pitch, roll, yaw, in that order, to the angle conversion.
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
    // initialize selects the replayed vehicle in the scenery's Vehicle switch, so vehicleIndex
    // must be a CAR number that switch holds.
    w.format("\t\tVeh.whichChoice = %i;\r", vehicleIndex);
    w.text("\t}\r\tfunction DoChase(pos)\r\t{\r");
    w.text(
        "\t\tcp[0] = pos[0]+10;\r    \tcp[1] = pos[1]+2;\r    \tcp[2] = pos[2];\r    "
        "\tCHASEcam.position = cp;\r\t}\"\r}\r\r");

    // These routes address CAR nodes by number, matching the DEF CAR names of the exported
    // scenery.
    w.format("ROUTE CAR%i.carPos_changed TO ZAVO_ANIM_SCRIPT.DoChase\r", vehicleIndex);
    w.text("ROUTE ZAVOTime.fraction_changed TO VehiclePos.set_fraction\r");
    w.format("ROUTE VehiclePos.value_changed TO CAR%i.set_carPos\r", vehicleIndex);
    w.text("ROUTE ZAVOTime.fraction_changed TO VehicleRot.set_fraction\r");
    w.format("ROUTE VehicleRot.value_changed TO CAR%i.set_carRot\r", vehicleIndex);
    // Eight interpolators, Pos and Rot for each wheel, get the same fraction and feed the car's
    // matching fields, e.g. LFRot to set_LFRot.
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
    // After this line each sample is the tenth of every ten lines, so nine rows in ten are
    // skipped.
    reader.skipLine();
    std::vector<AnimationSample> samples;
    samples.reserve(kAnimationSamples);
    std::string line;
    for (int i = 0; i < kAnimationSamples; ++i) {
        // Past the end readLine leaves line unchanged, so missing rows repeat the last line read,
        // or give zeros if none was read; exactly kAnimationSamples samples are always returned.
        for (int k = 0; k < 10; ++k) reader.readLine(line);
        samples.push_back(ParseSample(line));
    }
    return samples;
}

bool TimesAscend(const std::vector<AnimationSample>& samples) {
    // Non-decreasing counts as ascending, so equal times pass; a comparison with NaN is false and
    // never breaks the order.
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i][0] < samples[i - 1][0]) return false;
    return true;
}

std::vector<float> AnimationKeys(const std::vector<AnimationSample>& samples) {
    std::vector<float> keys(samples.size());
    if (samples.empty()) return keys;
    const float t0 = samples.front()[0];
    const float span = samples.back()[0] - t0;
    // Even spacing i/(n-1) is used when the span is zero or not finite or times go backwards;
    // otherwise times 2, 3, 6 give keys 0, 0.25, 1.
    const bool even = !(span != 0.0f) || !std::isfinite(span) || !TimesAscend(samples);
    // A single sample divides by 1 and gets key 0.
    const float last = static_cast<float>(samples.size() > 1 ? samples.size() - 1 : 1);
    for (size_t i = 0; i < samples.size(); ++i)
        keys[i] = even ? static_cast<float>(i) / last : (samples[i][0] - t0) / span;
    return keys;
}

namespace {

namespace fs = std::filesystem;

// Case-insensitive, and any word ending in those three letters counts, e.g. url, leftUrl, topUrl.
bool EndsWithUrl(const std::string& word) {
    if (word.size() < 3) return false;
    const std::string tail = word.substr(word.size() - 3);
    return (tail[0] == 'u' || tail[0] == 'U') && (tail[1] == 'r' || tail[1] == 'R') &&
           (tail[2] == 'l' || tail[2] == 'L');
}

fs::path AbsoluteFolder(const std::string& folder) {
    std::error_code ec;
    // An empty folder means the current one; on error the folder is used as given, without
    // normalising.
    fs::path p = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    return ec ? fs::path(folder) : p.lexically_normal();
}

std::string RebaseOne(const std::string& address, const fs::path& from, const fs::path& to) {
    // Empty, fragment (#) and absolute (/) addresses are kept as they are.
    if (address.empty() || address[0] == '#' || address[0] == '/') return address;
    // "http:", "file:", "javascript:" ...: a scheme before any folder separator.
    const auto colon = address.find(':');
    const auto slash = address.find('/');
    // Example: "javascript:go()" is kept, while "img/a:b.gif" has its slash first and is rebased.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return address;
    const fs::path target = (from / address).lexically_normal();
    const fs::path relative = target.lexically_relative(to);
    // Example: from /w/scenery to /w/anim, "lib/a.gif" becomes ../scenery/lib/a.gif; when no
    // relative path exists the absolute target is written.
    return relative.empty() ? target.generic_string() : relative.generic_string();
}

}  // namespace

std::string RebaseAddresses(const std::string& world, const std::string& fromFolder,
                            const std::string& toFolder) {
    const fs::path from = AbsoluteFolder(fromFolder);
    const fs::path to = AbsoluteFolder(toFolder);
    // Same folder after normalising: the text is returned unchanged.
    if (from == to) return world;
    // Addresses follow a field named "url"/"...Url", or the interface of an EXTERNPROTO.
    enum class Url { None, Next, List } url = Url::None;
    enum class Extern { None, Name, Interface, Open } externProto = Extern::None;
    // depth counts nested brackets inside an EXTERNPROTO interface so that its own closing bracket
    // is recognised.
    int depth = 0;
    std::string out;
    out.reserve(world.size() + world.size() / 8);
    const size_t n = world.size();
    size_t i = 0;
    while (i < n) {
        const char c = world[i];
        if (c == '#') {  // a comment, to the end of its line
            size_t e = world.find_first_of("\r\n", i);
            if (e == std::string::npos) e = n;
            out.append(world, i, e - i);
            i = e;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < n && world[j] != '"') j += (world[j] == '\\' && j + 1 < n) ? 2 : 1;
            const std::string content = world.substr(i + 1, std::min(j, n) - i - 1);
            out += '"';
            // Only a string right after a url word, or inside its bracket list, is rebased; every
            // other string is copied unchanged.
            out += url == Url::None ? content : RebaseOne(content, from, to);
            if (j < n) out += '"';
            i = j < n ? j + 1 : n;
            if (url == Url::Next) url = Url::None;
        } else if (c == '[') {
            if (url == Url::Next)
                url = Url::List;
            else if (externProto == Extern::Interface)
                externProto = Extern::Open, depth = 1;
            else if (externProto == Extern::Open)
                ++depth;
            out += c;
            ++i;
        } else if (c == ']') {
            if (url == Url::List)
                url = Url::None;
            else if (externProto == Extern::Open && --depth == 0)
                externProto = Extern::None, url = Url::Next;
            out += c;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '{' ||
                   c == '}') {
            // A brace cancels a pending url word that had no string, so a later string is not
            // taken for it.
            if ((c == '{' || c == '}') && url == Url::Next) url = Url::None;
            out += c;
            ++i;
        } else {
            size_t j = i;
            while (j < n && !std::isspace(static_cast<unsigned char>(world[j])) &&
                   std::string_view("#\"[]{},").find(world[j]) == std::string_view::npos)
                ++j;
            const std::string word = world.substr(i, j - i);
            out += word;
            i = j;
            // Words inside a url list leave the list state alone.
            if (url == Url::List) continue;
            url = EndsWithUrl(word) ? Url::Next : Url::None;
            if (word == "EXTERNPROTO")
                externProto = Extern::Name;
            else if (externProto == Extern::Name)
                externProto = Extern::Interface;
        }
    }
    return out;
}

std::string ExportAnimation(const AnimationExportRequest& request, std::string* note) {
    if (note) note->clear();
    std::string logText;
    // max_size() leaves ReadWholeFile no practical size limit.
    if (!ReadWholeFile(request.logPath, logText, logText.max_size()))
        return "cannot read the run log " + request.logPath;
    std::vector<AnimationSample> samples = ReadAnimationSamples(logText);
    for (auto& s : samples)
        for (int k = kSusp0; k < kSusp0 + 4; ++k) s[k] /= request.geometryScale;

    std::string world;
    if (!ReadWholeFile(request.sceneryPath, world, world.max_size()))
        return "cannot read the scenery " + request.sceneryPath;
    // The chase viewpoint goes before "DEF Vehicles", looked for in 1000-byte blocks.
    static const char kMark[] = "DEF Vehicles";
    const size_t markLen = sizeof kMark - 1;
    std::string copy;
    copy.reserve(world.size() + 256);
    // Each block is searched on its own, so at most one view goes into a block and a mark crossing
    // a block edge is copied unchanged; everything else is copied byte for byte.
    for (size_t at = 0; at < world.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, world.size() - at);
        const char* block = world.data() + at;
        const char* hit = std::search(block, block + n, kMark, kMark + markLen);
        copy.append(block, hit);
        if (hit != block + n) copy += kAnimView;
        copy.append(hit, block + n);
    }
    // Relative addresses are written as they resolve from the animation's folder.
    copy = RebaseAddresses(copy, fs::path(request.sceneryPath).parent_path().string(),
                           fs::path(request.outputPath).parent_path().string());

    // Binary mode keeps the CR line ends exactly as built.
    File out(std::fopen(request.outputPath.c_str(), "w+b"));
    if (!out) return "cannot write " + request.outputPath;
    Writer w(out.get());
    w.raw(copy.data(), copy.size());
    WriteAnimationBody(w, samples, request.vehicleIndex);
    // Backward times mean AnimationKeys spaced the keys evenly and CycleInterval summed only
    // forward steps; the note tells the caller.
    if (note && !TimesAscend(samples))
        *note = "the log's time restarts after a reset; the animation replays its rows in order";
    // Errors held back in the stream buffer show up here; the file itself is closed when out goes
    // out of scope.
    const bool flushed = std::fflush(out.get()) == 0;
    if (!w.ok() || !flushed) return "error writing " + request.outputPath;
    // An empty string means success; every failure path returns a message instead.
    return {};
}
