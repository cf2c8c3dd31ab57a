// A definition is read line by line: a keyword and its number, or free text
// (headers, the time stamp); "//" starts a comment. Every problem is collected,
// so one pass tells the user everything that is wrong.
#include "vehicle_validation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// VEHICLE is followed by a name word rather than a number; SlotOf gives it its own slot, which
// comes after every numeric and inertia slot.
constexpr std::string_view kVehicle = "VEHICLE";
// SlotOf reads DRIVING_FRICTION as ROLLING_RESISTANCE. It has no slot of its own, so
// NearestKeyword checks it separately.
constexpr std::string_view kDrivingFriction = "DRIVING_FRICTION";
constexpr std::size_t kMaxNameLength = kVehicleTextCapacity - 1;
// Shown cuts any token longer than this to 40 characters plus "...", so a long garbled value does
// not swamp the message.
constexpr std::size_t kMaxShownValue = 40;

// Newlines are not blanks here because the text is split into lines before Tokens runs. A CR left
// at the end of a line is therefore skipped as a blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes 0x80 and above are not rejected, so non-ASCII header text passes. Only C0 controls other
// than the whitespace ones, plus DEL, count.
bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7f;
}

// %g keeps six significant digits and drops trailing zeros: 1600 gives "1600", 0.25 gives "0.25",
// 1e-7 gives "1e-07".
std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string Shown(std::string_view token) {
    if (token.size() <= kMaxShownValue) return std::string(token);
    return std::string(token.substr(0, kMaxShownValue)) + "...";
}

// Runs of blanks separate tokens, and leading or trailing blanks make no empty tokens, so "
// M\t1600 \r" gives {"M", "1600"}. The views point into line, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Each char is cast to unsigned char before toupper, because a negative char value is undefined
// for toupper.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Accepts one optional sign and then nan, inf or infinity in any case, e.g. "-INF" or "NaN". This
// lets Value report these as not finite instead of not a number.
bool IsNonFiniteWord(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    return EqualsNoCase(t, "nan") || EqualsNoCase(t, "inf") || EqualsNoCase(t, "infinity");
}

// Text that is meant as a number, well formed or not ("1,600", "-.5x", "NaN").
bool LooksNumeric(std::string_view t) {
    if (IsNonFiniteWord(t)) return true;
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && IsDigit(t[i]);
}

// A decimal number in full: [+-]digits[.digits][e[+-]digits], or .digits.
bool ParseDecimal(std::string_view t, double& out) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && IsDigit(t[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != t.size()) return false;
    // Parsing starts after the sign because from_chars does not accept a leading '+'. A '-' is put
    // back at the end.
    const char* begin = t.data() + mantissa;
    const auto r = std::from_chars(begin, t.data() + t.size(), out);
    // The result becomes HUGE_VAL so the later range test rejects it. For negative text the sign
    // step below turns it into -HUGE_VAL.
    if (r.ec == std::errc::result_out_of_range) {
        out = HUGE_VAL;  // finite text, too large to hold: out of every range
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return false;
    }
    // For "-2.5", mantissa is 1, from_chars reads "2.5", and out becomes -2.5.
    if (mantissa == 1 && t[0] == '-') out = -out;
    return true;
}

// Keyword shape: upper-case letters, digits and underscores, from a letter.
bool LooksLikeKeyword(std::string_view t) {
    if (t.empty() || !(t[0] >= 'A' && t[0] <= 'Z')) return false;
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_'; });
}

// This is case-insensitive Levenshtein distance kept in one row of |b|+1 cells. diagonal holds the
// previous row's value at j-1. A swap costs two: "ALENGHT" to "ALENGTH" is 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                              std::toupper(static_cast<unsigned char>(b[j - 1]));
            // The three candidates are deletion, insertion, and substitution or match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Finish and CheckVehicleValues both use this, so the wheelbase message reads the same whether the
// values came from text or from code.
std::string WheelbaseText(double wheelbase) {
    return "the wheelbase ALENGTH - BLENGTH is " + Number(wheelbase) + " m; it must be from " +
           Number(kWheelbaseMin) + " to " + Number(kWheelbaseMax) +
           " m (ALENGTH ahead of the body origin, BLENGTH negative behind it)";
}

