/*
 * Three Qt dialogs that edit an EditorModel held by reference, each deleting itself on close and
 * sharing one OK, Cancel and Help button row. SettingsDialog writes each field into the model as
 * its text or check state changes, so those values stand even if the dialog is cancelled; it
 * signals documentChanged when the terrain size or grid count changes, and repaintRequested from
 * Apply. FoldersDialog and PropertiesDialog instead read their widgets in their accept overrides,
 * which OK reaches through QDialog::accept.
 */
#include "editor_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "field_parse.h"

namespace {

// Two decimals for the edit fields, so 3.14159 shows as 3.14.
QString Fixed2(double v) {
    return QString::asprintf("%1.2f", v);
}

// The object name lets the widget be looked up by name, as with QObject::findChild.
QLineEdit* Edit(const QString& name, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

QCheckBox* Check(const QString& name, const QString& label, bool on) {
    auto* box = new QCheckBox(label);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
}

// OK, Cancel and Help; returns the box with Help wired to `topic`.
template <class Dialog>
QDialogButtonBox* Buttons(Dialog* dialog, const QString& topic) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Help);
    // A template because helpRequested is emitted on the concrete dialog type; accepted goes to
    // QDialog::accept through a member pointer, so the virtual call reaches the FoldersDialog and
    // PropertiesDialog overrides.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog,
                     [dialog, topic] { emit dialog->helpRequested(topic); });
    return buttons;
}

// Terrain size may change only while the scene has no roads, trees or buildings.
bool SceneIsEmpty(const SceneDocument& doc) {
    return doc.roadCount == 0 && doc.treeCount == 0 && doc.buildingCount == 0;
}

}  // namespace

SettingsDialog::SettingsDialog(EditorModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle("Scenery Authoring Configuration");
    setAttribute(Qt::WA_DeleteOnClose);
    const SceneOptions& o = model_.options;

    auto* terrainSize = Edit("TerrainSize", Fixed2(model_.doc.terrainSize));
    auto* gridDensity = Edit("GridDensity", QString::number(model_.doc.gridCount));
    auto* radius = Edit("Radius", Fixed2(o.brushRadius));
    auto* strength = Edit("Strength", Fixed2(o.brushStrength));
    auto* snow = Edit("SnowLevel", Fixed2(o.snowLevel));
    auto* water = Edit("WaterLevel", Fixed2(o.waterLevel));
    auto* smooth = Check("SmoothSurfaces", "Smooth surfaces", o.smoothSurfaces);
    auto* waterSurface = Check("WaterSurface", "Water surface", o.waterSurface);
    auto* follow = Check("FollowTerrain", "Follow Terrain", o.followTerrain);

    connect(terrainSize, &QLineEdit::textChanged, this, [this](const QString& text) {
        const auto v = ScanFloat(text.toStdString());
        // Text that does not parse, is not positive, or arrives once the scene has content leaves
        // the size as it was, and nothing is signalled.
        if (v && *v > 0 && SceneIsEmpty(model_.doc)) {
            model_.doc.terrainSize = *v;
            emit documentChanged();
        }
    });
    connect(gridDensity, &QLineEdit::textChanged, this, [this](const QString& text) {
        const auto v = ScanUnsigned(text.toStdString());
        // Counts of 10 or less are ignored, and larger ones are capped at kMaxGridCount before
        // narrowing to int32_t; unlike the terrain size, this applies whatever the scene holds.
        if (v && *v > 10) {
            model_.doc.gridCount = static_cast<int32_t>(std::min<unsigned long>(*v, kMaxGridCount));
            emit documentChanged();
        }
    });
    // The brush values change only on positive numbers; other text keeps the last value.
    connect(radius, &QLineEdit::textChanged, this, [this](const QString& text) {
        const auto v = ScanFloat(text.toStdString());
        if (v && *v > 0) model_.options.brushRadius = *v;
    });
    connect(strength, &QLineEdit::textChanged, this, [this](const QString& text) {
        const auto v = ScanFloat(text.toStdString());
        if (v && *v > 0) model_.options.brushStrength = *v;
    });
    connect(snow, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Unlike the brush fields, text that does not parse sets the level to 0, so clearing the
        // field is the same as typing 0.
        model_.options.snowLevel = ScanFloat(text.toStdString()).value_or(0.0f);
    });
    connect(water, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.options.waterLevel = ScanFloat(text.toStdString()).value_or(0.0f);
    });
    // Check boxes write straight through, with no signal.
    connect(smooth, &QCheckBox::toggled, this,
            [this](bool on) { model_.options.smoothSurfaces = on; });
    connect(waterSurface, &QCheckBox::toggled, this,
            [this](bool on) { model_.options.waterSurface = on; });
    connect(follow, &QCheckBox::toggled, this,
            [this](bool on) { model_.options.followTerrain = on; });

    auto* dimensions = new QGroupBox("Terrain Dimensions:");
    auto* dimForm = new QFormLayout(dimensions);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(terrainSize);
    sizeRow->addWidget(new QLabel("m"));
    dimForm->addRow("Terrain Size:", sizeRow);
    dimForm->addRow("Grid Density:", gridDensity);
    dimForm->addRow(smooth);
    dimForm->addRow(waterSurface);

    auto* editing = new QGroupBox("Terrain Editing:");
    auto* editForm = new QFormLayout(editing);
    editForm->addRow("Radius:", radius);
    editForm->addRow("Strength:", strength);

    auto* elevation = new QGroupBox("Elevation Attributess:");
    auto* elevForm = new QFormLayout(elevation);
    elevForm->addRow("Snow Level:", snow);
    elevForm->addRow("Water Level:", water);

    auto* roads = new QGroupBox("Road Settings:");
    auto* roadLayout = new QVBoxLayout(roads);
    roadLayout->addWidget(follow);
    for (const char* label : {"Curb", "Guardrail", "Fence", "Auto Viaduct"}) {
        roadLayout->addWidget(new QCheckBox(label));
    }
    roadLayout->addWidget(new QComboBox);

    auto* buttons = Buttons(this, "hlp/Plavik.chm::/plavik7/pv_settings.html");
    // Apply is an extra button in the same box; it asks for a repaint without closing, since the
    // model already holds the values.
    QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
    connect(apply, &QPushButton::clicked, this, [this] { emit repaintRequested(); });

    // Two columns, dimensions and editing on the left, elevation and roads on the right, with the
    // buttons below.
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(dimensions);
    left->addWidget(editing);
    auto* right = new QVBoxLayout;
    right->addWidget(elevation);
    right->addWidget(roads);
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addWidget(buttons);
}

