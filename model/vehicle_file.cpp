// Reading and writing the vehicle definition file (.def). A file is checked
// in full (vehicle_validation.h) before any value of it is used.
#include <time.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "definition_keywords.h"
#include "text_file.h"
#include "vehicle_model.h"
#include "vehicle_validation.h"

namespace {

constexpr const char* kCaption = "ZAVO VRML Error";
constexpr const char* kMissingFileText =
    "Cannot locate the Vehicle definition file. Using Defaults.";
constexpr const char* kCannotWriteText = "Cannot locate the Vehicle definition file.";

// C library "%f": six decimals, independent of the process locale.
std::string FormatFixed6(float value) {
    // 64 bytes hold the longest fixed-point float: about 39 integer digits plus sign, point and
    // six decimals. For example, 1.225f prints as 1.225000.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

// The ctime() text of the current local time, newline included.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[64] = {};
    // localtime_r and asctime_r write into local and buffer; asctime_r needs at least 26 bytes. If
    // either fails, a fixed text of the same shape is returned, so the Stored line keeps its form.
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, buffer) == nullptr)
        return "Thu Jan  1 00:00:00 1970\n";
    return buffer;
}

}  // namespace

VehicleParameters BuiltInParameters() {
    VehicleParameters p;
    p.vehicleName = "Toyota";
    return p;
}