// How the values fit together. Each mode of the body and the wheels must be slow
// enough for the model's integration (real vehicles stay far below these), and
// the inertias must be those of a body of this mass and size.
constexpr double kMaxModeRate = 300;              // rad/s, natural frequency of a spring and mass
constexpr double kMaxDampingRate = 400;           // 1/s, damping coefficient over mass
constexpr double kMaxStiffnessOverDamping = 200;  // 1/s
// A given inertia must lie between 0.1 and 10 times the estimate from the box or disc formula for
// the same mass and size.
constexpr double kInertiaFactorMin = 0.1, kInertiaFactorMax = 10;

// keyword always points to a string literal, so it is compared through string_view rather than by
// pointer. value is reported in the message.
struct Inconsistency {
    const char* keyword;  // the value to change
    double value;
    std::string allowed;
};

// The order of the mode calls matters. A keyword blamed by an earlier mode makes every later mode
// naming it, as mass or as damper, be skipped. The centre-of-gravity and inertia checks below
// append without that filter.
void CheckModes(const VehicleParameters& p, const std::array<float, 4>& inertias,
                std::vector<Inconsistency>& out) {
    // Sums, squares and quotients are taken in double, not float.
    const auto d = [](float v) { return static_cast<double>(v); };
    // A spring and damper on a mass (or inertia). The mass is blamed when it is too
    // light; the damper when the springs outrun it.
    const auto mode = [&](const char* massKeyword, double mass, const char* damperKeyword,
                          double damper, const char* what, double stiffness, double damping) {
        // rate is sqrt(k/m) and decay is c/m. Stiffness 360000 N/m on 40 kg gives rate sqrt(9000),
        // about 94.9 rad/s, within the 300 limit.
        const double rate = std::sqrt(stiffness / mass), decay = damping / mass;
        // One problem per value: the first mode that fails says enough.
        for (const Inconsistency& known : out)
            if (known.keyword == std::string_view(massKeyword) ||
                known.keyword == std::string_view(damperKeyword))
                return;
        // The comparisons are negated, so a NaN rate (0/0 from zero stiffness and zero mass) is
        // reported too. The suggested minimum mass is stiffness/300², e.g. 900000 gives 10.
        if (!(rate <= kMaxModeRate)) {
            out.push_back({massKeyword, mass,
                           std::string("too light for its springs: ") + what + " vibrates at " +
                               Number(rate) + " rad/s; at most " + Number(kMaxModeRate) + " (" +
                               massKeyword + " at least " +
                               Number(stiffness / (kMaxModeRate * kMaxModeRate)) + ")"});
        } else if (!(decay <= kMaxDampingRate)) {
            // The suggested minimum mass is damping/400; damping 6000 gives 15.
            out.push_back({massKeyword, mass,
                           std::string("too light for its dampers: ") + what +
                               ": damping over mass is " + Number(decay) + " 1/s; at most " +
                               Number(kMaxDampingRate) + " (" + massKeyword + " at least " +
                               Number(damping / kMaxDampingRate) + ")"});
        } else if (!(stiffness <= kMaxStiffnessOverDamping * damping)) {
            // Here the damper is blamed. Stiffness 200000 with damping 500 gives 400 1/s, above
            // the 200 limit.
            out.push_back({damperKeyword, damper,
                           std::string("too little damping for the springs of ") + what +
                               ": stiffness over damping is " + Number(stiffness / damping) +
                               " 1/s; at most " + Number(kMaxStiffnessOverDamping) +
                               " (more damping or softer springs)"});
        }
    };
    // The anti-roll term adds 2·ANTIROLL/TF² to a front wheel's stiffness, and likewise with TR at
    // the rear.
    const double tf = d(p.TF), tr = d(p.TR);
    // Both wheel modes name MT, so when the front one fails the rear one is skipped.
    mode("MT", d(p.MT), "SUSP_DC_F", d(p.SUSP_DC_F),
         "a front wheel on its tire, spring and anti-roll bar",
         d(p.TIRE_SC) + d(p.SUSP_SC_F) + 2 * d(p.ANTIROLL) / (tf * tf),
         d(p.TIRE_DC) + d(p.SUSP_DC_F));
    mode("MT", d(p.MT), "SUSP_DC_R", d(p.SUSP_DC_R),
         "a rear wheel on its tire, spring and anti-roll bar",
         d(p.TIRE_SC) + d(p.SUSP_SC_R) + 2 * d(p.ANTIROLL) / (tr * tr),
         d(p.TIRE_DC) + d(p.SUSP_DC_R));
    // The body, roll and pitch modes all name SUSP_DC_F as their damper. Once SUSP_DC_F is blamed,
    // all three are skipped, including their mass and inertia tests.
    mode("M", d(p.M), "SUSP_DC_F", d(p.SUSP_DC_F), "the body",
         2 * (d(p.SUSP_SC_F) + d(p.SUSP_SC_R)), 2 * (d(p.SUSP_DC_F) + d(p.SUSP_DC_R)));
    // Each axle's two springs at ±track/2 give k·t²/2 of roll stiffness, and the anti-roll term
    // adds 2·ANTIROLL.
    mode("INERTIA_X", d(inertias[0]), "SUSP_DC_F", d(p.SUSP_DC_F), "the body's roll",
         d(p.SUSP_SC_F) * tf * tf / 2 + d(p.SUSP_SC_R) * tr * tr / 2 + 2 * d(p.ANTIROLL),
         d(p.SUSP_DC_F) * tf * tf / 2 + d(p.SUSP_DC_R) * tr * tr / 2);
    // a and b are the axle distances from CG_X along X. b is normally negative, but only its
    // square is used.
    const double a = d(p.ALENGTH) - d(p.CG_X), b = d(p.BLENGTH) - d(p.CG_X);
    mode("INERTIA_Y", d(inertias[1]), "SUSP_DC_F", d(p.SUSP_DC_F), "the body's pitch",
         2 * (d(p.SUSP_SC_F) * a * a + d(p.SUSP_SC_R) * b * b),
         2 * (d(p.SUSP_DC_F) * a * a + d(p.SUSP_DC_R) * b * b));

    // The centre of gravity between the axles and within the tracks, or the body
    // cannot stand on its wheels.
    if (!(d(p.CG_X) > d(p.BLENGTH) && d(p.CG_X) < d(p.ALENGTH)))
        out.push_back({"CG_X", d(p.CG_X),
                       "the centre of gravity must lie between the axles: give more than " +
                           Number(p.BLENGTH) + " (BLENGTH) and less than " + Number(p.ALENGTH) +
                           " (ALENGTH)"});
    // The narrower track sets the limit: TF 1.5 and TR 1.4 allow CG_Y from -0.7 to 0.7.
    const double halfTrack = std::min(tf, tr) / 2;
    if (!(std::fabs(d(p.CG_Y)) < halfTrack))
        out.push_back({"CG_Y", d(p.CG_Y),
                       "the centre of gravity must lie within the tracks: give -" +
                           Number(halfTrack) + " to " + Number(halfTrack) + " (half of TF, TR)"});

    // Index i pairs each estimate with kInertiaKeywords[i]. With a box value of 500, the allowed
    // range is 50 to 5000, so a given 20 (factor 0.04) fails.
    const double box[] = {BoxInertiaX(p), BoxInertiaY(p), BoxInertiaZ(p), DiscWheelInertia(p)};
    for (std::size_t i = 0; i < 4; ++i) {
        const double factor = d(inertias[i]) / box[i];
        if (!(factor >= kInertiaFactorMin && factor <= kInertiaFactorMax))
            out.push_back(
                {kInertiaKeywords[i].name, d(inertias[i]),
                 std::string("does not fit the ") +
                     (i < 3 ? "mass and size of the body" : "mass and radius of the wheel") +
                     ": give " + Number(kInertiaFactorMin * box[i]) + " to " +
                     Number(kInertiaFactorMax * box[i]) + " kg.m2, or leave it out"});
    }
}

