// The simulator's dialogs on the offscreen platform: formats and Apply rules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "shell/controller/controller.h"
#include "shell/gui/control_dlg.h"
#include "shell/gui/maps_dlg.h"
#include "shell/gui/scene_dlg.h"
#include "shell/gui/stats_dlg.h"
#include "shell/tests/qt_test_app.h"

namespace {

// Selects the whole text and types over it key by key, so the edit sees the same per-key edits a
// user makes rather than a single programmatic set.
void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // keyClicks with empty text types nothing, so Delete removes the still-selected text and
    // leaves the field empty.
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
}

TEST(CStats, TimingFieldsAndApply) {
    double dt = 0.004;
    int subsample = 10, subplug = 10;
    CStats dlg(dt, subsample, subplug);
    QSignalSpy applied(&dlg, &CStats::timingApplied);
    dlg.fill();
    EXPECT_EQ(dlg.dtEdit()->text(), "0.004");
    EXPECT_EQ(dlg.subsampleEdit()->text(), "10");
    // The Simulink step is dt times the subplug count, shown to three decimals: 0.004 x 10 gives
    // "0.040", and after the edits below 0.005 x 20 gives "0.100".
    EXPECT_EQ(dlg.simulinkStepText(), "0.040");
    EXPECT_FALSE(dlg.applyButton()->isEnabled());

    // Edits while the dialog is hidden do not enable Apply.
    dlg.subsampleEdit()->setText("12");
    EXPECT_FALSE(dlg.applyButton()->isEnabled());

    dlg.show();
    Retype(dlg.dtEdit(), "0.005");
    Retype(dlg.subplugEdit(), "20");
    EXPECT_EQ(dlg.simulinkStepText(), "0.100") << "shown at once";
    EXPECT_TRUE(dlg.applyButton()->isEnabled());
    // An exact compare is fine here because dt has not been touched since its initialiser.
    EXPECT_EQ(dt, 0.004) << "nothing changes before Apply";
    QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(dt, 0.005);
    EXPECT_EQ(subsample, 12);
    EXPECT_EQ(subplug, 20);
    EXPECT_EQ(applied.count(), 1);
    // A successful Apply writes all three referenced variables, emits timingApplied once and
    // disables Apply until the next edit.
    EXPECT_FALSE(dlg.applyButton()->isEnabled());

    // A field that is no number in range is refused: marked, told, nothing applied.
    const struct {
        QLineEdit* edit;
        const char* text;
    } refused[] = {{dlg.subsampleEdit(), "lots"}, {dlg.subplugEdit(), "9e99"},
                   {dlg.dtEdit(), "abc"},         {dlg.dtEdit(), "0"},
                   {dlg.subsampleEdit(), "-5"},   {dlg.subsampleEdit(), "2.5"},
                   {dlg.subsampleEdit(), "50"}};  // 50 x 5 ms: a frame longer than 0.2 s
    // Every row first resets all three fields to the last applied values, so only that row's field
    // is wrong when Apply is clicked.
    for (const auto& r : refused) {
        Retype(dlg.dtEdit(), "0.005");
        Retype(dlg.subsampleEdit(), "12");
        Retype(dlg.subplugEdit(), "20");
        Retype(r.edit, r.text);
        QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);
        // The signal count stays at 1 from the earlier Apply, which shows that no refused row
        // emitted timingApplied.
        EXPECT_EQ(applied.count(), 1) << r.text;
        EXPECT_TRUE(r.edit->property("refused").toBool()) << r.text;
        EXPECT_FALSE(dlg.problemText().isEmpty()) << r.text;
        EXPECT_DOUBLE_EQ(dt, 0.005);
        EXPECT_EQ(subsample, 12);
        EXPECT_EQ(subplug, 20);
    }
    // 10 x 0.005 = 0.05 s is in range, so this Apply succeeds and clears both the problem text and
    // the field's refused mark.
    Retype(dlg.subsampleEdit(), "10");
    QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(subsample, 10);
    EXPECT_TRUE(dlg.problemText().isEmpty());
    EXPECT_FALSE(dlg.subsampleEdit()->property("refused").toBool());

    // Stats lines are addressed by index constants such as kTime and read back unchanged.
    dlg.setStatsText(CStats::kTime, "Time=0:00:01.00");
    EXPECT_EQ(dlg.statsText(CStats::kTime), "Time=0:00:01.00");
}

