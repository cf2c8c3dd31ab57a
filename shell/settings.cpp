#include "shell/settings.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QString Key(const std::string& key) {
    return QString::fromStdString(key);
}

int ReadLe16(const std::vector<uint8_t>& b, int i) {
    return b[i] | (b[i + 1] << 8);
}

}  // namespace

std::optional<WindowRect> DecodeSignedRect(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 8) return std::nullopt;
    auto s16 = [&](int i) { return static_cast<int>(static_cast<int16_t>(ReadLe16(bytes, i))); };
    return WindowRect{s16(0), s16(2), s16(4), s16(6)};
}

std::optional<WindowRect> DecodeMainWindowRect(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 8) return std::nullopt;
    WindowRect r{ReadLe16(bytes, 0), ReadLe16(bytes, 2), ReadLe16(bytes, 4), ReadLe16(bytes, 6)};
    if (r.left > 65000) r.left = 0;
    if (r.top > 65000) r.top = 0;
    return r;
}

std::vector<uint8_t> EncodeRect(const WindowRect& rect) {
    std::vector<uint8_t> out;
    for (int v : {rect.left, rect.top, rect.right, rect.bottom}) {
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

struct SettingsProfile::Impl {
    explicit Impl(const std::string& p)
        : settings(QString::fromStdString(p), QSettings::IniFormat) {}
    QSettings settings;
};

SettingsProfile::SettingsProfile(const std::string& iniPath)
    : path_(iniPath), impl_(std::make_unique<Impl>(iniPath)) {}

SettingsProfile::~SettingsProfile() {
    impl_->settings.sync();
}

int SettingsProfile::readInt(const std::string& key, int defaultValue) const {
    const QVariant v = impl_->settings.value(Key(key));
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const int value = v.toInt(&ok);
    return ok ? value : defaultValue;
}

std::optional<std::string> SettingsProfile::readString(const std::string& key) const {
    const QVariant v = impl_->settings.value(Key(key));
    if (!v.isValid()) return std::nullopt;
    // A value with commas comes back from the INI file as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',').toStdString();
    return v.toString().toStdString();
}

std::optional<std::vector<uint8_t>> SettingsProfile::readBinary(const std::string& key) const {
    const QVariant v = impl_->settings.value(Key(key));
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray) return std::nullopt;
    const QByteArray a = v.toByteArray();
    return std::vector<uint8_t>(a.begin(), a.end());
}

void SettingsProfile::writeInt(const std::string& key, int value) {
    impl_->settings.setValue(Key(key), value);
}

void SettingsProfile::writeString(const std::string& key, const std::string& value) {
    impl_->settings.setValue(Key(key), QString::fromStdString(value));
}

void SettingsProfile::writeBinary(const std::string& key, const std::vector<uint8_t>& value) {
    impl_->settings.setValue(Key(key), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                  static_cast<qsizetype>(value.size())));
}

bool SettingsProfile::sync() {
    impl_->settings.sync();
    return impl_->settings.status() == QSettings::NoError;
}

std::string ProfilePath(const std::string& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    if (const char* env = std::getenv("ZAVO_SETTINGS"); env && *env) return env;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath("zavo.ini").toStdString();
}

namespace {
std::string DocumentsFile(const char* relative) {
    // Asked for without creating the folder.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return (docs + QString::fromLatin1(relative)).toStdString();
}
}  // namespace

std::string DefaultSceneryPath() {
    return DocumentsFile("/MyScenes/scene.wrl");
}
std::string DefaultVehicleDefPath() {
    return DocumentsFile("/MyScenes/Vehicle.def");
}

double DtFromSetting(int tenthsOfMs) {
    return tenthsOfMs / 10000.0;
}

int DtToSetting(double dtSeconds) {
    const double v = std::trunc(dtSeconds * 10000);
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 40;
    return static_cast<int>(v);
}

StartupSettings ReadStartupSettings(SettingsProfile& profile) {
    StartupSettings s;
    s.welcome = profile.readInt("Welcome", 2);
    if (s.welcome != 1) profile.writeInt("Welcome", 1);
    if (auto w = profile.readBinary("Window")) s.window = DecodeMainWindowRect(*w);
    (void)profile.readInt("World", 0);  // read and ignored
    // Hand-edited values are held to what the sliders and the timing fields allow.
    s.brightness = std::clamp(profile.readInt("Brightness", 50), 0, 100);
    s.density = std::clamp(profile.readInt("Density", 0), 0, 500);
    s.engineSound = profile.readInt("EngineSound", 0) != 0;

    s.sceneryPath = profile.readString("VRML Scene").value_or("");
    if (s.sceneryPath.empty()) {
        s.sceneryPath = DefaultSceneryPath();
        profile.writeString("VRML Scene", s.sceneryPath);
    }
    s.vehicleDefPath = profile.readString("VehicleDef").value_or("");
    if (s.vehicleDefPath.empty()) {
        s.vehicleDefPath = DefaultVehicleDefPath();
        profile.writeString("VehicleDef", s.vehicleDefPath);
    }
    profile.sync();

    // A substep must be positive; a zero or negative "dt" would stop or reverse time.
    const int dt = profile.readInt("dt", 40);
    s.timing.dt = DtFromSetting(dt > 0 ? std::min(dt, 10000) : 40);
    // A huge substep count would keep one tick busy for hours.
    s.timing.subsample = std::clamp(profile.readInt("subsample", 10), 0, 100000);
    s.timing.subplug = std::clamp(profile.readInt("subplug", 10), 1, 100000);
    // The extra view table has ten slots.
    const int views = profile.readInt("nViews", 0);
    s.nViews = views < 0 ? 0 : (views > 10 ? 10 : views);
    s.controller = profile.readString("Controller").value_or("");
    return s;
}

void WriteShutdownSettings(SettingsProfile& profile, const ShutdownSettings& v) {
    int saved = 0;
    for (const WindowRect& r : v.views) {
        if (saved >= 10) break;
        profile.writeBinary("View" + std::to_string(saved), EncodeRect(r));
        ++saved;
    }
    profile.writeInt("nViews", saved);
    if (v.window) profile.writeBinary("Window", EncodeRect(*v.window));
    profile.writeInt("Vehicle", v.vehicleIndex);
    profile.writeString("VehicleDef", v.vehicleDefPath);
    profile.writeInt("World", -1);
    profile.writeInt("Brightness", v.brightness);
    profile.writeInt("Density", v.density);
    profile.writeString("VRML Scene", v.sceneryPath);
    profile.writeInt("EngineSound", v.engineSoundConnected ? 1 : 0);
    profile.writeInt("dt", DtToSetting(v.timing.dt));
    profile.writeInt("subsample", v.timing.subsample);
    profile.writeInt("subplug", v.timing.subplug);
    profile.writeString("Controller", v.controller);
    profile.sync();
}
