/*
 * Builds, once per process, a catalogue of every signal the scope can plot, and samples all of
 * them into one float row per tick. The catalogue keeps the public ScopeSignal descriptions and a
 * private Source per signal side by side, plus a name-to-channel map; a signal's position in the
 * list is its channel number in the history. Seven derived driving values come first, then each
 * named state, with each vector state split into three channels. SampleScopeSignals walks the
 * sources in that same order, and ScopeRecorder hands each row to a ScopeHistory sized to the
 * catalogue.
 */
#include "shell/scope_signals.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/state_index.h"
#include "model/state_names.h"
#include "model/state_slots.h"

namespace {

using namespace state_index;

constexpr double kDegreesPerRadian = 180.0 / M_PI;

// Values worked out from several states.
enum class Derived { None, SpeedKmh, SteerDeg, RollDeg, PitchDeg, YawDeg, AccForward, AccLeft };

// Where a channel's value comes from: a state's scalar, component `component` of a vector state,
// or, when `derived` is not None, a value computed in SampleScopeSignals.
struct Source {
    int index = 0;  // state number; 0 for a derived value
    int component = 0;
    Derived derived = Derived::None;
};

struct UnitSpan {
    const char* unit;
    double span;
};

// The smallest spans: about what a driver or an engineer would still call a
// change; below them a chart shows a flat line, not magnified noise.
constexpr UnitSpan kUnitSpans[] = {
    {"", 0.1},
    {"km/h", 1},
    {"m/s", 0.5},
    {"m/s\u00b2", 0.5},
    {"deg", 1},
    {"rad", 0.02},
    {"rad/s", 0.05},
    {"rad/s\u00b2", 0.5},
    {"rpm", 100},
    {"m", 0.01},
    {"N", 10},
    {"N\u00b7m", 10},
    {"kg", 1},
    {"s", 1},
    {"N/m", 1000},
    {"N\u00b7s/m", 100},
    {"kg\u00b7m\u00b2", 0.1},
};

struct StateUnit {
    const char* name;
    const char* unit;
};

// Units by base state name, searched in order by UnitOfState; a name found nowhere here gets no
// unit and so the default smallest span.
constexpr StateUnit kStateUnits[] = {
    {"throttle", ""},
    {"brake", ""},
    {"steer", "rad"},
    {"time", "s"},
    {"road_offset", "m"},
    {"road_heading", "rad"},
    {"drive_torque", "N\u00b7m"},
    {"lateral_acceleration", "m/s\u00b2"},
    {"forward_speed", "m/s"},
    {"mass", "kg"},
    {"gear", ""},
    {"engine_speed", "rpm"},
    {"position", "m"},
    {"velocity", "m/s"},
    {"acceleration", "m/s\u00b2"},
    {"angles", "rad"},
    {"angle_rates", "rad/s"},
    {"angular_velocity", "rad/s"},
    {"angular_acceleration", "rad/s\u00b2"},
    {"inertia", "kg\u00b7m\u00b2"},
    {"wheel_acceleration", "rad/s\u00b2"},
    {"wheel_spin", "rad/s"},
    {"wheel_angle", "rad"},
    {"steer_angle", "rad"},
    {"tire_deflection_rate", "m/s"},
    {"tire_deflection", "m"},
    {"tire_stiffness", "N/m"},
    {"tire_damping", "N\u00b7s/m"},
    {"unsprung_acceleration", "m/s\u00b2"},
    {"susp_rate", "m/s"},
    {"susp", "m"},
    {"susp_stiffness", "N/m"},
    {"susp_damping", "N\u00b7s/m"},
    {"unsprung_mass", "kg"},
    {"spin_inertia", "kg\u00b7m\u00b2"},
    {"friction", ""},
    {"brake_torque", "N\u00b7m"},
    {"wheel_drive_torque", "N\u00b7m"},
    {"anchor", "m"},
    {"anchor_cg", "m"},
    {"extra_susp_force", "N"},
    {"susp_force", "N"},
    {"tire_force", "N"},
    {"tire_force_heading", "N"},
};

const char* const kWheelNames[] = {"right front", "left front", "right rear", "left rear"};

// The unit of a state name, with any "_<wheel>" taken off.
std::string UnitOfState(const std::string& name) {
    for (const StateUnit& u : kStateUnits) {
        const std::string base = u.name;
        if (name == base) return u.unit;
        // A per-wheel name is the base plus an underscore and one character, so "susp_0" takes the
        // unit of "susp" while "susp_rate_0" takes that of "susp_rate"; the first entry that fits
        // wins.
        if (name.size() == base.size() + 2 && name.compare(0, base.size(), base) == 0 &&
            name[base.size()] == '_')
            return u.unit;
    }
    return "";
}

std::string GroupOfState(int index) {
    if (index >= kFreeValueFirst && index <= kFreeValueLast) return "Exchange values";
    // Vector states are numbered from kVectorBase, so that offset is removed before the hundreds
    // digit is read: local 100 to 199 is wheel 0, 200 to 299 wheel 1, below 100 the vehicle.
    const int local = index >= kVectorBase ? index - kVectorBase : index;
    if (local >= 100) {
        const int w = local / 100 - 1;
        return "Wheel " + std::to_string(w) + " (" + kWheelNames[w] + ")";
    }
    return "Vehicle";
}

struct Catalogue {
    std::vector<ScopeSignal> signals;
    std::vector<Source> sources;
    std::unordered_map<std::string, int> byName;