// Slot of a keyword: numeric keywords by table position, then the inertias,
// then VEHICLE; -1 for any other word.
constexpr int kInertiaSlot0 = static_cast<int>(kDefinitionKeywords.size());
// The slot layout is definition keywords first, then the inertias, then VEHICLE. kSlotCount sizes
// firstLine_.
constexpr int kVehicleSlot = kInertiaSlot0 + static_cast<int>(kInertiaKeywords.size());
constexpr int kSlotCount = kVehicleSlot + 1;

// Matching is exact and case-sensitive, so "alength" gives -1. DRIVING_FRICTION and
// ROLLING_RESISTANCE share one slot, so giving both is reported as given again.
int SlotOf(std::string_view word) {
    if (word == kVehicle) return kVehicleSlot;
    if (word == kDrivingFriction) word = "ROLLING_RESISTANCE";
    for (std::size_t i = 0; i < kDefinitionKeywords.size(); ++i)
        if (word == kDefinitionKeywords[i].name) return static_cast<int>(i);
    for (std::size_t i = 0; i < kInertiaKeywords.size(); ++i)
        if (word == kInertiaKeywords[i].name) return kInertiaSlot0 + static_cast<int>(i);
    return -1;
}

// slot must be below kVehicleSlot, since VEHICLE has no range.
KeywordRange RangeOfSlot(int slot) {
    if (slot < kInertiaSlot0) {
        const DefinitionKeyword& k = kDefinitionKeywords[static_cast<std::size_t>(slot)];
        return {k.name, k.unit, k.description, k.min, k.max};
    }
    const InertiaKeyword& k = kInertiaKeywords[static_cast<std::size_t>(slot - kInertiaSlot0)];
    return {k.name, k.unit, k.description, k.min, k.max};
}

