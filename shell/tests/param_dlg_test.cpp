// The vehicle parameter dialog against a real model read from the bundled
// definition file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/notifier.h"
#include "model/vehicle_model.h"
#include "shell/gui/param_dlg.h"
#include "shell/tests/qt_test_app.h"

namespace {

// Loads the bundled default definition into a real VehicleModel, prepares it and fills the dialog.
// Each test therefore starts from the file's values, such as mass 800 and SUSP_SC_R 18000, as the
// later checks rely on.
class ParamDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        model.parameters().definitionPath = ZAVO_TEST_DATA_DIR "/vehicles/default.def";
        // ASSERT stops the test if the file does not load, since every later expectation assumes
        // its values.
        ASSERT_EQ(model.ReadVehicleFile(model.parameters().definitionPath), 1);
        model.PrepareModel();
        // fill copies the model's values into the fields; the tests also call it to reset the
        // fields between cases.
        dlg.fill();
    }
    QString text(int id) { return dlg.field(id)->text(); }
    void set(int id, const QString& t) { dlg.field(id)->setText(t); }

    QTemporaryDir dir;
    VehicleModel model;
    int vehicleIndex = -1;
    // Declared last so it is built after model and vehicleIndex, which it takes by reference;
    // tests read vehicleIndex to see which vehicle the list picked.
    ParamDlg dlg{model, vehicleIndex};
};

TEST_F(ParamDlgTest, FillShowsEachFieldInItsFormat) {
    // The format is per field: 1090 (mass) shows one decimal, 1073 none, and 1114 three.
    EXPECT_EQ(text(1090), "800.0");
    EXPECT_EQ(text(1073), "18000");
    EXPECT_EQ(text(1114), "0.001");
    EXPECT_EQ(text(1099), "10.0");
    EXPECT_EQ(text(1100), "0.010");
    EXPECT_EQ(text(1125), "200.000");
    EXPECT_EQ(text(1126), "1.000");
    EXPECT_EQ(text(1128), "342.7");
    // The left side mirrors the right and cannot be edited.
    EXPECT_EQ(text(1074), text(1073));
    EXPECT_EQ(text(1079), text(1076));
    EXPECT_EQ(text(1083), text(1080));
    for (int id : {1074, 1075, 1078, 1079, 1081, 1082, 1083, 1085, 1086, 1087, 1128, 1108, 1109})
        EXPECT_FALSE(dlg.field(id)->isEnabled()) << id;
    // Read-only rather than disabled: the text can still be selected but not edited.
    EXPECT_TRUE(dlg.field(1126)->isReadOnly());
}

// The row of M says what M is (the body's mass), and quantities carry units.
TEST_F(ParamDlgTest, LabelsNameTheQuantityWithItsUnit) {
    QWidget* mass = dlg.field(1090);
    // Finds the label in column 0 of the mass field's own grid row, which requires the dialog to
    // place each label and its field in one QGridLayout row.
    auto* grid = qobject_cast<QGridLayout*>(mass->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(mass), &row, &column, &rows, &columns);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Body Mass (kg)");
    int withUnit = 0;
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        EXPECT_FALSE(l->text().contains("Unsprung")) << l->text().toStdString();
        // Counts labels with an opening parenthesis followed by a unit; at least 20 must carry
        // one.
        if (l->text().contains(QRegularExpression("\\((m|kg|N|rad)"))) ++withUnit;
    }
    EXPECT_GE(withUnit, 20);
}

TEST_F(ParamDlgTest, ApplyStoresWhatTheFieldsShow) {
    set(1090, "800.27");
    set(1066, "21000");
    set(1084, "2500");
    set(1093, "4.5");
    set(1103, "0.6");
    set(1105, "0");
    // Kept so the end of the test can show that Apply leaves this field's text as it was.
    const QString anchorX = text(1111);
    set(1111, "99");
    QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);

    const VehicleParameters& p = model.parameters();
    const VehicleState& s = model.state();
    // 800.27 is stored exactly as typed, but Apply refills the field with one decimal, so it then
    // shows 800.3.
    EXPECT_FLOAT_EQ(p.M, 800.27f);
    EXPECT_FLOAT_EQ(s.mass, 800.27f);
    EXPECT_EQ(text(1090), "800.3");
    // The second Apply reads the shown 800.3, so the stored mass changes again.
    QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(p.M, 800.3f) << "each Apply rounds to what is shown";
    EXPECT_FLOAT_EQ(s.inertia(0, 0), 342.7f);

    // Field 1066 sets SUSP_SC_R, which reaches wheels 2 and 3 only; wheel 0 keeps the file's
    // 18000, and the disabled mirror 1075 follows the new value.
    EXPECT_FLOAT_EQ(p.SUSP_SC_R, 21000);
    EXPECT_FLOAT_EQ(s.wheels[2].suspensionSpringConstant, 21000);
    EXPECT_FLOAT_EQ(s.wheels[3].suspensionSpringConstant, 21000);
    EXPECT_FLOAT_EQ(s.wheels[0].suspensionSpringConstant, 18000);
    EXPECT_EQ(text(1075), "21000");
    // The other edited fields reach all four wheels. The vertical anchor offset is measured from
    // the CG, so it equals the anchor minus the height 0.6 entered in 1103.
    for (const auto& w : s.wheels) {
        EXPECT_FLOAT_EQ(w.tireDampingCoefficient, 2500);
        EXPECT_FLOAT_EQ(w.spinInertia, 4.5f);
        EXPECT_FLOAT_EQ(w.anchorFromCg(2, 0), w.anchor(2, 0) - 0.6f);
    }
    EXPECT_FLOAT_EQ(s.centreOfGravity(2, 0), 0.6f);
    EXPECT_FLOAT_EQ(p.ANTIROLL, 0.0f);
    EXPECT_EQ(text(1111), anchorX) << "the anchor fields are not applied";
}