// The fixture's plain fields are the settings SceneDlg writes through the pointers in
// SceneDlgState, so each test can check them directly.
class SceneDlgTest : public ::testing::Test {
  protected:
    // Reports the devices in the vector by index and returns false for any index past the end;
    // ReadPosition succeeds without filling the position.
    struct NoSticks : JoystickSource {
        std::vector<JoystickCaps> devices;
        bool Capabilities(int n, JoystickCaps& caps) override {
            if (n >= static_cast<int>(devices.size())) return false;
            caps = devices[n];
            return true;
        }
        bool ReadPosition(int, JoystickPosition&) override { return true; }
    } sticks;
    std::string path = "/worlds/old.wrl";
    int brightness = 50, density = 0;
    bool keepTraffic = false;
    float x = 0, y = 0, yaw = 0;
    ControllerState cstate;
    Controller controller{sticks, [] { return std::string(); }, nullptr};
    // Members are built in declaration order, so path, the settings, controller and cstate all
    // exist before dlg takes their addresses and references.
    SceneDlg dlg{SceneDlgState{&path, &brightness, &density, &keepTraffic, &x, &y, &yaw},
                 controller, cstate};
};

TEST_F(SceneDlgTest, FogSliderAtTheEndMeansNotSet) {
    dlg.fillSliders();
    // A fog density of 0 is shown as the slider at its far end, 500.
    EXPECT_EQ(dlg.fogSlider()->value(), 500);
    EXPECT_EQ(dlg.brightnessSlider()->value(), 50);
    // Moving a slider writes its variable at once: 120 stays 120, and 500 maps back to density 0.
    dlg.fogSlider()->setValue(120);
    EXPECT_EQ(density, 120);
    dlg.fogSlider()->setValue(500);
    EXPECT_EQ(density, 0);
    dlg.fillSliders();
    EXPECT_EQ(dlg.fogSlider()->value(), 500);
    dlg.brightnessSlider()->setValue(80);
    EXPECT_EQ(brightness, 80);
}

TEST_F(SceneDlgTest, ResetPoseFieldsRoundTrip) {
    dlg.show();
    Retype(dlg.resetEdit(0), "12.5");
    Retype(dlg.resetEdit(1), "-3");
    Retype(dlg.resetEdit(2), "90");
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_FLOAT_EQ(y, -3.0f);
    // The yaw field is in degrees and stored in radians: 90 gives pi/2, about 1.5707963.
    EXPECT_NEAR(yaw, 1.5707963, 1e-7);
    dlg.fillResetPose();
    EXPECT_EQ(dlg.resetEdit(2)->text(), "90");
    EXPECT_EQ(dlg.resetEdit(0)->text(), "12.5");

    // The program's own fill parses nothing; an empty X leaves the rest alone.
    x = 1234.567f;
    y = 0;
    yaw = 0;
    // The fill rounds X for display, 1234.567 becoming "1235", and writes nothing back to x.
    dlg.fillResetPose();
    EXPECT_EQ(dlg.resetEdit(0)->text(), "1235");
    EXPECT_FLOAT_EQ(x, 1234.567f);
    // Editing any pose field parses all three, so x takes 1235 from X's text.
    Retype(dlg.resetEdit(1), "7");
    EXPECT_FLOAT_EQ(x, 1235.0f);
    dlg.resetEdit(0)->clear();
    // With X empty, y keeps 7 although "8" was typed.
    Retype(dlg.resetEdit(1), "8");
    EXPECT_FLOAT_EQ(y, 7.0f);

    // A typo is marked and changes nothing; the mark goes with the typo.
    Retype(dlg.resetEdit(0), "20");
    // setText marks the field refused and leaves yaw at 0.
    dlg.resetEdit(2)->setText("45deg");  // in one go, not key by key
    EXPECT_TRUE(dlg.resetEdit(2)->property("refused").toBool());
    EXPECT_NEAR(yaw, 0.0, 1e-7);
    Retype(dlg.resetEdit(2), "45");
    EXPECT_FALSE(dlg.resetEdit(2)->property("refused").toBool());
    // Retyping a valid 45 clears the mark and stores pi/4, about 0.7853982.
    EXPECT_NEAR(yaw, 0.7853982, 1e-6);
}