// Every inertia is optional because Finish falls back to the box and disc estimates. VEHICLE is
// required, and of the numeric keywords only the two named here may be left out.
bool IsOptionalSlot(int slot) {
    if (slot >= kInertiaSlot0) return slot != kVehicleSlot;
    const std::string_view name = kDefinitionKeywords[static_cast<std::size_t>(slot)].name;
    return name == "AERODYNAMIC_DRAG" || name == "GEO_SCALING";
}

// Line is called for each line in order, then Finish once. firstLine_ holds the first line number
// per slot, and 0 means not seen, which works because lines count from 1. file_ and out_ are
// references that must outlive the Checker.
class Checker {
  public:
    Checker(const std::string& file, DefinitionCheck& out) : file_(file), out_(out) {}

    void Line(int number, std::string_view line) {
        // A comment may follow a value, so "M 1600 // kg" is read as "M 1600".
        if (const auto comment = line.find("//"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        const std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty()) return;
        const std::string_view word = tokens[0];
        const std::string_view next = tokens.size() > 1 ? tokens[1] : std::string_view{};
        const int slot = SlotOf(word);
        // A header such as "Vehicle data for test" is skipped. "ALENGHT 1.2" and "mass 1600" are
        // reported, the first for its keyword shape and the second for the number after it.
        if (slot < 0) {
            // Free text unless it is shaped like a keyword or followed by a number.
            if (LooksLikeKeyword(word) || LooksNumeric(next)) Unknown(number, word, next);
            return;
        }
        // The repeat is reported without checking its value, and the first value stays.
        if (firstLine_[static_cast<std::size_t>(slot)] != 0) {
            Add(number, word, next,
                "given again; the first is on line " +
                    std::to_string(firstLine_[static_cast<std::size_t>(slot)]));
            return;
        }
        // The line is recorded before its value is checked. A keyword whose value is rejected
        // still counts as given, so Finish does not also call it missing.
        firstLine_[static_cast<std::size_t>(slot)] = number;
        if (slot == kVehicleSlot)
            Name(number, next);
        else
            Value(number, slot, word, next);
        // Only trailing tokens that are known keywords are flagged, so "M 1600 MT 40" reports MT
        // while other trailing words pass.
        for (std::size_t i = 2; i < tokens.size(); ++i)
            if (SlotOf(tokens[i]) >= 0)
                Add(number, tokens[i], i + 1 < tokens.size() ? tokens[i + 1] : std::string_view{},
                    "one keyword per line: this one, after " + std::string(word) +
                        ", would not be read");
    }

    void Finish() {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (firstLine_[static_cast<std::size_t>(slot)] != 0 || IsOptionalSlot(slot)) continue;
            if (slot == kVehicleSlot)
                Add(0, kVehicle, {}, "missing; give the vehicle's name (one word)");
            else
                Add(0, RangeOfSlot(slot).keyword, {},
                    "missing; give a number " + AllowedText(RangeOfSlot(slot)));
        }
        // The axles must be apart, the front one ahead.
        const auto& v = out_.definition.values;
        const std::size_t a = static_cast<std::size_t>(SlotOf("ALENGTH"));
        const std::size_t b = static_cast<std::size_t>(SlotOf("BLENGTH"));
        // The wheelbase is tested only when both values were accepted. ALENGTH 1.4 and BLENGTH
        // -1.3 give 2.7.
        if (v[a] && v[b]) {
            const double wheelbase = static_cast<double>(*v[a]) - static_cast<double>(*v[b]);
            if (!(wheelbase >= kWheelbaseMin && wheelbase <= kWheelbaseMax))
                Add(firstLine_[b], "BLENGTH", Number(*v[b]), WheelbaseText(wheelbase));
        }
        // The mode formulas only ever see values that passed their ranges and a complete set of
        // required keywords.
        if (!out_.problems.empty()) return;
        // Every value is there and in range: how they fit together.
        VehicleParameters p = BuiltInParameters();
        for (std::size_t i = 0; i < kDefinitionKeywords.size(); ++i)
            if (v[i]) p.*kDefinitionKeywords[i].field = *v[i];
        const auto& given = out_.definition.inertias;
        // A missing inertia is replaced by its own estimate, so its factor test sees a factor of
        // about 1.
        const std::array<float, 4> inertias = {
            given[0] ? *given[0] : BoxInertiaX(p), given[1] ? *given[1] : BoxInertiaY(p),
            given[2] ? *given[2] : BoxInertiaZ(p), given[3] ? *given[3] : DiscWheelInertia(p)};
        std::vector<Inconsistency> found;
        CheckModes(p, inertias, found);
        // An inertia that was left out has firstLine_ 0, so its message has no line number.
        for (const Inconsistency& f : found)
            Add(firstLine_[static_cast<std::size_t>(SlotOf(f.keyword))], f.keyword, Number(f.value),
                f.allowed);
    }

