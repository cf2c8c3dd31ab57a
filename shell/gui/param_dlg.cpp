/*
 * Edits the vehicle parameters and state of a VehicleModel through numeric text fields. The
 * constructor creates each field with addField, which registers it in fields_ under an id; fill
 * copies the model into the fields, and apply checks the fields before writing them back. apply
 * first checks each enabled, editable field against its keyword range, then checks the values
 * together through CheckFieldValues; only if both pass does it store them, refill the fields, and
 * emit vehicleChosen when the combo box picked another vehicle. loadFile and saveFile get a path
 * from the chooseOpenFile and chooseSaveFile callables, and the vehicle index is shared with the
 * caller through a reference.
 */
#include "shell/gui/param_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <optional>

#include "model/definition_keywords.h"
#include "model/vehicle_model.h"
#include "shell/dialog_text.h"
#include "shell/gui/field_marks.h"
#include "shell/vehicle_list.h"

namespace {

// Selects the text format of a field: general, or fixed with one or three decimals.
enum class Shown { General6, Fixed1, Fixed3 };

QString Format(double value, Shown how) {
    switch (how) {
        case Shown::Fixed1:
            return QString::fromStdString(FormatFixed(value, 1));
        case Shown::Fixed3:
            return QString::fromStdString(FormatFixed(value, 3));
        default:
            return QString::fromStdString(FormatGeneral(value));
    }
}

// Filter for both file dialogs: definition files first, then all files.
const char* kDefFilter = "Vehicle Definition Files (*.def);;All Files (*)";

}  // namespace