TEST_F(ParamDlgTest, ApplyRefusesFieldsThatHoldNoNumberInRange) {
    // A typo in one field applies nothing at all, marks the field and says why.
    const struct {
        int id;
        const char* text;
    } cases[] = {{1090, "abc"}, {1090, "0"},   {1090, "800 kg"},
                 {1066, "-5"},  {1104, "inf"}, {1099, ""}};
    for (const auto& c : cases) {
        // Refills before each case so the previous case's bad text does not linger.
        dlg.fill();
        set(1066, "21000");
        set(c.id, c.text);
        EXPECT_FALSE(dlg.apply()) << c.id << " " << c.text;
        // A refused field is marked by the dynamic property "refused" on its widget.
        EXPECT_TRUE(dlg.field(c.id)->property("refused").toBool()) << c.text;
        EXPECT_FALSE(dlg.problemText().isEmpty());
        EXPECT_FLOAT_EQ(model.parameters().M, 800.0f) << c.text;
        EXPECT_FLOAT_EQ(model.parameters().SUSP_SC_R, 18000.0f) << "nothing applied: " << c.text;
    }
    // The mark and the message go once the fields are right; CG may be negative.
    dlg.fill();
    set(1101, "-0.2");
    EXPECT_TRUE(dlg.apply());
    EXPECT_TRUE(dlg.problemText().isEmpty());
    EXPECT_FALSE(dlg.field(1090)->property("refused").toBool());
    EXPECT_FLOAT_EQ(model.parameters().CG_X, -0.2f);
}

TEST_F(ParamDlgTest, VehicleListFollowsTheSceneryAndApplyChoosesTheBody) {
    const QString world = dir.filePath("world.wrl");
    std::ofstream(world.toStdString())
        << "#VRML V2.0 utf8\nDEF CAR0 Car {} # Mercedez\nDEF CAR1 Car {} # Toyota\n";
    QSignalSpy chosen(&dlg, &ParamDlg::vehicleChosen);
    // The world declares CAR0 and CAR1 with a trailing name comment each. The list gets one entry
    // per car and selects the last one, setting vehicleIndex to 1 without emitting vehicleChosen.
    dlg.refreshVehicleList(world.toStdString());
    ASSERT_EQ(dlg.vehicleList()->count(), 2);
    EXPECT_EQ(vehicleIndex, 1);
    EXPECT_EQ(dlg.vehicleList()->currentIndex(), 1);
    EXPECT_EQ(chosen.count(), 0);

    // Changing the selection updates vehicleIndex and the model's vehicle name at once.
    // vehicleChosen is emitted only on OK or Apply, and only once for the same choice.
    dlg.vehicleList()->setCurrentIndex(0);
    EXPECT_EQ(vehicleIndex, 0);
    EXPECT_EQ(model.parameters().vehicleName, "Mercedez");
    EXPECT_EQ(chosen.count(), 0) << "nothing happens before Apply";
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);
    QTest::mouseClick(dlg.applyButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 1) << "the choice is applied once";

    // A world that cannot be read keeps the list; the index restarts at 0.
    dlg.refreshVehicleList(dir.filePath("missing.wrl").toStdString());
    EXPECT_EQ(dlg.vehicleList()->count(), 2);
    EXPECT_EQ(vehicleIndex, 0);
}