  private:
    void Add(int line, std::string_view keyword, std::string_view value, std::string allowed) {
        out_.problems.push_back(
            {file_, line, std::string(keyword), Shown(value), std::move(allowed)});
    }

    // The following token is echoed only when it looks numeric, so free text after a capitalised
    // word is not shown.
    void Unknown(int line, std::string_view word, std::string_view next) {
        const std::string nearest = NearestKeyword(word);
        Add(line, word, LooksNumeric(next) ? next : std::string_view{},
            "unknown keyword" + (nearest.empty()
                                     ? std::string("; the keywords are listed in the manual")
                                     : "; did you mean " + nearest + "?"));
    }

    // Only the first token after VEHICLE is the name. Later words go to the trailing-keyword check
    // in Line.
    void Name(int line, std::string_view name) {
        if (name.empty())
            Add(line, kVehicle, {}, "no name; give the vehicle's name (one word)");
        else if (name.size() > kMaxNameLength)
            Add(line, kVehicle, name,
                "the name is " + std::to_string(name.size()) + " characters long; at most " +
                    std::to_string(kMaxNameLength) + " are allowed");
        else
            out_.definition.vehicleName = std::string(name);
    }

    // The checks run in order: empty, non-finite word, syntax, range. Only the first failure is
    // reported.
    void Value(int line, int slot, std::string_view word, std::string_view text) {
        const KeywordRange range = RangeOfSlot(slot);
        const std::string give = "give a number " + AllowedText(range);
        double value = 0;
        if (text.empty()) return Add(line, word, {}, "no number; " + give);
        if (IsNonFiniteWord(text)) return Add(line, word, text, "not a finite number; " + give);
        if (!ParseDecimal(text, value)) {
            // "1,600" or "1'600" gets the extra hint about writing the number in full.
            const bool separators = text.find_first_of(",'") != std::string_view::npos;
            return Add(line, word, text,
                       std::string("not a number") +
                           (separators ? " (write it in full with a decimal point, without "
                                         "thousands separators: 1600, 0.5)"
                                       : "") +
                           "; " + give);
        }
        // The range test runs in double before narrowing to float, and the negation catches the
        // HUGE_VAL set for overflow.
        if (!(value >= range.min && value <= range.max))
            return Add(line, word, text, "out of range; " + give);
        if (slot < kInertiaSlot0)
            out_.definition.values[static_cast<std::size_t>(slot)] = static_cast<float>(value);
        else
            out_.definition.inertias[static_cast<std::size_t>(slot - kInertiaSlot0)] =
                static_cast<float>(value);
    }