// Inertia of a uniform box about each axis through its centre: M/12 times the sum of the squares
// of the two sides across that axis.
float BoxInertiaX(const VehicleParameters& p) {
    const float squares = p.VWIDTH * p.VWIDTH + p.VHEIGHT * p.VHEIGHT;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

// With the defaults: 800/12 · (4.1² + 1.5²) = 66.67 · 19.06 ≈ 1270.7.
float BoxInertiaY(const VehicleParameters& p) {
    const float squares = p.VLENGTH * p.VLENGTH + p.VHEIGHT * p.VHEIGHT;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

float BoxInertiaZ(const VehicleParameters& p) {
    const float squares = p.VLENGTH * p.VLENGTH + p.VWIDTH * p.VWIDTH;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

// 0.5 · MT · RMAX²; with the defaults, 0.5 · 40 · 0.16 = 3.2.
float DiscWheelInertia(const VehicleParameters& p) {
    const float square = p.RMAX * p.RMAX;
    return static_cast<float>(0.5 * static_cast<double>(p.MT) * square);
}

void VehicleModel::UseBuiltInParameters() {
    // The two values are saved because assigning BuiltInParameters() replaces the whole struct.
    const float geoScaling = params_.GEO_SCALING;
    const std::string definitionPath = params_.definitionPath;
    params_ = BuiltInParameters();
    params_.GEO_SCALING = geoScaling;
    params_.definitionPath = definitionPath;
    state_.inertia(0, 0) = 342.6667f;
    // Y and Z are derived from the built-in sizes, and every wheel gets the same disc inertia.
    state_.inertia(1, 0) = BoxInertiaY(params_);
    state_.inertia(2, 0) = BoxInertiaZ(params_);
    for (WheelState& wheel : state_.wheels) wheel.spinInertia = DiscWheelInertia(params_);
}

int VehicleModel::ReadVehicleFile(const std::string& path) {
    // The whole file is checked before any value is used. A missing file is handled apart from a
    // refused one: the problems are cleared instead of copied from the check, the user is told,
    // and the built-in values replace the current ones. The result is still 0.
    const DefinitionCheck check = CheckVehicleFile(path);
    if (check.fileMissing) {
        definitionProblems_.clear();
        notifier_->ShowMessage(kMissingFileText, kCaption, MessageIcon::Exclamation);
        UseBuiltInParameters();
        return 0;
    }
    return UseDefinition(check);
}

int VehicleModel::ReadVehicleDefinition(const std::string& text) {
    return UseDefinition(CheckVehicleDefinition(text));
}

int VehicleModel::UseDefinition(const DefinitionCheck& check) {
    // Problems are stored before the ok test. A refused definition therefore reports them and
    // returns 0 with every parameter and inertia untouched, while a good one stores an empty list.
    definitionProblems_ = check.problems;
    if (!check.ok()) return 0;
    const VehicleDefinition& d = check.definition;
    params_.vehicleName = d.vehicleName;
    // Each keyword entry holds a member pointer into VehicleParameters. Only keywords present in
    // the definition overwrite a field; the others keep what params_ already held.
    for (std::size_t i = 0; i < kDefinitionKeywords.size(); ++i)
        if (d.values[i]) params_.*kDefinitionKeywords[i].field = *d.values[i];
    // Inertias come after the keywords, so a missing INERTIA_X, _Y or _Z is derived from the newly
    // read mass and sizes. Rows 0, 1 and 2 are X, Y and Z.
    for (int row = 0; row < 3; ++row) {
        const auto& given = d.inertias[static_cast<std::size_t>(row)];
        state_.inertia(row, 0) = given      ? *given
                                 : row == 0 ? BoxInertiaX(params_)
                                 : row == 1 ? BoxInertiaY(params_)
                                            : BoxInertiaZ(params_);
    }
    // INERTIA_W, when given, goes to every wheel; otherwise the disc formula uses the new MT and
    // RMAX.
    const float wheel = d.inertias[3] ? *d.inertias[3] : DiscWheelInertia(params_);
    for (WheelState& w : state_.wheels) w.spinInertia = wheel;
    return 1;
}

// Builds the whole text in memory with CR LF line ends, then writes it in one call. Each value
// line is a space, the keyword, the value with six decimals and a trailing comment. INERTIA_X/Y/Z
// come from the state and INERTIA_W from wheel 0.
int VehicleModel::WriteVehicleFile(const std::string& path) {
    const std::string stamp = LocalTimeText();
    const VehicleParameters& p = params_;
    const VehicleState& s = state_;
    const auto line = [](const char* keyword, float value, const char* rest) {
        return std::string(" ") + keyword + " " + FormatFixed6(value) + rest;
    };

    std::string out;
    out += "Ombrelle Driving Simulator\r\n";
    out += "for PC Windows\r\n\r\n";
    out += "Parameter Definitions File\r\n\r\n";
    // stamp already ends in the newline of the asctime text.
    out += "Stored: " + stamp + " \r\n";
    out += " VEHICLE " + p.vehicleName +
           "  // Vehicle model in VRML scenery. See scenery world model file.\r\n\r\n";
    out += line("VLENGTH", p.VLENGTH, "  // Vehicle length\r\n");
    out += line("VWIDTH", p.VWIDTH, "  // Vehicle Width\r\n");
    out += line("VHEIGHT", p.VHEIGHT, "  // Vehicle height\r\n");
    out += line("ALENGTH", p.ALENGTH, "  // Length of CG to center of front axel\r\n");
    out += line("BLENGTH", p.BLENGTH, "  // Length of CG to center of rear axel\r\n");
    out += line("ANCHOR_HEIGHT", p.ANCHOR_HEIGHT,
                "  // elevation of the suspension-chassis anchoring\r\n");
    out += line("TF", p.TF, "  // Track width of front wheels\r\n");
    out += line("TR", p.TR, "  // Track width of rear wheels\r\n");
    out += line("CG_X", p.CG_X, "  // \r\n");
    out += line("CG_Y", p.CG_Y, "  // \r\n");
    out += line("CG_Z", p.CG_Z, "  // \r\n");
    out += line("M", p.M, "  // Vehicle mass\r\n");
    out += line("MT", p.MT, "  // Mass of quarter unsprung mass (wheel and half axel)\r\n");
    out += line("RMAX", p.RMAX, "  // Maximum radius of tires\r\n");
    out += line("MAX_TIRE_DEFL", p.MAX_TIRE_DEFL, "  // Maximum suspension defelction\r\n");
    out += line("GRAVITY", p.GRAVITY, "  // In positive Z-direction!\r\n");
    out += line("TIRE_SC", p.TIRE_SC, "  // Tire deflection spring constant\r\n");
    out += line("TIRE_DC", p.TIRE_DC, "  // Tire deflection damping coefficient\r\n");
    out += line("SUSP_SC_F", p.SUSP_SC_F, "  // Suspension spring constant\r\n");
    out += line("SUSP_DC_F", p.SUSP_DC_F, "  // Suspension damping coefficient\r\n");
    out += line("SPRING_LENGTH", p.SPRING_LENGTH, "  Length of springs in equilibrium// \r\n");
    out += line("TOE_IN", p.TOE_IN, "  // \r\n");
    out += line("CS", p.CS, "  // Longitudinal Tire stiffness\r\n");
    out += line("CA", p.CA, "  // Tire Cornering Stiffness\r\n");
    out += line("MU0", p.MU0, "  // Nominal Friction Coefficient\r\n");
    out += line("AS", p.AS, "  // Friction Reduction factor\r\n");
    out += line("ANTIROLL", p.ANTIROLL, "  // Anti-roll Stiffness\r\n");
    out += line("MAX_SUSPENSION_DEFL", p.MAX_SUSPENSION_DEFL,
                "  // Maximum allowable spring stretch\r\n");
    out += line("ROLLING_RESISTANCE", p.ROLLING_RESISTANCE,
                "  // Rolling resistance  (F_R = K_R * V)\r\n");
    out += line("AERODYNAMIC_DRAG", p.AERODYNAMIC_DRAG,
                "  // Aerodynamic drag resistance (F_A = K_A * V^2)\r\n");
    out += line("MAX_SPEED", p.MAX_SPEED, "  // \r\n");
    out += line("SUSP_SC_R", p.SUSP_SC_R, "  // Suspension spring constant\r\n");
    out += line("SUSP_DC_R", p.SUSP_DC_R, "  // Suspension damping coefficient\r\n");
    out += line("GEO_SCALING", p.GEO_SCALING, "  // Max 200 mph;\r\n");
    out += line("INERTIA_X", s.inertia(0, 0), "  // \r\n");
    out += line("INERTIA_Y", s.inertia(1, 0), "  // \r\n");
    out += line("INERTIA_Z", s.inertia(2, 0), "  // \r\n");
    out += line("INERTIA_W", s.wheels[0].spinInertia, "  // \r\n");

    // On failure the user gets the cannot-write message and the result is 0.
    if (!WriteTextModeFile(path, out)) {
        notifier_->ShowMessage(kCannotWriteText, kCaption, MessageIcon::Exclamation);
        return 0;
    }
    return 1;
}
