/*
 * Loads and stores the editor's persistent settings through QSettings. ReadPlavikSettings fills a
 * PlavikSettings from the store and falls back to defaults for missing or unusable values.
 * WriteExitSettings and WriteTipOfDay write values back and sync at once. Both sides use the same
 * key names and the "MRU" group, so a key renamed on one side must be renamed on the other.
 */
#include "plavik_settings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "data/data_location.h"
#include "scene_library.h"

std::unique_ptr<QSettings> OpenPlavikSettings() {
    return std::make_unique<QSettings>("Norvane", "Plavik");
}

namespace {

// Values written by other tools may carry a terminating zero.
std::string StripZero(QString text) {
    while (text.endsWith(QChar(0))) text.chop(1);
    return text.toStdString();
}

}  // namespace

// The existence check joins the file name straight onto DefaultLibraryFolder, so that folder is
// expected to end with a slash, like the bundled path returned otherwise.
std::string FallbackLibraryFolder() {
    const std::string local = DefaultLibraryFolder();
    if (QFileInfo::exists(QString::fromStdString(local + "SceneLib.xml"))) return local;
    return BundledDataFolder() + "/library/";
}

PlavikSettings ReadPlavikSettings(QSettings& settings) {
    PlavikSettings s;
    bool ok = false;
    // A missing or non-numeric value leaves ok false and keeps the default count, as does zero or
    // a negative number.
    const qlonglong grid = settings.value("Grid").toLongLong(&ok);
    // Denser grids than the largest are taken as the largest one.
    if (ok && grid >= 1) s.gridCount = static_cast<int>(std::min<qlonglong>(grid, kMaxGridCount));
    const std::string lib = StripZero(settings.value("Lib").toString());
    // An empty value, including one made only of terminating zeros, falls back to the computed
    // folder.
    s.libraryFolder = lib.empty() ? FallbackLibraryFolder() : lib;
    // A missing key reads as 1, so both the welcome and the tip of the day are shown until they
    // are switched off.
    s.welcome = settings.value("Welcome", 1).toInt() != 0;
    s.tipOfDay = settings.value("Tipofday", 1).toInt() != 0;
    settings.beginGroup("MRU");
    for (int k = 0; k < 10; ++k) {
        s.recentFiles[k] = StripZero(settings.value(QString("mru%1").arg(k)).toString());
    }
    settings.endGroup();
    return s;
}

void WriteExitSettings(QSettings& settings, int gridCount, const std::string& libraryFolder,
                       const RecentFileList& recentFiles) {
    settings.setValue("Grid", gridCount);
    settings.setValue("Lib", QString::fromStdString(libraryFolder));
    settings.beginGroup("MRU");
    for (int k = 0; k < 10; ++k) {
        settings.setValue(QString("mru%1").arg(k), QString::fromStdString(recentFiles[k]));
    }
    settings.endGroup();
    // Syncing pushes the values to storage before the program goes away.
    settings.sync();
}

void WriteTipOfDay(QSettings& settings, bool show) {
    settings.setValue("Tipofday", show ? 1 : 0);
    settings.sync();
}