// model_ and vehicleIndex_ are references, so the model and the caller's index must outlive the
// dialog.
ParamDlg::ParamDlg(VehicleModel& model, int& vehicleIndex, QWidget* parent)
    : QDialog(parent), model_(model), vehicleIndex_(vehicleIndex) {
    setWindowTitle("Vehicle Parameters");

    // Suspension and tires: the right side is edited, the left mirrors it.
    auto* susp = new QGroupBox("Suspension", this);
    auto* sg = new QGridLayout(susp);
    sg->addWidget(new QLabel("Stiffness (N/m)"), 0, 1);
    sg->addWidget(new QLabel("Damping (N\u00b7s/m)"), 0, 2);
    // The left-side fields are created disabled: apply skips them, and fill writes the right-side
    // value into them too.
    const struct {
        const char* label;
        int stiffness, damping;
        bool enabled;
    } corners[] = {{"Right Front", 1073, 1077, true},
                   {"Left Front", 1074, 1078, false},
                   {"Right Rear", 1066, 1076, true},
                   {"Left Rear", 1075, 1079, false}};
    int row = 1;
    for (const auto& c : corners) {
        sg->addWidget(new QLabel(c.label), row, 0);
        sg->addWidget(addField(c.stiffness, c.enabled), row, 1);
        sg->addWidget(addField(c.damping, c.enabled), row, 2);
        ++row;
    }
    sg->addWidget(new QLabel("Max Deflection (m)"), row, 0);
    sg->addWidget(addField(1106), row, 1);

    auto* tire = new QGroupBox("Tire", this);
    auto* tg = new QGridLayout(tire);
    tg->addWidget(new QLabel("Stiffness (N/m)"), 0, 0);
    tg->addWidget(new QLabel("Damping (N\u00b7s/m)"), 1, 0);
    // Only the first tire column can be edited; fill gives the other three the same values.
    for (int i = 0; i < 4; ++i) {
        tg->addWidget(addField(1080 + i, i == 0), 0, 1 + i);
        tg->addWidget(addField(1084 + i, i == 0), 1, 1 + i);
    }
    tg->addWidget(new QLabel("Max Deflection (m)"), 2, 0);
    tg->addWidget(addField(1107), 2, 1);

    auto* shape = new QGroupBox("Dimensions", this);
    auto* dg = new QFormLayout(shape);
    dg->addRow("Length (m)", addField(1096));
    dg->addRow("Width (m)", addField(1095));
    dg->addRow("Height (m)", addField(1094));
    dg->addRow("Front track (m)", addField(1113));
    dg->addRow("Rear track (m)", addField(1112));
    dg->addRow("Front anchor X (m)", addField(1111));
    dg->addRow("Front anchor Y (m)", addField(1110));

    auto* mass = new QGroupBox("Mass", this);
    auto* mg = new QGridLayout(mass);
    mg->addWidget(new QLabel("CG x, y, z (m)"), 0, 0);
    for (int i = 0; i < 3; ++i) mg->addWidget(addField(1101 + i), 0, 1 + i);
    // M is the body's (sprung) mass; the wheels' unsprung mass is "Wheel Mass".
    mg->addWidget(new QLabel("Body Mass (kg)"), 1, 0);
    mg->addWidget(addField(1090), 1, 1);
    mg->addWidget(new QLabel("Wheel Mass, each (kg)"), 2, 0);
    mg->addWidget(addField(1091), 2, 1);
    mg->addWidget(new QLabel("Wheel Inertia, each (kg\u00b7m\u00b2)"), 3, 0);
    mg->addWidget(addField(1093), 3, 1);
    mg->addWidget(new QLabel("Body Inertia roll, pitch, yaw (kg\u00b7m\u00b2)"), 4, 0);
    // The body inertia fields are disabled, so apply's range check skips them, yet their texts,
    // set by fill, are still written back to the state inertia.
    mg->addWidget(addField(1128, false), 4, 1);
    mg->addWidget(addField(1108, false), 4, 2);
    mg->addWidget(addField(1109, false), 4, 3);

    auto* other = new QGroupBox("Tires and Drive", this);
    auto* og = new QFormLayout(other);
    og->addRow("Tire Radius (m)", addField(1104));
    og->addRow("Long. Stiffness (N)", addField(1088));
    og->addRow("Lat. Stiffness (N/rad)", addField(1089));
    og->addRow("AntiRoll (N\u00b7m)", addField(1105));
    og->addRow("Toe-in (rad)", addField(1114));
    og->addRow("Rolling Resistance (N\u00b7s/m)", addField(1099));
    og->addRow("Aerodynamic Drag (N\u00b7s\u00b2/m\u00b2)", addField(1100));
    // Drive force = Max Speed x throttle x 25 / gear.
    og->addRow("Max Speed, drive scale (N)", addField(1125));
    // Disabled and read-only, and absent from the stored fields, so the geo scale is shown only.
    auto* scale = addField(1126, false);
    scale->setReadOnly(true);
    og->addRow("Geo Scale (model/scene):", scale);

    vehicles_ = new QComboBox(this);
    // Disabled and not connected to anything.
    auto* elevation = new QCheckBox("Compute Elevation", this);
    elevation->setEnabled(false);
    auto* select = new QHBoxLayout;
    select->addWidget(new QLabel("Select Vehicle Model:"));
    select->addWidget(vehicles_, 1);
    select->addWidget(elevation);

    load_ = new QPushButton("Load", this);
    save_ = new QPushButton("Save", this);
    auto* help = new QPushButton("Help", this);
    apply_ = new QPushButton("Apply", this);
    ok_ = new QPushButton("OK", this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {load_, save_, help}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(ok_);

    auto* grid = new QGridLayout;
    grid->addWidget(susp, 0, 0);
    grid->addWidget(tire, 0, 1);
    grid->addWidget(shape, 1, 0);
    grid->addWidget(mass, 1, 1);
    grid->addWidget(other, 0, 2, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(select);
    layout->addLayout(grid);
    // The label where ShowProblem puts the reasons an Apply was refused.
    problem_ = MakeProblemLabel(this);
    layout->addWidget(problem_);
    layout->addLayout(buttons);

    // loadFile and saveFile call these members rather than QFileDialog directly, so assigning
    // other callables changes how a path is picked; an empty result means cancelled.
    chooseOpenFile = [this](const QString& current) {
        return QFileDialog::getOpenFileName(this, "ZAVO Open Vehicle Definition File", current,
                                            kDefFilter);
    };
    chooseSaveFile = [this](const QString& current) {
        QFileDialog dialog(this, "ZAVO Save Vehicle Definition File", current, kDefFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("def");
        // A cancelled dialog gives an empty string, which saveFile treats as no choice.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    // The vehicle name changes in the model at once, but vehicleChosen is emitted only by the next
    // successful apply; index -1 (no selection) is ignored.
    connect(vehicles_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        vehicleIndex_ = index;
        model_.parameters().vehicleName = vehicles_->itemText(index).toStdString();
        vehicleChanged_ = true;
    });
    connect(load_, &QPushButton::clicked, this, &ParamDlg::loadFile);
    connect(save_, &QPushButton::clicked, this, &ParamDlg::saveFile);
    connect(apply_, &QPushButton::clicked, this, &ParamDlg::apply);
    // OK closes only when apply accepts every value.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (apply()) hide();
    });
    connect(help, &QPushButton::clicked, this,
            [this] { Q_EMIT helpRequested("zavo_vehicle_parameters.html"); });
}

// Registers the field under id; the object name "field" plus the id lets a field be found by name,
// and a repeated id would replace the earlier entry.
QLineEdit* ParamDlg::addField(int id, bool enabled) {
    auto* edit = new QLineEdit(this);
    edit->setEnabled(enabled);
    edit->setMinimumWidth(70);
    edit->setObjectName(QString("field%1").arg(id));
    fields_[id] = edit;
    return edit;
}

// Null for an id that was never registered.
QLineEdit* ParamDlg::field(int id) const {
    auto it = fields_.find(id);
    return it == fields_.end() ? nullptr : it->second;
}

// Mirrored ids get the same parameter as the field they mirror; every id here is registered by the
// constructor, so fields_.at cannot throw.
void ParamDlg::fill() {
    const VehicleParameters& p = model_.parameters();
    const VehicleState& s = model_.state();
    const struct {
        int id;
        double value;
        Shown how;
    } shown[] = {
        {1066, p.SUSP_SC_R, Shown::General6},
        {1075, p.SUSP_SC_R, Shown::General6},
        {1076, p.SUSP_DC_R, Shown::General6},
        {1079, p.SUSP_DC_R, Shown::General6},
        {1073, p.SUSP_SC_F, Shown::General6},
        {1074, p.SUSP_SC_F, Shown::General6},
        {1077, p.SUSP_DC_F, Shown::General6},
        {1078, p.SUSP_DC_F, Shown::General6},
        {1080, p.TIRE_SC, Shown::General6},
        {1081, p.TIRE_SC, Shown::General6},
        {1082, p.TIRE_SC, Shown::General6},
        {1083, p.TIRE_SC, Shown::General6},
        {1084, p.TIRE_DC, Shown::General6},
        {1085, p.TIRE_DC, Shown::General6},
        {1086, p.TIRE_DC, Shown::General6},
        {1087, p.TIRE_DC, Shown::General6},
        {1106, p.MAX_SUSPENSION_DEFL, Shown::General6},
        {1107, p.MAX_TIRE_DEFL, Shown::General6},
        {1096, p.VLENGTH, Shown::General6},
        {1095, p.VWIDTH, Shown::General6},
        {1094, p.VHEIGHT, Shown::General6},
        {1113, p.TF, Shown::General6},
        {1112, p.TR, Shown::General6},
        {1111, s.wheels[0].anchor(0, 0), Shown::General6},
        {1110, s.wheels[0].anchor(1, 0), Shown::General6},
        {1101, p.CG_X, Shown::General6},
        {1102, p.CG_Y, Shown::General6},
        {1103, p.CG_Z, Shown::General6},
        {1090, p.M, Shown::Fixed1},
        {1091, p.MT, Shown::General6},
        {1093, s.wheels[0].spinInertia, Shown::General6},
        {1128, s.inertia(0, 0), Shown::Fixed1},
        {1108, s.inertia(1, 0), Shown::Fixed1},
        {1109, s.inertia(2, 0), Shown::Fixed1},
        {1104, p.RMAX, Shown::General6},
        {1088, p.CS, Shown::General6},
        {1089, p.CA, Shown::General6},
        {1105, p.ANTIROLL, Shown::General6},
        {1114, p.TOE_IN, Shown::Fixed3},
        {1099, p.ROLLING_RESISTANCE, Shown::Fixed1},
        {1100, p.AERODYNAMIC_DRAG, Shown::Fixed3},
        {1125, p.MAX_SPEED, Shown::Fixed3},
        {1126, p.GEO_SCALING, Shown::Fixed3},
    };
    for (const auto& f : shown) fields_.at(f.id)->setText(Format(f.value, f.how));
    // Blocks the combo signal so that filling does not mark the vehicle as changed or rewrite its
    // name; an index past the list end leaves no selection.
    const QSignalBlocker block(vehicles_);
    vehicles_->setCurrentIndex(vehicleIndex_ < vehicles_->count() ? vehicleIndex_ : -1);
}

namespace {

// The definition keyword a field edits; its range is the one a file may give.
const char* FieldKeyword(int id) {
    // Mirrored ids share their source's keyword; the anchor fields have no entry and get null.
    static const std::map<int, const char*> keywords = {
        {1066, "SUSP_SC_R"},
        {1075, "SUSP_SC_R"},
        {1076, "SUSP_DC_R"},
        {1079, "SUSP_DC_R"},
        {1073, "SUSP_SC_F"},
        {1074, "SUSP_SC_F"},
        {1077, "SUSP_DC_F"},
        {1078, "SUSP_DC_F"},
        {1080, "TIRE_SC"},
        {1081, "TIRE_SC"},
        {1082, "TIRE_SC"},
        {1083, "TIRE_SC"},
        {1084, "TIRE_DC"},
        {1085, "TIRE_DC"},
        {1086, "TIRE_DC"},
        {1087, "TIRE_DC"},
        {1106, "MAX_SUSPENSION_DEFL"},
        {1107, "MAX_TIRE_DEFL"},
        {1096, "VLENGTH"},
        {1095, "VWIDTH"},
        {1094, "VHEIGHT"},
        {1113, "TF"},
        {1112, "TR"},
        {1101, "CG_X"},
        {1102, "CG_Y"},
        {1103, "CG_Z"},
        {1090, "M"},
        {1091, "MT"},
        {1093, "INERTIA_W"},
        {1128, "INERTIA_X"},
        {1108, "INERTIA_Y"},
        {1109, "INERTIA_Z"},
        {1104, "RMAX"},
        {1088, "CS"},
        {1089, "CA"},
        {1105, "ANTIROLL"},
        {1114, "TOE_IN"},
        {1099, "ROLLING_RESISTANCE"},
        {1100, "AERODYNAMIC_DRAG"},
        {1125, "MAX_SPEED"},
        {1126, "GEO_SCALING"},
    };
    const auto it = keywords.find(id);
    return it == keywords.end() ? nullptr : it->second;
}

}  // namespace

QString ParamDlg::problemText() const {
    return problem_->text();
}

// Validates the field texts as a whole vehicle without changing the model: a copy of the
// parameters and the current inertias are overlaid with the parsed texts and passed to
// CheckVehicleValues. Every id listed has a keyword, so the std::string is never built from null.
std::vector<DefinitionProblem> ParamDlg::CheckFieldValues() const {
    // The fields Apply stores (the mirrored and shown-only ones are left out).
    static const int kApplied[] = {1066, 1076, 1073, 1077, 1084, 1080, 1104, 1091, 1093, 1105,
                                   1090, 1101, 1102, 1103, 1113, 1112, 1095, 1094, 1096, 1088,
                                   1089, 1107, 1106, 1125, 1099, 1100, 1114, 1128, 1108, 1109};
    VehicleParameters p = model_.parameters();
    const VehicleState& s = model_.state();
    std::array<float, 4> inertias = {s.inertia(0, 0), s.inertia(1, 0), s.inertia(2, 0),
                                     s.wheels[0].spinInertia};
    for (int id : kApplied) {
        const std::string keyword = FieldKeyword(id);
        const float v = static_cast<float>(ParseNumber(fields_.at(id)->text().toStdString()));
        bool inertia = false;
        // A keyword found in kInertiaKeywords goes into the inertia array at its index; any other
        // sets its parameter through the member pointer in kDefinitionKeywords.
        for (std::size_t i = 0; i < kInertiaKeywords.size(); ++i)
            if (keyword == kInertiaKeywords[i].name) {
                inertias[i] = v;
                inertia = true;
            }
        if (inertia) continue;
        for (const DefinitionKeyword& k : kDefinitionKeywords)
            if (keyword == k.name) p.*k.field = v;
    }
    return CheckVehicleValues(p, inertias);
}

// Two checks run before any store, and a failure in either leaves the model untouched and returns
// false.
bool ParamDlg::apply() {
    // Every edited field must hold a number in its range before anything is stored.
    QStringList problems;
    for (const auto& [id, edit] : fields_) {
        // Disabled or read-only fields lose any mark and are not checked.
        if (!edit->isEnabled() || edit->isReadOnly()) {
            MarkField(edit, {});
            continue;
        }
        const char* keyword = FieldKeyword(id);
        const std::optional<KeywordRange> range =
            keyword ? FindKeywordRange(keyword) : std::nullopt;
        // Fields without a keyword, like the enabled anchor fields, only need to hold a number
        // between -1e9 and 1e9.
        const FieldNumber n = ReadFieldNumber(edit->text().toStdString(), range ? range->min : -1e9,
                                              range ? range->max : 1e9);
        MarkField(edit, QString::fromStdString(n.problem));
        // Every field is marked, with an empty problem clearing an earlier mark; only fields that
        // gave no value add to the list.
        if (!n.value) problems << QString::fromStdString(n.problem);
    }
    if (!problems.isEmpty()) {
        ShowProblem(problem_, "Not applied: " + problems.join("; ") + ".");
        return false;
    }
    // The values must also fit together, as those of a definition file.
    for (const DefinitionProblem& d : CheckFieldValues()) {
        // Marks each field with the failing keyword, mirrored ones included.
        for (const auto& [id, edit] : fields_)
            if (const char* keyword = FieldKeyword(id); keyword && d.keyword == keyword)
                MarkField(edit, QString::fromStdString(d.allowed));
        problems << QString::fromStdString(d.keyword + " " + d.value + ": " + d.allowed);
    }
    if (!problems.isEmpty()) {
        ShowProblem(problem_, "Not applied: " + problems.join("; ") + ".");
        return false;
    }
    // Both checks passed, so the old problem text is cleared.
    ShowProblem(problem_, {});
    // Reparses the texts already checked above.
    auto value = [this](int id) {
        return static_cast<float>(ParseNumber(fields_.at(id)->text().toStdString()));
    };
    VehicleParameters& p = model_.parameters();
    VehicleState& s = model_.state();
    auto& w = s.wheels;

    p.SUSP_SC_R = value(1066);
    // Wheels 2 and 3 take the rear values and wheels 0 and 1 the front ones; the tire values go to
    // all four.
    w[2].suspensionSpringConstant = w[3].suspensionSpringConstant = p.SUSP_SC_R;
    p.SUSP_DC_R = value(1076);
    w[2].suspensionDampingCoefficient = w[3].suspensionDampingCoefficient = p.SUSP_DC_R;
    p.SUSP_SC_F = value(1073);
    w[0].suspensionSpringConstant = w[1].suspensionSpringConstant = p.SUSP_SC_F;
    p.SUSP_DC_F = value(1077);
    w[0].suspensionDampingCoefficient = w[1].suspensionDampingCoefficient = p.SUSP_DC_F;
    p.TIRE_DC = value(1084);
    for (auto& wheel : w) wheel.tireDampingCoefficient = p.TIRE_DC;
    p.TIRE_SC = value(1080);
    for (auto& wheel : w) wheel.tireSpringConstant = p.TIRE_SC;

    p.RMAX = value(1104);
    p.MT = value(1091);
    const float wheelInertia = value(1093);
    for (auto& wheel : w) wheel.spinInertia = wheelInertia;
    p.ANTIROLL = value(1105);

    p.M = value(1090);
    s.mass = p.M;

    p.CG_X = value(1101);
    p.CG_Y = value(1102);
    p.CG_Z = value(1103);
    s.centreOfGravity(0, 0) = p.CG_X;
    s.centreOfGravity(1, 0) = p.CG_Y;
    s.centreOfGravity(2, 0) = p.CG_Z;
    // Each wheel's offset from the CG is recomputed for the new CG: an anchor x of 1.2 with CG_X
    // 0.2 gives 1.0.
    for (auto& wheel : w)
        for (unsigned i = 0; i < 3; ++i)
            wheel.anchorFromCg(i, 0) = wheel.anchor(i, 0) - s.centreOfGravity(i, 0);

    // The anchor fields are shown only: their texts are dropped.
    p.TF = value(1113);
    p.TR = value(1112);
    p.VWIDTH = value(1095);
    p.VHEIGHT = value(1094);
    p.VLENGTH = value(1096);
    p.CS = value(1088);
    p.CA = value(1089);
    p.MAX_TIRE_DEFL = value(1107);
    p.MAX_SUSPENSION_DEFL = value(1106);
    p.MAX_SPEED = value(1125);
    p.ROLLING_RESISTANCE = value(1099);
    p.AERODYNAMIC_DRAG = value(1100);
    p.TOE_IN = value(1114);

    s.inertia(0, 0) = value(1128);
    s.inertia(1, 0) = value(1108);
    s.inertia(2, 0) = value(1109);

    // Refilling shows the stored values in their formats, so a mass typed as 1500 reads 1500.0.
    fill();
    // Emitted once per change, and only after the values were stored.
    if (vehicleChanged_) {
        vehicleChanged_ = false;
        Q_EMIT vehicleChosen(vehicleIndex_);
    }
    return true;
}

// The index is reset to 0 first, so a failed read leaves 0 and the old list; the signal block
// keeps rebuilding the list from marking a vehicle change, and without a match the index stays 0.
void ParamDlg::refreshVehicleList(const std::string& sceneryPath) {
    vehicleIndex_ = 0;
    VehicleList list;
    if (!ReadVehicleNames(sceneryPath, model_.parameters().vehicleName, list)) return;
    const QSignalBlocker block(vehicles_);
    vehicles_->clear();
    for (const std::string& name : list.names) vehicles_->addItem(QString::fromStdString(name));
    vehicles_->setCurrentIndex(list.match);
    if (list.match >= 0) vehicleIndex_ = list.match;
}

void ParamDlg::loadFile() {
    const QString path = chooseOpenFile(QString::fromStdString(model_.parameters().definitionPath));
    if (path.isEmpty()) return;
    // A refused file changes nothing: the vehicle and its path stay as they were.
    const std::string previousPath = model_.parameters().definitionPath;
    model_.parameters().definitionPath = path.toStdString();
    // The file counts as refused only when the read does not return 1 and problems were recorded;
    // a read that does not return 1 without problems keeps the new path and refills the fields.
    if (model_.ReadVehicleFile(path.toStdString()) != 1 && !model_.definitionProblems().empty()) {
        model_.parameters().definitionPath = previousPath;
        model_.notifier().ShowMessage("The vehicle definition \"" + path.toStdString() +
                                          "\" was refused; the vehicle is unchanged.\n\n" +
                                          ProblemsText(model_.definitionProblems()),
                                      "ZAVO Input error", MessageIcon::Exclamation);
        return;
    }
    fill();
}

void ParamDlg::saveFile() {
    const QString path = chooseSaveFile(QString::fromStdString(model_.parameters().definitionPath));
    if (path.isEmpty()) return;
    // The chosen path becomes the definitionPath that both file dialogs start from next time.
    model_.parameters().definitionPath = path.toStdString();
    model_.WriteVehicleFile(path.toStdString());
}
