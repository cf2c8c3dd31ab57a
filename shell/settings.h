#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The simulator's persistent settings: one INI profile named after the program,
// all keys in its general (unnamed) section.

// Window rectangle as stored in the 8-byte blocks "Window" and "View0".."View9":
// left, top, right, bottom, little-endian 16-bit values.
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Decodes a block as four signed 16-bit values (extra views); nullopt unless 8 bytes.
std::optional<WindowRect> DecodeSignedRect(const std::vector<uint8_t>& bytes);
// Decodes "Window": unsigned 16-bit values, left and top above 65000 become 0
// (a window that stood partly off the left or top screen edge).
std::optional<WindowRect> DecodeMainWindowRect(const std::vector<uint8_t>& bytes);
// Each value truncated to 16 bits, little-endian.
std::vector<uint8_t> EncodeRect(const WindowRect& rect);

// Fits a saved window rectangle onto the available screen areas: it goes onto the
// screen it overlaps most (the first one when it overlaps none), no larger than that
// screen and no smaller than the minimum size. Unchanged when no screen is known.
WindowRect FitToScreens(const WindowRect& rect, const std::vector<WindowRect>& screens,
                        int minWidth, int minHeight);

// Key-value store with integer, string and byte-block values (the INI format of QSettings, see
// ini_file.h).
class SettingsProfile {
  public:
    explicit SettingsProfile(const std::string& iniPath);
    ~SettingsProfile();
    SettingsProfile(const SettingsProfile&) = delete;
    SettingsProfile& operator=(const SettingsProfile&) = delete;

    const std::string& path() const { return path_; }

    // Absent or not an integer: the default.
    int readInt(const std::string& key, int defaultValue) const;
    std::optional<std::string> readString(const std::string& key) const;
    std::optional<std::vector<uint8_t>> readBinary(const std::string& key) const;

    void writeInt(const std::string& key, int value);
    void writeString(const std::string& key, const std::string& value);
    void writeBinary(const std::string& key, const std::vector<uint8_t>& value);

    // Writes pending changes to disk; false when the file could not be written.
    bool sync();

  private:
    std::string path_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the profile lives: the explicit path when given, else $ZAVO_SETTINGS, else
// "zavo.ini" in the user's configuration folder.
std::string ProfilePath(const std::string& explicitPath = {});

// Default scenery and definition paths: the documents folder + "/MyScenes/...".
std::string DefaultSceneryPath();
std::string DefaultVehicleDefPath();

// Ranges of the run settings: the stored values are brought into them on reading,
// the timing dialog and the headless options accept nothing else. "dt" in 0.1 ms
// units, the substep counts, the scene sliders, a headless run's duration (s).
constexpr int kDtSettingMin = 10, kDtSettingMax = 1000;
constexpr int kSubsampleMin = 1, kSubsampleMax = 100;
constexpr int kSubplugMin = 1, kSubplugMax = 10000;
constexpr int kBrightnessMax = 100, kDensityMax = 500;
constexpr double kDurationMin = 0, kDurationMax = 1e7;
// The longest timer period (subsample x dt) in seconds; more integrations per
// frame are cut down to it.
constexpr double kMaxTickSeconds = 0.2;
// The most integrations per frame that keep subsample x dt within kMaxTickSeconds.
int MaxSubsampleFor(double dtSeconds);

// Timing values in their run-time units.
struct TimingSettings {
    double dt = 0.004;  // seconds; stored as "dt" in units of 0.1 ms
    int subsample = 10;
    int subplug = 10;
};

// Every setting read at start-up.
struct StartupSettings {
    int welcome = 2;
    std::optional<WindowRect> window;
    int brightness = 50;
    int density = 0;
    bool engineSound = false;
    std::string sceneryPath;
    std::string vehicleDefPath;
    TimingSettings timing;
    int nViews = 0;  // 0..10
    std::string controller;
    int vehicleIndex = -1;  // "Vehicle": -1 (none chosen) .. 9
    // The telemetry window: open at the last shut-down, and where ("Telemetry").
    bool telemetryOpen = false;
    std::optional<WindowRect> telemetry;
};

// Reads every start-up setting with its default and performs the start-up
// write-backs: "Welcome" becomes 1 unless it is 0, and an empty "VRML Scene" or "VehicleDef"
// gets its default path written at once.
StartupSettings ReadStartupSettings(SettingsProfile& profile);

// Converts between the stored "dt" (0.1 ms units) and seconds.
double DtFromSetting(int tenthsOfMs);
int DtToSetting(double dtSeconds);

// Values written at shut-down (the extra view rectangles are written by the host
// that owns the views).
struct ShutdownSettings {
    std::optional<WindowRect> window;
    int vehicleIndex = -1;
    std::string vehicleDefPath;
    int brightness = 50;
    int density = 0;
    std::string sceneryPath;
    bool engineSoundConnected = false;
    TimingSettings timing;
    std::string controller;
    std::vector<WindowRect> views;        // open extra views, saved as "View0".. and "nViews"
    std::optional<WindowRect> telemetry;  // the telemetry window when open
};

void WriteShutdownSettings(SettingsProfile& profile, const ShutdownSettings& values);
