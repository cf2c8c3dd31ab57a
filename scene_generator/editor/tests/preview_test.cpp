// The preview of the demo scene in the viewer, on a private X server.
#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "plavik_window.h"
#include "preview_window.h"
#include "view/coin/coin_viewer_widget.h"
#include "view/tests/xvfb_environment.h"

namespace {

[[maybe_unused]] auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The scene generator's settings go to a folder of the test's own.
void KeepSettingsIn(const QTemporaryDir& dir) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

TEST(PreviewWindowTest, DemoSceneIsShownInTheViewerAndReloadedInTheSameWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KeepSettingsIn(dir);
    {
        QSettings settings("Norvane", "Plavik");
        settings.setValue("Lib", QString(ZAVO_TEST_DATA_DIR) + "/library/");
    }
    PlavikWindow window;
    QStringList messages;
    window.showMessage = [&](const QString& text, const QString&) { messages << text; };
    window.show();
    window.OpenScenePath(std::string(ZAVO_TEST_DATA_DIR) + "/demo/demo.pvk");
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_GT(window.Model().doc.roadCount, 0);

    window.PreviewCommand();
    PreviewWindow* preview = window.Preview();
    ASSERT_NE(preview, nullptr);
    QSignalSpy loaded(preview->Viewer(), &CoinViewerWidget::worldLoaded);
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(loaded.takeFirst().at(0).toBool());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    QTest::qWait(300);

    const QImage shot = preview->Viewer()->grabFramebuffer();
    ASSERT_FALSE(shot.isNull());
    shot.save(dir.path() + "/preview.png");
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 8) {
        for (int x = 0; x < shot.width(); x += 8) colours.insert(shot.pixel(x, y));
    }
    // Sky, terrain and roads: far more than a blank or uniform window.
    EXPECT_GT(colours.size(), 20u);

    // A second preview reuses the open window.
    window.PreviewCommand();
    EXPECT_EQ(window.Preview(), preview);
    window.Model().modified = false;
}

// A world on the command line (as the desktop's "Open With" passes it) is shown
// in the preview window; the scene being edited stays as it was.
TEST(PreviewWindowTest, WorldGivenToOpenIsShownInThePreview) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KeepSettingsIn(dir);
    PlavikWindow window;
    QStringList messages;
    window.showMessage = [&](const QString& text, const QString&) { messages << text; };
    window.show();
    window.OpenScenePath(std::string(ZAVO_TEST_DATA_DIR) + "/demo/demo.WRL.missing");
    EXPECT_EQ(window.Preview(), nullptr);  // not a world: read as a scene file
    messages.clear();

    window.OpenScenePath(std::string(ZAVO_TEST_DATA_DIR) + "/demo/demo.wrl");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(window.Model().doc.roadCount, 0);
    PreviewWindow* preview = window.Preview();
    ASSERT_NE(preview, nullptr);
    QSignalSpy loaded(preview->Viewer(), &CoinViewerWidget::worldLoaded);
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(loaded.takeFirst().at(0).toBool());
}

}  // namespace
