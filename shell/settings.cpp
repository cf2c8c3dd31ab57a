/*
 * Keeps the program's settings in an INI profile and turns them into the values the shell starts
 * and stops with. SettingsProfile reads the file once when built, keeps writes in a separate
 * change map that reads consult first, and on sync merges those changes over the file as it then
 * stands, writing through a temporary file and a rename; the destructor syncs as well. Window
 * rectangles travel as eight little-endian bytes, and FitToScreens moves a stored one back onto a
 * screen. ReadStartupSettings reads and clamps every startup value, writing back defaults it had
 * to choose, and WriteShutdownSettings stores the state at exit.
 */
#include "shell/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/ini_file.h"

namespace {

// Two bytes at i, low byte first, as 0 to 65535; callers check the size first.
int ReadLe16(const std::vector<uint8_t>& b, int i) {
    return b[i] | (b[i + 1] << 8);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// An integer as QString::toInt reads it: optional blanks and sign, decimal digits.
std::optional<int> ParseInt(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtol skips leading blanks and takes a sign; no digits, long overflow, a value outside
    // 32-bit int, or anything but blanks after the digits gives nullopt, so " 42 " reads 42 and
    // "42x" nothing.
    const long v = std::strtol(s, &end, 10);
    if (end == s || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<WindowRect> DecodeSignedRect(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 8) return std::nullopt;
    // Each field is read as signed 16-bit, so the stored bytes F6 FF come back as -10, a window
    // edge just off the left or top.
    auto s16 = [&](int i) { return static_cast<int>(static_cast<int16_t>(ReadLe16(bytes, i))); };
    return WindowRect{s16(0), s16(2), s16(4), s16(6)};
}

std::optional<WindowRect> DecodeMainWindowRect(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 8) return std::nullopt;
    WindowRect r{ReadLe16(bytes, 0), ReadLe16(bytes, 2), ReadLe16(bytes, 4), ReadLe16(bytes, 6)};
    // This reader is unsigned, so a negative coordinate comes back large: -10 arrives as 65526,
    // and left or top above 65000 is taken as such a wrap and set to 0. Right and bottom stay as
    // read.
    if (r.left > 65000) r.left = 0;
    if (r.top > 65000) r.top = 0;
    return r;
}

std::vector<uint8_t> EncodeRect(const WindowRect& rect) {
    std::vector<uint8_t> out;
    // Each field is cut to 16 bits and written low byte first, giving the 8 bytes both decoders
    // expect; values outside 16 bits do not survive.
    for (int v : {rect.left, rect.top, rect.right, rect.bottom}) {
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

WindowRect FitToScreens(const WindowRect& rect, const std::vector<WindowRect>& screens,
                        int minWidth, int minHeight) {
    if (screens.empty()) return rect;
    auto overlap = [&](const WindowRect& s) {
        const long w = std::min(rect.right, s.right) - std::max(rect.left, s.left);
        const long h = std::min(rect.bottom, s.bottom) - std::max(rect.top, s.top);
        return w > 0 && h > 0 ? w * h : 0L;
    };
    // The screen the rectangle overlaps most wins; with no overlap at all, the first screen is
    // used.
    const WindowRect* screen = &screens.front();
    long best = 0;
    for (const WindowRect& s : screens) {
        if (const long o = overlap(s); o > best) {
            best = o;
            screen = &s;
        }
    }
    const int screenW = std::max(screen->right - screen->left, 1);
    const int screenH = std::max(screen->bottom - screen->top, 1);
    // The size is capped at the screen's and raised to the minimum unless the screen is smaller;
    // then the corner moves so the whole rectangle lies on it. On a 1920 x 1080 screen at the
    // origin, a 400-wide rectangle at left 1800 moves to left 1520.
    const int w = std::clamp(rect.right - rect.left, std::min(minWidth, screenW), screenW);
    const int h = std::clamp(rect.bottom - rect.top, std::min(minHeight, screenH), screenH);
    const int left = std::clamp(rect.left, screen->left, screen->right - w);
    const int top = std::clamp(rect.top, screen->top, screen->bottom - h);
    return {left, top, left + w, top + h};
}

// The profile as QSettings' INI format keeps it: read at construction, written by sync()
// merged over the file's current contents, through a temporary file and a rename.
struct SettingsProfile::Impl {
    std::string path;
    // The file as last read or written; changes holds unsynced writes, and find looks there first,
    // so a write reads back at once.
    ini::Entries entries;
    ini::Entries changes;
    bool failed = false;
    // A device or pipe (--settings /dev/null: the defaults, nothing kept) is
    // neither read nor replaced by a file.
    bool special = false;

    explicit Impl(const std::string& p) : path(p) {
        std::error_code ec;
        // Only a path that exists and is not a regular file is special; a missing file starts
        // empty and is created by sync.
        special = std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec);
        std::string bytes;
        if (!special && ReadWholeFile(path, bytes)) entries = ini::Parse(bytes);
    }
    const std::string* find(const std::string& key) const {
        if (auto it = changes.find(key); it != changes.end()) return &it->second;
        if (auto it = entries.find(key); it != entries.end()) return &it->second;
        return nullptr;
    }
    void set(const std::string& key, std::string stored) { changes[key] = std::move(stored); }
    bool sync() {
        // With nothing pending, sync reports how the last write attempt went.
        if (changes.empty()) return !failed;
        if (special) return true;  // kept for this run only
        std::string bytes;
        // The file is read again so keys another process wrote since construction survive; only
        // the keys changed here override them.
        ini::Entries merged = ReadWholeFile(path, bytes) ? ini::Parse(bytes) : ini::Entries{};
        for (const auto& [k, v] : changes) merged[k] = v;
        std::error_code ec;
        const std::filesystem::path target(path);
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        // The process id keeps two running copies from sharing a temporary file, and renaming it
        // over the path replaces the profile in one step.
        const std::string tmp = path + ".tmp" + std::to_string(::getpid());
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << ini::Format(merged);
            out.flush();
            // The stream closes at the end of this block, before the rename.
            failed = !out;
        }
        if (!failed && std::rename(tmp.c_str(), path.c_str()) != 0) failed = true;
        if (failed) {
            // On failure the temporary file is removed and changes are kept, so a later sync tries
            // again.
            std::remove(tmp.c_str());
            return false;
        }
        entries = std::move(merged);
        changes.clear();
        return true;
    }
};

SettingsProfile::SettingsProfile(const std::string& iniPath)
    : path_(iniPath), impl_(std::make_unique<Impl>(iniPath)) {}

SettingsProfile::~SettingsProfile() {
    // Pending writes are saved when the profile is destroyed; the result is not checked.
    impl_->sync();
}

int SettingsProfile::readInt(const std::string& key, int defaultValue) const {
    const std::string* stored = impl_->find(key);
    if (!stored) return defaultValue;
    const ini::Value v = ini::Decode(*stored);
    // Only a plain string is parsed; a byte array, a list, or text ParseInt rejects gives the
    // default.
    if (v.kind != ini::Value::Kind::String) return defaultValue;
    return ParseInt(v.text).value_or(defaultValue);
}

std::optional<std::string> SettingsProfile::readString(const std::string& key) const {
    const std::string* stored = impl_->find(key);
    if (!stored) return std::nullopt;
    const ini::Value v = ini::Decode(*stored);
    switch (v.kind) {
        case ini::Value::Kind::String:
        case ini::Value::Kind::Bytes:
            return v.text;
        case ini::Value::Kind::List: {
            // A value with commas comes back from the INI file as a list.
            std::string joined;
            for (size_t i = 0; i < v.list.size(); ++i) joined += (i ? "," : "") + v.list[i];
            return joined;
        }
        case ini::Value::Kind::Invalid:
            break;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> SettingsProfile::readBinary(const std::string& key) const {
    const std::string* stored = impl_->find(key);
    if (!stored) return std::nullopt;
    const ini::Value v = ini::Decode(*stored);
    // Only a value stored as bytes is returned; a string under the key gives nullopt.
    if (v.kind != ini::Value::Kind::Bytes) return std::nullopt;
    return std::vector<uint8_t>(v.text.begin(), v.text.end());
}

void SettingsProfile::writeInt(const std::string& key, int value) {
    // Stored as bare decimal text, not through ini::EncodeString.
    impl_->set(key, std::to_string(value));
}

void SettingsProfile::writeString(const std::string& key, const std::string& value) {
    impl_->set(key, ini::EncodeString(value));
}

void SettingsProfile::writeBinary(const std::string& key, const std::vector<uint8_t>& value) {
    impl_->set(key, ini::EncodeBytes(std::vector<unsigned char>(value.begin(), value.end())));
}

bool SettingsProfile::sync() {
    return impl_->sync();
}

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return "/";
}

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigFolder() {
    // A relative or empty XDG_CONFIG_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    return HomeFolder() + "/.config";
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs ("$HOME/..." or absolute), else ~/Documents.
std::string DocumentsFolder() {
    std::ifstream in(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (const size_t q = value.find('"'); q != std::string::npos) value.resize(q);
        // A leading $HOME is replaced; a value that is still not absolute is skipped and later
        // lines are tried, so "$HOME/Docs/" with HOME at /home/u becomes "/home/u/Docs".
        if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
        if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            return value;
        }
    }
    return HomeFolder() + "/Documents";
}

std::string DocumentsFile(const char* relative) {
    // Asked for without creating the folder.
    return DocumentsFolder() + relative;
}

}  // namespace

std::string ProfilePath(const std::string& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    // An explicit path wins, then a non-empty environment variable, then the default file in the
    // config folder.
    if (const char* env = std::getenv("ZAVO_SETTINGS"); env && *env) return env;
    return ConfigFolder() + "/zavo.ini";
}

std::string DefaultSceneryPath() {
    return DocumentsFile("/MyScenes/scene.wrl");
}
std::string DefaultVehicleDefPath() {
    return DocumentsFile("/MyScenes/Vehicle.def");
}

double DtFromSetting(int tenthsOfMs) {
    // The setting counts tenths of a millisecond: 40 is 0.004 s.
    return tenthsOfMs / 10000.0;
}

int DtToSetting(double dtSeconds) {
    const double v = std::trunc(dtSeconds * 10000);
    // NaN, infinity or a scaled value outside int stores the default 40; otherwise the value is
    // truncated toward zero.
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 40;
    return static_cast<int>(v);
}

int MaxSubsampleFor(double dtSeconds) {
    if (!(dtSeconds > 0)) return kSubsampleMax;
    // The epsilon keeps a quotient that is whole in exact arithmetic from flooring one below
    // through rounding; a non-positive or NaN dt gives the maximum.
    const double n = std::floor(kMaxTickSeconds / dtSeconds + 1e-9);
    return static_cast<int>(
        std::clamp(n, static_cast<double>(kSubsampleMin), static_cast<double>(kSubsampleMax)));
}

StartupSettings ReadStartupSettings(SettingsProfile& profile) {
    StartupSettings s;
    // A missing key reads as 2 and so is rewritten as 1.
    s.welcome = profile.readInt("Welcome", 2);
    // The user's 0 (no welcome window) is kept; anything else becomes 1.
    if (s.welcome != 1 && s.welcome != 0) profile.writeInt("Welcome", 1);
    // The main window uses the unsigned decoder with its wrap rule; the telemetry window below
    // uses the signed one.
    if (auto w = profile.readBinary("Window")) s.window = DecodeMainWindowRect(*w);
    (void)profile.readInt("World", 0);  // read and ignored
    s.brightness = std::clamp(profile.readInt("Brightness", 50), 0, kBrightnessMax);
    s.density = std::clamp(profile.readInt("Density", 0), 0, kDensityMax);
    s.engineSound = profile.readInt("EngineSound", 0) != 0;

    s.sceneryPath = profile.readString("VRML Scene").value_or("");
    // An empty or missing path is replaced by its default under the Documents folder and written
    // back so the profile holds it.
    if (s.sceneryPath.empty()) {
        s.sceneryPath = DefaultSceneryPath();
        profile.writeString("VRML Scene", s.sceneryPath);
    }
    s.vehicleDefPath = profile.readString("VehicleDef").value_or("");
    if (s.vehicleDefPath.empty()) {
        s.vehicleDefPath = DefaultVehicleDefPath();
        profile.writeString("VehicleDef", s.vehicleDefPath);
    }
    // Saves the defaults chosen so far before the timing values are read.
    profile.sync();

    // A substep must be positive; a zero or negative "dt" would stop or reverse time.
    const int dt = profile.readInt("dt", 40);
    s.timing.dt = DtFromSetting(dt > 0 ? std::clamp(dt, kDtSettingMin, kDtSettingMax) : 40);
    s.timing.subsample =
        std::clamp(profile.readInt("subsample", 10), kSubsampleMin, MaxSubsampleFor(s.timing.dt));
    s.timing.subplug = std::clamp(profile.readInt("subplug", 10), kSubplugMin, kSubplugMax);
    // The extra view table has ten slots.
    const int views = profile.readInt("nViews", 0);
    s.nViews = views < 0 ? 0 : (views > 10 ? 10 : views);
    s.controller = profile.readString("Controller").value_or("");
    s.vehicleIndex = std::clamp(profile.readInt("Vehicle", -1), -1, 9);
    s.telemetryOpen = profile.readInt("TelemetryOpen", 0) != 0;
    if (auto t = profile.readBinary("Telemetry")) s.telemetry = DecodeSignedRect(*t);
    return s;
}

void WriteShutdownSettings(SettingsProfile& profile, const ShutdownSettings& v) {
    int saved = 0;
    // At most ten views are stored, as View0 to View9, and nViews records how many, matching the 0
    // to 10 clamp on reading.
    for (const WindowRect& r : v.views) {
        if (saved >= 10) break;
        profile.writeBinary("View" + std::to_string(saved), EncodeRect(r));
        ++saved;
    }
    profile.writeInt("nViews", saved);
    // Window and Telemetry are written only when present, so an absent one leaves the earlier
    // stored rectangle in place.
    if (v.window) profile.writeBinary("Window", EncodeRect(*v.window));
    profile.writeInt("Vehicle", v.vehicleIndex);
    profile.writeString("VehicleDef", v.vehicleDefPath);
    // World is always stored as -1; ReadStartupSettings reads it but does not use it.
    profile.writeInt("World", -1);
    profile.writeInt("Brightness", v.brightness);
    profile.writeInt("Density", v.density);
    profile.writeString("VRML Scene", v.sceneryPath);
    profile.writeInt("EngineSound", v.engineSoundConnected ? 1 : 0);
    profile.writeInt("dt", DtToSetting(v.timing.dt));
    profile.writeInt("subsample", v.timing.subsample);
    profile.writeInt("subplug", v.timing.subplug);
    profile.writeString("Controller", v.controller);
    profile.writeInt("TelemetryOpen", v.telemetry ? 1 : 0);
    if (v.telemetry) profile.writeBinary("Telemetry", EncodeRect(*v.telemetry));
    profile.sync();
}