TEST_F(SceneDlgTest, OkReloadsOnlyAfterANewSceneWasChosen) {
    QSignalSpy load(&dlg, &SceneDlg::loadSceneryRequested);
    QSignalSpy applied(&dlg, &SceneDlg::sceneryApplied);
    QSignalSpy resume(&dlg, &SceneDlg::resumeRequested);
    dlg.show();
    EXPECT_FALSE(dlg.applyButton()->isEnabled());

    // chooseFile stands in for the file picker; an empty result leaves path unchanged and Apply
    // disabled.
    dlg.chooseFile = [](const QString&) { return QString(); };  // cancelled
    QTest::mouseClick(dlg.selectButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.applyButton()->isEnabled());
    // OK with no new file emits no load but still requests resume and hides the dialog.
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(load.count(), 0);
    EXPECT_EQ(resume.count(), 1);
    EXPECT_EQ(path, "/worlds/old.wrl");
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    // The hook receives the current path, and the returned one is written to path at once, before
    // OK.
    dlg.chooseFile = [](const QString& current) {
        EXPECT_EQ(current, "/worlds/old.wrl");
        return QString("/worlds/new.wrl");
    };
    QTest::mouseClick(dlg.selectButton(), Qt::LeftButton);
    EXPECT_EQ(path, "/worlds/new.wrl");
    EXPECT_TRUE(dlg.applyButton()->isEnabled());
    // After a new file, OK emits load, sceneryApplied and resume once each, then disables Apply.
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(load.count(), 1);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(resume.count(), 2);
    EXPECT_FALSE(dlg.applyButton()->isEnabled());

    // Cancel hides without resuming.
    dlg.show();
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(resume.count(), 2);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SceneDlgTest, ControllerListFollowsTheEnumeration) {
    // The second device carries kWheelProductId, which later shows as the combo item's data and
    // sets wheelFlag.
    sticks.devices = {{"Pad", 1, 2}, {"Racing Wheel", 3, kWheelProductId}};
    controller.OnListChanged([this] { dlg.refreshControllers(); });
    // Read enumerates the devices and fires the list-changed callback, so the combo holds both
    // entries before the assertion.
    controller.Read(cstate);
    ASSERT_EQ(dlg.controllerList()->count(), 2);
    EXPECT_EQ(dlg.controllerList()->currentIndex(), 0);
    EXPECT_EQ(dlg.controllerList()->itemData(1).toInt(), int(kWheelProductId));
    // Choosing an entry sets the controller state's device number and wheel flag and changes the
    // controller's selected name.
    dlg.controllerList()->setCurrentIndex(1);
    EXPECT_EQ(cstate.deviceNumber, 1);
    EXPECT_TRUE(cstate.wheelFlag);
    EXPECT_EQ(controller.SelectedText(), "Racing Wheel");

    QSignalSpy sound(&dlg, &SceneDlg::engineSoundToggled);
    dlg.show();
    dlg.engineSoundBox()->click();
    ASSERT_EQ(sound.count(), 1);
    // The box starts unchecked, so one click emits a single toggle carrying true.
    EXPECT_TRUE(sound.at(0).at(0).toBool());
}