FoldersDialog::FoldersDialog(EditorModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle("Plavik Folder Settings");
    setAttribute(Qt::WA_DeleteOnClose);
    // Kept as a member because accept reads it back.
    repository_ = Edit("RepositoryFolder", QString::fromStdString(model_.libraryFolder));
    repository_->setMaxLength(199);
    auto* group = new QGroupBox("Work Folders:");
    auto* form = new QFormLayout(group);
    form->addRow("ZAVO Scenery Repository Folder:", repository_);
    form->addRow("Scene Library Location:", Edit("SceneLibraryLocation", "MyScenes/"));
    form->addRow(new QCheckBox("Show Splash screen"));
    form->addRow(new QCheckBox("Show Tips of the Day"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(Buttons(this, "hlp/Plavik.chm::/plavik7/pv_folders.html"));
}

void FoldersDialog::accept() {
    // The text passes through NormaliseFolder before it replaces the model's folder; Cancel leaves
    // the model untouched.
    model_.libraryFolder = NormaliseFolder(repository_->text().toStdString());
    QDialog::accept();
}

PropertiesDialog::PropertiesDialog(EditorModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle("Plavik VRML Scenery Properties");
    setAttribute(Qt::WA_DeleteOnClose);
    const SceneInfo& info = model_.info;
    // Each line edit allows capacity - 1 characters, leaving one unit spare as Limited does;
    // setMaxLength counts UTF-16 units rather than bytes, so accept still trims by UTF-8 length.
    auto line = [](const QString& name, const std::string& text, size_t capacity) {
        QLineEdit* edit = Edit(name, QString::fromStdString(text));
        edit->setMaxLength(static_cast<int>(capacity - 1));
        return edit;
    };
    title_ = line("Title", info.title, SceneInfo::kTitleSize);
    author_ = line("Author", info.author, SceneInfo::kTextSize);
    company_ = line("Company", info.company, SceneInfo::kTextSize);
    copyright_ = line("Copyright", info.copyright, SceneInfo::kTextSize);
    contact_ = line("Contact", info.contact, SceneInfo::kTextSize);
    // The description box has no length limit while editing; accept trims it to kDescriptionSize.
    description_ = new QPlainTextEdit(QString::fromStdString(info.description));
    description_->setObjectName("Description");
    auto* group = new QGroupBox("Scenery Properties:");
    auto* form = new QFormLayout(group);
    form->addRow("Title:", title_);
    form->addRow("Description:", description_);
    form->addRow("Author:", author_);
    form->addRow("Company:", company_);
    form->addRow("Copyright:", copyright_);
    form->addRow("Contact:", contact_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(Buttons(this, "hlp/Plavik.chm::/plavik7/pv_properties.html"));
}

namespace {
// At most capacity - 1 bytes of UTF-8, not cutting a character in two.
std::string Limited(const QString& text, size_t capacity) {
    // Taking capacity units first bounds the loop, since each needs at least one UTF-8 byte; whole
    // trailing units are then chopped until the bytes fit in capacity - 1. Example: capacity 4 and
    // "aéé" (5 bytes) chop to "aé" (3 bytes). Needs a capacity of at least 1.
    QString t = text.left(static_cast<qsizetype>(capacity));
    while (static_cast<size_t>(t.toUtf8().size()) > capacity - 1) t.chop(1);
    return t.toStdString();
}
}  // namespace

void PropertiesDialog::accept() {
    SceneInfo& info = model_.info;
    // Every field is read and trimmed before QDialog::accept closes the dialog.
    info.title = Limited(title_->text(), SceneInfo::kTitleSize);
    info.description = Limited(description_->toPlainText(), SceneInfo::kDescriptionSize);
    info.author = Limited(author_->text(), SceneInfo::kTextSize);
    info.company = Limited(company_->text(), SceneInfo::kTextSize);
    info.copyright = Limited(copyright_->text(), SceneInfo::kTextSize);
    info.contact = Limited(contact_->text(), SceneInfo::kTextSize);
    QDialog::accept();
}
