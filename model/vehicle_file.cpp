// Reading and writing the vehicle definition file (.def).
//
// The file is a stream of whitespace-separated tokens. A keyword is followed by
// its number; every other token (headers, the time stamp, // comments) is
// skipped together with a number that follows it. CR and LF are whitespace,
// so files with either line end read the same.
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "definition_keywords.h"
#include "text_file.h"
#include "vehicle_model.h"

namespace {

constexpr const char* kCaption = "ZAVO VRML Error";
constexpr const char* kMissingFileText =
    "Cannot locate the Vehicle definition file. Using Defaults.";
constexpr const char* kCannotWriteText = "Cannot locate the Vehicle definition file.";

constexpr std::size_t kMaxKeywordToken = 199;
constexpr std::size_t kMaxNameToken = 259;
// A definition file is a few kilobytes; anything beyond this is not one.
constexpr std::size_t kMaxDefinitionFileBytes = 64u << 20;

constexpr const auto& kNumericKeywords = kDefinitionKeywords;

// Flags, one per keyword: the numeric ones by table position, then these.
enum ExtraFlag : std::size_t {
    kFlagVehicle = kNumericKeywords.size(),
    kFlagInertiaX,
    kFlagInertiaY,
    kFlagInertiaZ,
    kFlagInertiaW,
    kFlagCount
};

bool IsOptional(std::size_t flag) {
    const std::string_view name = flag < kNumericKeywords.size() ? kNumericKeywords[flag].name : "";
    return flag >= kFlagInertiaX || name == "AERODYNAMIC_DRAG" || name == "GEO_SCALING";
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Token and number scanner over the file's bytes, with the rules of the C
// library's "%Ns" and "%f " conversions. A NUL byte is an ordinary character.
class DefinitionScanner {
  public:
    explicit DefinitionScanner(const std::string& text) : text_(text) {}

    // Next whitespace-delimited token of at most maxLength characters; a longer
    // run of characters is returned in pieces.
    bool NextToken(std::size_t maxLength, std::string& token) {
        SkipSpace();
        if (pos_ >= text_.size()) return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && pos_ - start < maxLength && !IsSpace(text_[pos_])) ++pos_;
        token.assign(text_, start, pos_ - start);
        return true;
    }

    // A number and the whitespace after it. When the text is not a number,
    // nothing but leading whitespace is consumed and value is unchanged.
    bool NextNumber(float& value) {
        SkipSpace();
        if (pos_ >= text_.size()) return false;
        // strtof stops at the first NUL byte, which ends a number anyway.
        const char* begin = text_.c_str() + pos_;
        char* end = nullptr;
        const float parsed = strtof_l(begin, &end, CLocale());
        if (end == begin) return false;
        value = parsed;
        pos_ += static_cast<std::size_t>(end - begin);
        SkipSpace();
        return true;
    }

  private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    static locale_t CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

// C library "%f": six decimals, independent of the process locale.
std::string FormatFixed6(float value) {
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

float BoxInertiaX(const VehicleParameters& p) {
    const float squares = p.VWIDTH * p.VWIDTH + p.VHEIGHT * p.VHEIGHT;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

float BoxInertiaY(const VehicleParameters& p) {
    const float squares = p.VLENGTH * p.VLENGTH + p.VHEIGHT * p.VHEIGHT;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

float BoxInertiaZ(const VehicleParameters& p) {
    const float squares = p.VLENGTH * p.VLENGTH + p.VWIDTH * p.VWIDTH;
    return static_cast<float>(static_cast<double>(p.M) / 12.0 * squares);
}

float DiscWheelInertia(const VehicleParameters& p) {
    const float square = p.RMAX * p.RMAX;
    return static_cast<float>(0.5 * static_cast<double>(p.MT) * square);
}

void VehicleModel::UseBuiltInParameters() {
    const float geoScaling = params_.GEO_SCALING;
    const std::string definitionPath = params_.definitionPath;
    params_ = BuiltInParameters();
    params_.GEO_SCALING = geoScaling;
    params_.definitionPath = definitionPath;
    state_.inertia(0, 0) = 342.6667f;
    state_.inertia(1, 0) = BoxInertiaY(params_);
    state_.inertia(2, 0) = BoxInertiaZ(params_);
    for (WheelState& wheel : state_.wheels) wheel.spinInertia = DiscWheelInertia(params_);
}

int VehicleModel::ReadVehicleFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text, kMaxDefinitionFileBytes)) {
        notifier_->ShowMessage(kMissingFileText, kCaption, MessageIcon::Exclamation);
        UseBuiltInParameters();
        return 0;
    }
    return ReadVehicleDefinition(text);
}

int VehicleModel::ReadVehicleDefinition(const std::string& text) {
    std::array<bool, kFlagCount> missing;
    missing.fill(true);

    DefinitionScanner scanner(text);
    std::string token;
    // The value a keyword takes when no number at all has been read before it.
    float current = 0.0f;
    while (scanner.NextToken(kMaxKeywordToken, token)) {
        if (token == "VEHICLE") {
            std::string name;
            if (scanner.NextToken(kMaxNameToken, name)) params_.vehicleName = name;
            missing[kFlagVehicle] = false;
            continue;
        }
        scanner.NextNumber(current);

        for (std::size_t i = 0; i < kNumericKeywords.size(); ++i) {
            const std::string_view name = kNumericKeywords[i].name;
            if (token == name || (name == "ROLLING_RESISTANCE" && token == "DRIVING_FRICTION")) {
                params_.*kNumericKeywords[i].field = current;
                missing[i] = false;
            }
        }
        if (token == "INERTIA_X") {
            state_.inertia(0, 0) = current;
            missing[kFlagInertiaX] = false;
        } else if (token == "INERTIA_Y") {
            state_.inertia(1, 0) = current;
            missing[kFlagInertiaY] = false;
        } else if (token == "INERTIA_Z") {
            state_.inertia(2, 0) = current;
            missing[kFlagInertiaZ] = false;
        } else if (token == "INERTIA_W") {
            for (WheelState& wheel : state_.wheels) wheel.spinInertia = current;
            missing[kFlagInertiaW] = false;
        }
    }

    for (std::size_t flag = 0; flag < kFlagCount; ++flag)
        if (missing[flag] && !IsOptional(flag)) return 0;

    if (missing[kFlagInertiaX]) state_.inertia(0, 0) = BoxInertiaX(params_);
    if (missing[kFlagInertiaY]) state_.inertia(1, 0) = BoxInertiaY(params_);
    if (missing[kFlagInertiaZ]) state_.inertia(2, 0) = BoxInertiaZ(params_);
    if (missing[kFlagInertiaW])
        for (WheelState& wheel : state_.wheels) wheel.spinInertia = DiscWheelInertia(params_);
    return 1;
}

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

    if (!WriteTextModeFile(path, out)) {
        notifier_->ShowMessage(kCannotWriteText, kCaption, MessageIcon::Exclamation);
        return 0;
    }
    return 1;
}