TEST_F(ParamDlgTest, SaveAndLoadThroughTheFileDialogs) {
    const QString saved = dir.filePath("mine.def");
    set(1090, "950");
    dlg.apply();
    // The chooseSaveFile and chooseOpenFile hooks replace the file dialogs, so the test needs no
    // interaction; the open hook receives the current definition path, which is the saved file
    // after saving.
    dlg.chooseSaveFile = [&](const QString&) { return saved; };
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(saved));

    set(1090, "100");
    ASSERT_TRUE(dlg.apply());
    dlg.chooseOpenFile = [&](const QString& current) {
        EXPECT_EQ(current, saved);
        return saved;
    };
    QTest::mouseClick(dlg.loadButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(model.parameters().M, 950.0f);
    EXPECT_EQ(text(1090), "950.0");

    // Cancelled dialogs change nothing.
    dlg.chooseOpenFile = [](const QString&) { return QString(); };
    set(1090, "5");
    QTest::mouseClick(dlg.loadButton(), Qt::LeftButton);
    EXPECT_EQ(text(1090), "5");
    EXPECT_EQ(model.parameters().definitionPath, saved.toStdString());
}

// Collects each message instead of showing a box, so the test can read what a refused file
// reports.
struct RecordedMessages : Notifier {
    std::vector<std::pair<std::string, std::string>> shown;  // text, caption
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override {
        shown.emplace_back(text, caption);
    }
};

TEST_F(ParamDlgTest, RefusedFileShowsItsProblemsAndLeavesTheModelAsItWas) {
    RecordedMessages messages;
    model.SetNotifier(&messages);
    const std::string good = model.parameters().definitionPath;
    std::string text;
    {
        std::ifstream in(good, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Corrupts a copy in two ways, a mass of 0 (out of range) and MU0 renamed to MU (an unknown
    // keyword), so both problems must be reported in one message.
    text.replace(text.find(" M 800.000000"), 13, " M 0");
    text.replace(text.find(" MU0 "), 5, " MU ");
    const QString bad = dir.filePath("bad.def");
    std::ofstream(bad.toStdString(), std::ios::binary) << text;

    dlg.chooseOpenFile = [&](const QString&) { return bad; };
    QTest::mouseClick(dlg.loadButton(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string& shown = messages.shown[0].first;
    EXPECT_EQ(messages.shown[0].second, "ZAVO Input error");
    EXPECT_NE(shown.find("the vehicle is unchanged"), std::string::npos) << shown;
    // Each problem is prefixed by the file path and its line in that file, and an unknown keyword
    // gets a suggestion of the nearest known one.
    EXPECT_NE(shown.find(bad.toStdString() + ":21: M 0: out of range"), std::string::npos) << shown;
    EXPECT_NE(shown.find("MU 4.000000: unknown keyword; did you mean MU0?"), std::string::npos)
        << shown;
    // Nothing from the refused file is kept: mass, MU0 and path are the good file's, and the field
    // still shows the old mass.
    EXPECT_FLOAT_EQ(model.parameters().M, 800.0f);
    EXPECT_FLOAT_EQ(model.parameters().MU0, 4.0f);
    EXPECT_EQ(model.parameters().definitionPath, good);
    EXPECT_EQ(dlg.field(1090)->text(), "800.0");
}

// The fields take the ranges a definition file may give.
// Values each in range that cannot run together are refused as in a file.
TEST_F(ParamDlgTest, ValuesThatDoNotFitTogetherAreNotApplied) {
    set(1101, "-1.5");  // CG_X behind the rear axle
    // Each value is in range on its own, but the combination fails the same check as a file load,
    // and the message names the keyword and value.
    EXPECT_FALSE(dlg.apply());
    EXPECT_TRUE(dlg.field(1101)->property("refused").toBool());
    EXPECT_TRUE(
        dlg.problemText().contains("CG_X -1.5: the centre of gravity must lie between the axles"))
        << dlg.problemText().toStdString();
    EXPECT_EQ(model.parameters().CG_X, 0.0f);
    set(1101, "0.2");
    EXPECT_TRUE(dlg.apply()) << dlg.problemText().toStdString();
    EXPECT_FLOAT_EQ(model.parameters().CG_X, 0.2f);
}

// Probes the bounds from both sides: mass 19 and 100001 are refused while 1600 is accepted; 1114
// takes -0.2 but not -0.3; 1099 accepts 0 while 1093 refuses it.
TEST_F(ParamDlgTest, FieldRangesAreTheDefinitionRanges) {
    struct Case {
        int id;
        const char* text;
        bool accepted;
    } cases[] = {
        {1090, "19", false},   {1090, "1600", true}, {1090, "100001", false}, {1080, "0", false},
        {1080, "999", false},  {1080, "1e5", true},  {1104, "0", false},      {1114, "-0.2", true},
        {1114, "-0.3", false}, {1101, "-0.5", true}, {1093, "0", false},      {1099, "0", true},
    };
    for (const Case& c : cases) {
        dlg.fill();
        set(c.id, c.text);
        EXPECT_EQ(dlg.apply(), c.accepted) << c.id << " " << c.text;
        EXPECT_EQ(dlg.field(c.id)->property("refused").toBool(), !c.accepted) << c.id;
        if (!c.accepted) {
            // A refusal for range states which numbers the field takes.
            EXPECT_TRUE(dlg.problemText().contains("enter a number from")) << c.id;
        }
    }
}

}  // namespace