TEST(CMapsDlg, ChartCurvesAndClampedMarker) {
    CMapsDlg dlg;
    dlg.resize(700, 420);
    dlg.show();
    ShiftChart* chart = dlg.chart();
    // Both values exceed the chart and are clamped to 99, keeping the marker inside the plot.
    dlg.showMarker(124, 150);  // 0.62 x 200 and a speed beyond the chart
    QImage image = chart->grab().toImage();
    EXPECT_EQ(chart->markerThrottle(), 99);
    EXPECT_EQ(chart->markerSpeed(), 99);

    const QRectF plot = chart->plotRect();
    // ShiftChartPoint maps (throttle %, speed) into plot pixels, so throttle 99 sits at 99% of the
    // plot width.
    const QPoint marker = ShiftChartPoint(plot, 99, 99).toPoint();
    EXPECT_NEAR(marker.x(), plot.left() + 0.99 * plot.width(), 1);
    // A pixel counts as dark when all three channels are below 80.
    auto isDark = [&](QPoint p) {
        const QColor c = image.pixelColor(p);
        return c.red() < 80 && c.green() < 80 && c.blue() < 80;
    };
    // A dot large enough to be seen: dark over 7 x 7 pixels around its centre.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            EXPECT_TRUE(isDark(marker + QPoint(dx, dy))) << dx << "," << dy;
    // Axis values: dark text pixels left of the plot and below it.
    auto darkIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (isDark(QPoint(x, y))) return true;
        return false;
    };
    // The speed label for 100 is searched in a 26 x 10 box ending 4 pixels left of the axis.
    const QPoint v100 = ShiftChartPoint(plot, 0, 100).toPoint();
    EXPECT_TRUE(darkIn(QRect(v100.x() - 30, v100.y() - 5, 26, 10))) << "the 100 mph value";
    // The throttle label for 50 is searched in a 16 x 10 box starting 3 pixels below the axis.
    const QPoint t50 = ShiftChartPoint(plot, 50, 0).toPoint();
    EXPECT_TRUE(darkIn(QRect(t50.x() - 8, t50.y() + 3, 16, 10))) << "the 50 % value";

    // The 1-2 upshift passes through (50 %, 23 mph) in red; the 3-2
    // downshift through (40 %, 25 mph) in blue.
    const QColor up = image.pixelColor(ShiftChartPoint(plot, 50, 23).toPoint());
    EXPECT_GT(up.red(), 180);
    EXPECT_LT(up.green(), 100);
    const QColor down = image.pixelColor(ShiftChartPoint(plot, 40, 25).toPoint());
    EXPECT_GT(down.blue(), 150);
    EXPECT_LT(down.red(), 100);

    dlg.setMapsText(CMapsDlg::kGear, "Gear=1 (-0.4)");
    EXPECT_EQ(dlg.mapsText(CMapsDlg::kGear), "Gear=1 (-0.4)");
}

TEST(ControlPanel, SlotsShowConnections) {
    Control panel;
    QSignalSpy disconnect(&panel, &Control::disconnectRequested);
    panel.show();
    // Marking slot 4 connected checks its button and shows the given name.
    panel.setSlot(4, true, "carsim.slx");
    EXPECT_TRUE(panel.slotButton(4)->isChecked());
    EXPECT_EQ(panel.slotButton(4)->text(), "carsim.slx");
    // Clicking a free slot leaves it unchecked and emits nothing.
    QTest::mouseClick(panel.slotButton(1), Qt::LeftButton);
    EXPECT_FALSE(panel.slotButton(1)->isChecked()) << "a free slot stays free";
    EXPECT_EQ(disconnect.count(), 0);
    QTest::mouseClick(panel.slotButton(4), Qt::LeftButton);
    EXPECT_TRUE(panel.slotButton(4)->isChecked());
    ASSERT_EQ(disconnect.count(), 1);
    EXPECT_EQ(disconnect.at(0).at(0).toInt(), 4);
    panel.setSlot(4, false, {});
    EXPECT_FALSE(panel.slotButton(4)->isChecked());
    EXPECT_TRUE(panel.slotButton(4)->text().isEmpty());
}

}  // namespace