    const std::string& file_;
    DefinitionCheck& out_;
    std::array<int, kSlotCount> firstLine_{};
};

}  // namespace

std::string DefinitionProblem::Text() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line);
    if (!out.empty()) out += ": ";
    if (!keyword.empty()) out += keyword + (value.empty() ? "" : " " + value) + ": ";
    return out + allowed;
}

// Each problem ends with its own newline, including the last.
std::string ProblemsText(const std::vector<DefinitionProblem>& problems) {
    std::string out;
    for (const DefinitionProblem& p : problems) out += p.Text() + "\n";
    return out;
}

// A unit is appended only when its text is non-empty, e.g. "from 500 to 5000 kg (description)".
std::string AllowedText(const KeywordRange& range) {
    std::string out = "from " + Number(range.min) + " to " + Number(range.max);
    if (*range.unit) out += std::string(" ") + range.unit;
    return out + " (" + range.description + ")";
}

// The list is in slot order, numeric keywords then inertias, and VEHICLE is left out.
std::vector<KeywordRange> DefinitionRanges() {
    std::vector<KeywordRange> out;
    for (int slot = 0; slot < kVehicleSlot; ++slot) out.push_back(RangeOfSlot(slot));
    return out;
}

// DRIVING_FRICTION returns the range of ROLLING_RESISTANCE. VEHICLE and unknown words give
// nullopt.
std::optional<KeywordRange> FindKeywordRange(std::string_view keyword) {
    const int slot = SlotOf(keyword);
    if (slot < 0 || slot == kVehicleSlot) return std::nullopt;
    return RangeOfSlot(slot);
}

// "ALENGHT" is 2 from ALENGTH and 3 from BLENGTH. Its 7 letters allow 2, so ALENGTH is suggested.
std::string NearestKeyword(std::string_view word) {
    // Closest first; of equally close ones, the one sharing the longest start.
    const auto sharedStart = [word](std::string_view name) {
        std::size_t n = 0;
        // Only word is upper-cased here, so a name with lower-case letters would share no start
        // beyond them.
        while (n < word.size() && n < name.size() &&
               std::toupper(static_cast<unsigned char>(word[n])) == name[n])
            ++n;
        return n;
    };
    std::string best;
    std::size_t bestDistance = 0, bestShared = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string_view name = slot == kVehicleSlot ? kVehicle : RangeOfSlot(slot).keyword;
        const std::size_t d = EditDistance(word, name);
        const std::size_t shared = sharedStart(name);
        // best.empty() lets the first slot seed the search. On a full tie the earlier slot stays.
        if (best.empty() || d < bestDistance || (d == bestDistance && shared > bestShared)) {
            best = name;
            bestDistance = d;
            bestShared = shared;
        }
    }
    // Short words need a close match to be worth naming.
    const std::size_t limit = word.size() <= 4 ? 1 : (word.size() <= 8 ? 2 : 3);
    // DRIVING_FRICTION has no slot in the loop. It wins only when strictly closer than the best
    // slot and within the limit.
    if (EditDistance(word, kDrivingFriction) < bestDistance &&
        EditDistance(word, kDrivingFriction) <= limit)
        return std::string(kDrivingFriction);
    // A 3-letter word such as "XYZ" is allowed distance 1, so most short words get no suggestion.
    return bestDistance <= limit ? best : std::string();
}

// A first pass rejects control bytes, reporting the line where the first one appears, so a binary
// file gives one problem instead of many. CR LF and CR CR LF each count as one line end, and a
// lone CR followed by text counts as one too.
DefinitionCheck CheckVehicleDefinition(std::string_view text, const std::string& file) {
    DefinitionCheck out;
    // Lines end at LF, or at a CR that no CR or LF follows (a written file ends
    // its lines with CR CR LF).
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsControl(c)) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x", c);
            out.problems.push_back({file, line, "", "",
                                    std::string("not a text file (byte ") + byte +
                                        "); a vehicle definition is plain text"});
            return out;
        }
        if (c == '\n' ||
            (c == '\r' && i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n'))
            ++line;
    }

    Checker checker(file, out);
    line = 1;
    std::size_t start = 0;
    // i == text.size() always closes a final line, even an empty one. CRs before an LF stay in the
    // line text and Tokens skips them as blanks.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end =
            i == text.size() || text[i] == '\n' ||
            (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n');
        if (!end) continue;
        checker.Line(line++, text.substr(start, i - start));
        start = i + 1;
    }
    checker.Finish();
    return out;
}