    void add(ScopeSignal signal, Source source) {
        // emplace leaves an existing key alone, so if two signals shared a name, the lookup would
        // find the first.
        byName.emplace(signal.name, static_cast<int>(signals.size()));
        signals.push_back(std::move(signal));
        sources.push_back(source);
    }
};

// The order of the calls fixes the channel numbers: the derived values are channels 0 to 6, then
// the states in the order StateNames gives them.
Catalogue Build() {
    Catalogue c;
    const std::string driving = "Driving";
    auto derived = [&](const char* name, const char* unit, Derived d) {
        c.add({name, unit, driving, MinimumSpanOf(unit), false}, {0, 0, d});
    };
    derived("speed_kmh", "km/h", Derived::SpeedKmh);
    derived("steer_deg", "deg", Derived::SteerDeg);
    derived("accel_forward", "m/s\u00b2", Derived::AccForward);
    derived("accel_left", "m/s\u00b2", Derived::AccLeft);
    derived("roll_deg", "deg", Derived::RollDeg);
    derived("pitch_deg", "deg", Derived::PitchDeg);
    derived("yaw_deg", "deg", Derived::YawDeg);
    for (const StateName& s : StateNames()) {
        const std::string unit = UnitOfState(s.name);
        const std::string group = GroupOfState(s.index);
        // A scalar state takes one channel; the gear alone is marked integer and given a span of 1
        // whatever its unit.
        if (s.index < kVectorBase) {
            const bool integer = s.index == kGear;
            c.add({s.name, unit, group, integer ? 1.0 : MinimumSpanOf(unit), integer},
                  {s.index, 0, Derived::None});
            continue;
        }
        // A vector state becomes three channels with axis suffixes (roll/pitch/yaw for angles and
        // their rates, xx/yy/zz for inertia, x/y/z otherwise); k is the component read at sampling
        // time.
        const bool angles = s.index == kAngles || s.index == kAngleRates;
        const bool inertia = s.index == kInertia;
        static const char* const kAxes[] = {".x", ".y", ".z"};
        static const char* const kAngleAxes[] = {".roll", ".pitch", ".yaw"};
        static const char* const kInertiaAxes[] = {".xx", ".yy", ".zz"};
        for (int k = 0; k < 3; ++k) {
            const char* suffix = angles ? kAngleAxes[k] : inertia ? kInertiaAxes[k] : kAxes[k];
            c.add({s.name + suffix, unit, group + " vectors", MinimumSpanOf(unit), false},
                  {s.index, k, Derived::None});
        }
    }
    return c;
}

const Catalogue& TheCatalogue() {
    static const Catalogue catalogue = Build();
    return catalogue;
}

float ScalarOf(const StateIndexTable& table, int index) {
    // The slot holds a pointer to the value, so both levels are checked; a state of another kind
    // or with no slot reads as NaN.
    const StateRef ref = table.Lookup(index);
    if (ref.kind != StateKind::Scalar || !ref.scalarSlot || !*ref.scalarSlot)
        return std::numeric_limits<float>::quiet_NaN();
    return **ref.scalarSlot;
}

float ComponentOf(const StateIndexTable& table, int index, int k) {
    const StateRef ref = table.Lookup(index);
    if (ref.kind != StateKind::Vector || !ref.vectorSlot || !*ref.vectorSlot)
        return std::numeric_limits<float>::quiet_NaN();
    const Vec& v = **ref.vectorSlot;
    // A vector with fewer rows than the asked component also gives NaN rather than reading past
    // its end.
    return v.rows() > static_cast<unsigned>(k) ? v(k, 0) : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

const std::vector<ScopeSignal>& ScopeSignals() {
    return TheCatalogue().signals;
}

int ScopeSignalNumber(const std::string& name) {
    const auto& byName = TheCatalogue().byName;
    const auto it = byName.find(name);
    return it == byName.end() ? -1 : it->second;
}

// A unit not listed gets 0.1, the same as a value with no unit.
double MinimumSpanOf(const std::string& unit) {
    for (const UnitSpan& u : kUnitSpans)
        if (unit == u.unit) return u.span;
    return 0.1;
}

void SampleScopeSignals(const StateIndexTable& table, float* out) {
    const Catalogue& c = TheCatalogue();
    // Read once per row and shared by the derived cases; a missing vector's NaN carries into every
    // value computed from it.
    const float vx = ComponentOf(table, kVelocity, 0), vy = ComponentOf(table, kVelocity, 1),
                vz = ComponentOf(table, kVelocity, 2);
    const float ax = ComponentOf(table, kAcceleration, 0),
                ay = ComponentOf(table, kAcceleration, 1);
    const double yaw = ComponentOf(table, kAngles, 2);
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const Source& s = c.sources[i];
        double v = 0;
        switch (s.derived) {
            case Derived::None:
                v = s.index < kVectorBase ? ScalarOf(table, s.index)
                                          : ComponentOf(table, s.index, s.component);
                break;
            case Derived::SpeedKmh:
                // The floats are widened before squaring; a velocity of (6, 8, 0) m/s gives 10
                // m/s, which is 36 km/h.
                v = std::sqrt(double{vx} * vx + double{vy} * vy + double{vz} * vz) * 3.6;
                break;
            case Derived::SteerDeg:
                v = ScalarOf(table, kSteeringAngle) * kDegreesPerRadian;
                break;
            case Derived::RollDeg:
            case Derived::PitchDeg:
            case Derived::YawDeg:
                // Roll, pitch and yaw pick components 0, 1 and 2 by their distance from RollDeg,
                // so those three enumerators must stay consecutive and in that order.
                v = ComponentOf(table, kAngles,
                                static_cast<int>(s.derived) - static_cast<int>(Derived::RollDeg)) *
                    kDegreesPerRadian;
                break;
            case Derived::AccForward:
                // The x and y acceleration turned by the yaw onto the heading: with yaw pi/2, ax 0
                // and ay 2, forward is 2 and left is 0.
                v = ax * std::cos(yaw) + ay * std::sin(yaw);
                break;
            case Derived::AccLeft:
                v = -ax * std::sin(yaw) + ay * std::cos(yaw);
                break;
        }
        // out must hold ScopeSignals().size() floats, written in channel order.
        out[i] = static_cast<float>(v);
    }
}

// history_ is declared before row_ and so built first; both are sized from the same catalogue, so
// every sampled row matches the history's channel count.
ScopeRecorder::ScopeRecorder(std::size_t budgetBytes)
    : history_(ScopeHistory::WithBudget(static_cast<int>(ScopeSignals().size()), budgetBytes)),
      row_(ScopeSignals().size()) {}

void ScopeRecorder::record(double t, const StateIndexTable& table) {
    // The buffer is allocated once in the constructor and refilled on each tick before being
    // appended at time t.
    SampleScopeSignals(table, row_.data());
    history_.add(t, row_.data());
}
