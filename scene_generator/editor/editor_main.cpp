/*
 * Starts the editor window and, depending on the stored start-up settings, a splash screen and a
 * modeless tip dialog. The settings are read once at start, and only the tip dialog's acceptance
 * writes to them again. A scene path given on the command line is opened after the dialogs.
 */
#include "editor_main.h"

#include <QApplication>

#include "plavik_settings.h"
#include "plavik_window.h"
#include "startup_dialogs.h"

namespace {

void ShowTip(PlavikWindow& window) {
    // Kept across calls, so every tip dialog in one run is built with the same index variable.
    static int tipIndex = 0;
    auto* tip = new TipDialog(tipIndex, &window);
    QObject::connect(tip, &TipDialog::helpRequested, &window, &PlavikWindow::OpenHelp);
    // Only acceptance stores the dialog's "show on startup" choice; closing it any other way
    // leaves the stored preference unchanged.
    QObject::connect(tip, &QDialog::accepted, &window, [tip] {
        const auto settings = OpenPlavikSettings();
        WriteTipOfDay(*settings, tip->ShowOnStartup());
    });
    tip->show();
}

}  // namespace

int RunEditor(int argc, char** argv) {
    QApplication app(argc, argv);
    // Set before the settings are opened, because Qt's default settings location is built from
    // these names.
    QApplication::setOrganizationName("Norvane");
    QApplication::setApplicationName("Plavik");
    PlavikWindow window;
    const auto settings = OpenPlavikSettings();
    const PlavikSettings stored = ReadPlavikSettings(*settings);
    window.show();
    if (stored.welcome) {
        SplashScreen splash(&window);
        splash.exec();
        // With the welcome screen on, the tip follows only when the splash ended by timing out.
        if (splash.TimedOut() && stored.tipOfDay) ShowTip(window);
    } else if (stored.tipOfDay) {
        ShowTip(window);
    }
    if (argc > 1) window.OpenScenePath(argv[1]);
    return app.exec();
}