// A path that does not exist sets fileMissing and adds no problem. Other stat failures fall
// through to the open, which reports them.
DefinitionCheck CheckVehicleFile(const std::string& path) {
    DefinitionCheck out;
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (!found && (errno == ENOENT || errno == ENOTDIR)) {
        out.fileMissing = true;
        return out;
    }
    // It returns out by value so each caller can write return fileProblem(...).
    const auto fileProblem = [&](std::string what) {
        out.problems.push_back({path, 0, "", "", std::move(what)});
        return out;
    };
    if (found && S_ISDIR(st.st_mode)) return fileProblem("a folder, not a vehicle definition file");
    // A pipe would wait for a writer, a device may never end.
    if (found && !S_ISREG(st.st_mode))
        return fileProblem(
            "not a regular file (a device, pipe or socket); a vehicle definition "
            "is a text file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fileProblem(std::string("cannot be read: ") + std::strerror(errno));
    // Read in chunks up to one byte past the limit: a definition is a few
    // kilobytes, and a buffer of the limit's size would be touched page by page.
    std::string text;
    char chunk[16384];
    // The loop stops as soon as the text exceeds the limit, so oversized input is read no further
    // than one chunk past it.
    while (text.size() <= kMaxDefinitionBytes) {
        in.read(chunk, sizeof chunk);
        const auto n = static_cast<std::size_t>(in.gcount());
        // A short last chunk sets failbit, but gcount still gives the bytes read. They are
        // appended, and the next read returns 0.
        if (n == 0) break;
        text.append(chunk, n);
    }
    // bad() marks a read error, unlike the failbit and eofbit that a normal end of file sets.
    if (in.bad()) return fileProblem("cannot be read");
    if (text.size() > kMaxDefinitionBytes)
        return fileProblem("larger than " + std::to_string(kMaxDefinitionBytes / 1024) +
                           " KiB; a vehicle definition is a text file of a few kilobytes");
    return CheckVehicleDefinition(text, path);
}

// The checks match the file check but apply to parameters built in code, and the problems carry no
// file or line.
std::vector<DefinitionProblem> CheckVehicleValues(const VehicleParameters& p,
                                                  const std::array<float, 4>& inertias) {
    std::vector<DefinitionProblem> out;
    const auto check = [&out](int slot, float value) {
        const KeywordRange range = RangeOfSlot(slot);
        // The bounds as floats: a value read as -0.2 is stored a little below it.
        if (!(value >= static_cast<float>(range.min) && value <= static_cast<float>(range.max)))
            out.push_back({"", 0, range.keyword, Number(value),
                           (std::isfinite(value) ? "out of range; give a number "
                                                 : "not a finite number; give a number ") +
                               AllowedText(range)});
    };
    for (std::size_t i = 0; i < kDefinitionKeywords.size(); ++i)
        check(static_cast<int>(i), p.*kDefinitionKeywords[i].field);
    for (std::size_t i = 0; i < inertias.size(); ++i)
        check(kInertiaSlot0 + static_cast<int>(i), inertias[i]);
    const double wheelbase = static_cast<double>(p.ALENGTH) - static_cast<double>(p.BLENGTH);
    if (!(wheelbase >= kWheelbaseMin && wheelbase <= kWheelbaseMax))
        out.push_back({"", 0, "BLENGTH", Number(p.BLENGTH), WheelbaseText(wheelbase)});
    // As in Finish, the mode checks run only when every value and the wheelbase passed.
    if (!out.empty()) return out;
    std::vector<Inconsistency> found;
    CheckModes(p, inertias, found);
    for (const Inconsistency& f : found)
        out.push_back({"", 0, f.keyword, Number(f.value), f.allowed});
    return out;
}
