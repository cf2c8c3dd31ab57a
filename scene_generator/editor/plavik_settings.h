// The scene generator's persistent settings (organisation "Norvane",
// application "Plavik"): "Grid", "Lib", "Welcome", "Tipofday" and the recent
// files "mru0".."mru9" in the group "MRU".
#pragma once

#include <QSettings>
#include <memory>
#include <string>

#include "editor_ops.h"

struct PlavikSettings {
    int gridCount = kDefaultGridCount;
    std::string libraryFolder;
    bool welcome = true;
    bool tipOfDay = true;
    RecentFileList recentFiles;
};

// Opens the settings store of the program.
std::unique_ptr<QSettings> OpenPlavikSettings();

// Reads the settings; missing or unusable values give their defaults.
PlavikSettings ReadPlavikSettings(QSettings& settings);
// Written at exit: "Grid", "Lib" and the recent files.
void WriteExitSettings(QSettings& settings, int gridCount, const std::string& libraryFolder,
                       const RecentFileList& recentFiles);
void WriteTipOfDay(QSettings& settings, bool show);

// The library folder when no setting names one: "Scene/" in the current
// directory when it holds a library, else the installed library beside the
// program, else $ZAVO_HOME/library/, else the source tree's.
std::string FallbackLibraryFolder();
