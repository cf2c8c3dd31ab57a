#include "state_snapshot.h"

#include <cstring>

#include "state_fields.h"

namespace {

// Calls f(float&) for every number of the state, f(Vec&) for every vector and
// matrix, and f(int&) for the integers; the order is the layout of a snapshot:
// the quantities with a state index, then those without.
template <class F>
void VisitState(VehicleState& s, F&& f) {
    state_index::ForEachIndexedQuantity(
        s, [&](int, float& x) { f(x); }, [&](int, Vec& v) { f(v); });
    f(s.centreOfGravity);
    f(s.moment);
    f(s.roadThird);
    f(s.speed);
    for (float& x : s.sceneSuspension) f(x);
    f(s.gearNumber);
    for (double& x : s.precisePosition) f(x);
    for (WheelState& h : s.wheels) {
        f(h.anchorWorld);
        f(h.lowSpeedLongitudinal);
        f(h.lowSpeedLateral);
        f(h.groundHeight);
        f(h.rimPenetration);
        f(h.brakeHeld);
    }
}

struct Writer {
    std::vector<float>& out;
    void operator()(const float& x) { out.push_back(x); }
    void operator()(const int& x) {
        float bits;
        static_assert(sizeof bits == sizeof x);
        std::memcpy(&bits, &x, sizeof x);
        out.push_back(bits);
    }
    void operator()(const bool& x) { out.push_back(x ? 1.0f : 0.0f); }
    void operator()(const double& x) {
        // Its bits, in two floats' room.
        float bits[2];
        static_assert(sizeof bits == sizeof x);
        std::memcpy(bits, &x, sizeof x);
        out.push_back(bits[0]);
        out.push_back(bits[1]);
    }
    void operator()(const Vec& v) {
        // The shape first, so a snapshot of another shape is refused.
        out.push_back(static_cast<float>(v.rows()));
        out.push_back(static_cast<float>(v.cols()));
        for (unsigned i = 0; i < v.rows(); ++i)
            for (unsigned j = 0; j < v.cols(); ++j) out.push_back(v(i, j));
    }
};

struct Reader {
    const std::vector<float>& in;
    std::size_t pos = 0;
    bool ok = true;
    bool apply;  // false: only check the layout

    bool Take(float& x) {
        if (pos >= in.size()) return ok = false;
        x = in[pos++];
        return true;
    }
    void operator()(float& x) {
        float v;
        if (Take(v) && apply) x = v;
    }
    void operator()(int& x) {
        float v;
        if (Take(v) && apply) std::memcpy(&x, &v, sizeof x);
    }
    void operator()(bool& x) {
        float v;
        if (Take(v) && apply) x = v != 0;
    }
    void operator()(double& x) {
        float bits[2];
        if (Take(bits[0]) && Take(bits[1]) && apply) std::memcpy(&x, bits, sizeof x);
    }
    void operator()(Vec& m) {
        float rows = 0, cols = 0;
        if (!Take(rows) || !Take(cols)) return;
        if (rows != static_cast<float>(m.rows()) || cols != static_cast<float>(m.cols())) {
            ok = false;
            return;
        }
        for (unsigned i = 0; i < m.rows(); ++i)
            for (unsigned j = 0; j < m.cols(); ++j) {
                float v;
                if (Take(v) && apply) m(i, j) = v;
            }
    }
};

}  // namespace

std::vector<float> SaveStateValues(const VehicleState& state) {
    std::vector<float> values;
    values.reserve(1024);
    // Only read: the visitor needs a mutable state for the shared field list.
    VisitState(const_cast<VehicleState&>(state), Writer{values});
    return values;
}

bool RestoreStateValues(VehicleState& state, const std::vector<float>& values) {
    Reader check{values, 0, true, false};
    VisitState(state, [&](auto& x) { check(x); });
    if (!check.ok || check.pos != values.size()) return false;
    Reader write{values, 0, true, true};
    VisitState(state, [&](auto& x) { write(x); });
    return true;
}
