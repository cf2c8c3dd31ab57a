// The scope's history, axes, read-outs, layout and CSV export.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>

#include "model/state_index.h"
#include "model/state_names.h"
#include "model/vehicle_model.h"
#include "shell/scope_axis.h"
#include "shell/scope_export.h"
#include "shell/scope_history.h"
#include "shell/scope_layout.h"
#include "shell/scope_signals.h"

namespace {

const float kNaN = std::nanf("");

// Rows i = 0 .. n-1 at t = i * dt with channel 0 = i and channel 1 = -i.
void Fill(ScopeHistory& h, int n, double dt = 0.04, int first = 0) {
    for (int i = first; i < first + n; ++i) {
        const float row[2] = {static_cast<float>(i), static_cast<float>(-i)};
        h.add(i * dt, row);
    }
}

}  // namespace

TEST(ScopeHistory, KeepsTheRunFromItsStartWithinItsRows) {
    // Two channels, 50 full-rate rows and 16 thinned overview rows.
    ScopeHistory h(2, 50, 16);
    Fill(h, 10000);
    EXPECT_EQ(h.rowsAdded(), 10000u);
    EXPECT_DOUBLE_EQ(h.firstTime(), 0.0) << "the start of the run stays";
    EXPECT_DOUBLE_EQ(h.lastTime(), 9999 * 0.04);
    // A full-rate row holds a time and one float per channel; an overview row holds a time and
    // three floats per channel (value, low and high). With 8-byte doubles and 4-byte floats this
    // is 50 * 16 + 16 * 32 = 1312 bytes.
    EXPECT_EQ(h.capacityBytes(), 50u * (sizeof(double) + 2 * sizeof(float)) +
                                     16u * (sizeof(double) + 6 * sizeof(float)));

    const ScopeHistory::Rows all = h.collect(-1, 1e9, {0, 1});
    ASSERT_LE(all.t.size(), 50u + 16u);
    // Just after the stride doubles, the overview may be only half full, hence the lower bound of
    // 50 + 8 rows.
    ASSERT_GE(all.t.size(), 50u + 8u);
    for (std::size_t i = 0; i < all.t.size(); ++i) {
        // Every row is a row that was added, its channels together.
        EXPECT_FLOAT_EQ(all.values[0][i], static_cast<float>(std::lround(all.t[i] / 0.04)));
        EXPECT_EQ(all.values[1][i], -all.values[0][i]);
        if (i > 0) {
            EXPECT_GT(all.t[i], all.t[i - 1]);
        }
    }
    // The last 50 rows at full rate; before them every stride-th row from 0.
    for (std::size_t i = all.t.size() - 50; i < all.t.size(); ++i)
        EXPECT_EQ(all.values[0][i], 9950 + static_cast<float>(i - (all.t.size() - 50)));
    // The overview keeps every stride-th row counted from row 0. Fitting 10000 rows into 16 slots
    // needs at least 625, so the power-of-two stride is 1024 or more.
    const std::size_t stride = h.overviewStride();
    EXPECT_GE(stride, 10000u / 16);
    EXPECT_EQ(stride & (stride - 1), 0u) << "the stride doubles";
    for (std::size_t i = 0; i + 50 < all.t.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all.values[0][i]), i * stride);
        // A thinned row's range covers every tick it stands for.
        EXPECT_EQ(all.lows[0][i], all.values[0][i]);
        // Overview row i covers rows i * stride to (i + 1) * stride - 1, capped at the last row
        // 9999; with stride 1024, row 0 covers 0 to 1023.
        EXPECT_EQ(all.highs[0][i], std::min<float>((i + 1) * stride - 1, 9999));
        // Channel 1 is the negation, so its low is minus channel 0's high.
        EXPECT_EQ(all.lows[1][i], -all.highs[0][i]);
    }
    // At full rate a row is its own range.
    EXPECT_EQ(all.lows[0].back(), all.values[0].back());
    EXPECT_EQ(all.highs[0].back(), all.values[0].back());
}

TEST(ScopeHistory, PeaksBetweenThinnedRowsStayVisible) {
    // With 10 full-rate rows out of 2000, the spike at 777 and the gap at 901 both land in thinned
    // rows.
    ScopeHistory h(1, 10, 8);
    for (int i = 0; i < 2000; ++i) {
        // One spike and one gap in a flat run.
        const float v = i == 777 ? 50.0f : i == 901 ? NAN : 1.0f;
        h.add(i * 0.1, &v);
    }
    const auto rows = h.collect(0, 1000, {0});
    float highest = 0;
    for (std::size_t i = 0; i < rows.t.size(); ++i) {
        highest = std::max(highest, rows.highs[0][i]);
        EXPECT_FALSE(std::isnan(rows.lows[0][i])) << "a gap among values is no range";
        EXPECT_EQ(rows.lows[0][i], 1.0f);
    }
    // The spike survives thinning through its row's high, even when that row's value is 1.
    EXPECT_EQ(highest, 50.0f);
}

TEST(ScopeHistory, CollectsARangeWithOneRowEachSide) {
    ScopeHistory h(2, 100, 10);
    Fill(h, 1000, 0.5);  // ring: rows 900..999, t 450..499.5
    struct Case {
        double t0, t1;
        float first, last;
    };
    // Each range also returns one row before t0 and one after t1. For 460 to 470, rows 920 to 940
    // widen to 919 and 941. Across the seam, row 896 at t = 448 lies inside the range, so the row
    // before it is the thinned 768, and the ring runs on to 902, plus 903 after.
    for (const Case& c : {Case{460, 470, 919, 941},  // inside the ring
                          Case{0, 10, 0, 128},       // thinned rows: stride 128
                          Case{448, 451, 768, 903},  // across the seam
                          Case{600, 700, 999, 999},  // after the end: the last row
                          Case{-10, -5, 0, 0}}) {    // before the start: the first
        const auto rows = h.collect(c.t0, c.t1, {0});
        ASSERT_FALSE(rows.t.empty()) << c.t0;
        EXPECT_EQ(rows.values[0].front(), c.first) << c.t0;
        EXPECT_EQ(rows.values[0].back(), c.last) << c.t0;
    }
    // An unknown channel reads as gaps.
    const auto rows = h.collect(460, 461, {5});
    EXPECT_TRUE(std::isnan(rows.values[0].front()));
}

TEST(ScopeHistory, ANewRunStartsAfreshAndBadTimesAreDropped) {
    ScopeHistory h(2, 10, 10);
    Fill(h, 30);
    const float row[2] = {7, 7};
    // A NaN time is dropped without counting.
    h.add(NAN, row);
    EXPECT_EQ(h.rowsAdded(), 30u);
    // A time earlier than the last one starts a new run: the history is cleared and this row
    // becomes its first.
    h.add(0.5, row);  // before the last time
    EXPECT_EQ(h.rowsAdded(), 1u);
    EXPECT_DOUBLE_EQ(h.firstTime(), 0.5);
    EXPECT_EQ(h.collect(0, 1, {0}).values[0], std::vector<float>{7});
}

TEST(ScopeHistory, BudgetBoundsTheMemory) {
    const int channels = static_cast<int>(ScopeSignals().size());
    // WithBudget sizes both parts from a byte budget over every scope signal, staying within the
    // budget but using more than 90 % of it.
    const ScopeHistory h = ScopeHistory::WithBudget(channels, ScopeRecorder::kDefaultBudget);
    EXPECT_LE(h.capacityBytes(), ScopeRecorder::kDefaultBudget);
    EXPECT_GT(h.capacityBytes(), ScopeRecorder::kDefaultBudget * 9 / 10);
    // At the default 40 ms tick the full-rate rows hold at least ten minutes.
    EXPECT_GE(h.recentCapacity() * 0.04, 600.0);
}

TEST(ScopeReadout, InterpolatesBetweenRows) {
    // Linear interpolation between neighbours, so 0.25 gives 2.5. Any interval touching the NaN at
    // t = 2, and any time outside 0 to 4, gives NaN.
    const std::vector<double> t = {0, 1, 2, 4};
    const std::vector<float> v = {0, 10, kNaN, 40};
    struct Case {
        double at;
        double expected;  // NaN: no value
    };
    for (const Case& c :
         {Case{0, 0}, Case{0.25, 2.5}, Case{1, 10}, Case{4, 40}, Case{1.5, NAN},  // a gap
          Case{3, NAN}, Case{-0.1, NAN}, Case{4.1, NAN}}) {
        const double got = ValueAt(t, v, c.at);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.at << " gave " << got;
        } else {
            EXPECT_DOUBLE_EQ(got, c.expected) << c.at;
        }
    }
    // Empty input gives NaN.
    EXPECT_TRUE(std::isnan(ValueAt({}, {}, 0)));
}

TEST(ScopeAxis, NoiseIsNeverMagnified) {
    struct Case {
        double lo, hi, minSpan;
    };
    for (const Case& c : {Case{2.47e-06, 5.63e-05, 1},    // km/h of a car at rest
                          Case{-3e-7, 4e-7, 0.02},        // rad
                          Case{1499.999, 1500.001, 100},  // rpm
                          Case{1e9, 1e9, 0.1}}) {         // far from zero
        // In each case the data are narrower than minSpan, so the range must widen to at least
        // minSpan, contain the data and stay centred on them.
        const AxisRange r = FitValueRange(c.lo, c.hi, c.minSpan);
        EXPECT_GE(r.span(), c.minSpan * 0.999) << c.lo;
        EXPECT_LE(r.lo, c.lo);
        EXPECT_GE(r.hi, c.hi);
        EXPECT_NEAR((r.lo + r.hi) / 2, (c.lo + c.hi) / 2, r.span() * 1e-6) << "centred";
    }
    // Data wider than the floor get a 5 % margin and nothing more.
    const AxisRange wide = FitValueRange(0, 100, 1);
    EXPECT_DOUBLE_EQ(wide.lo, -5);
    EXPECT_DOUBLE_EQ(wide.hi, 105);
    // No data: a range around zero.
    const AxisRange none = FitValueRange(INFINITY, -INFINITY, 2);
    EXPECT_DOUBLE_EQ(none.lo, -1);
    EXPECT_DOUBLE_EQ(none.hi, 1);
}

TEST(ScopeAxis, TicksAreRoundAndFitTheirCount) {
    struct Case {
        double lo, hi;
        int maxTicks;
        bool integer;
    };
    for (const Case& c :
         {Case{-0.5, 0.5, 5, false}, Case{0, 7000, 3, false}, Case{-0.05, 1.05, 8, true},
          Case{-0.013, 0.021, 4, false}, Case{12.3, 12.31, 2, false}, Case{-1e6, 3e6, 6, false},
          Case{0, 1, 1, false}}) {
        // A step of 1, 2 or 5 times a power of ten, at most maxTicks ticks all inside the range,
        // and a step of at least 1 on an integer axis.
        const AxisTicks t = NiceTicks({c.lo, c.hi}, c.maxTicks, c.integer);
        ASSERT_FALSE(t.values.empty()) << c.lo << ".." << c.hi;
        EXPECT_LE(static_cast<int>(t.values.size()), c.maxTicks);
        // The mantissa is the step divided by 10 to the power floor(log10 step); the 1e-9 stops an
        // exact power such as 1000 from flooring a decade low through rounding.
        const double mantissa = t.step / std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 5) < 1e-9)
            << t.step;
        if (c.integer) {
            EXPECT_GE(t.step, 1.0) << "a gear axis has no half gears";
        }
        std::set<std::string> labels;
        for (double v : t.values) {
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
            // TickLabel must print enough digits for the step that distinct ticks never share a
            // label.
            labels.insert(TickLabel(v, t.step));
        }
        EXPECT_EQ(labels.size(), t.values.size()) << "labels tell the ticks apart";
    }
    // Time ticks step by seconds, minutes and hours people count in.
    EXPECT_EQ(TimeTicks({0, 120}, 5).step, 30);
    EXPECT_EQ(TimeTicks({0, 2}, 5).step, 0.5);
    EXPECT_EQ(TimeTicks({0, 7 * 3600.0}, 4).step, 7200);
}

TEST(ScopeAxis, LabelsAndReadouts) {
    struct Label {
        double value, step;
        const char* text;
    };
    // Decimals follow the step, so float noise such as 0.30000000000000004 prints 0.3 and -1e-17
    // prints 0.0 without a minus. Large values take k or M suffixes.
    for (const Label& c :
         {Label{0.30000000000000004, 0.1, "0.3"}, Label{-1e-17, 0.1, "0.0"},
          Label{-0.0001, 0.05, "0.00"}, Label{1500, 500, "1500"}, Label{250000, 50000, "250k"},
          Label{100500, 500, "100.5k"}, Label{2e8, 5e7, "200M"}, Label{-7.5, 2.5, "-7.5"}})
        EXPECT_EQ(TickLabel(c.value, c.step), c.text) << c.value;

    struct Time {
        double t, step;
        bool clock;
        const char* text;
    };
    // In clock form a time shows as m:ss or h:mm:ss, with decimals from the step; 59.96 at step
    // 0.1 rounds up to 1:00.0 and carries into the minutes.
    for (const Time& c :
         {Time{45, 5, false, "45"}, Time{7.5, 0.5, false, "7.5"}, Time{65.5, 0.5, true, "1:05.5"},
          Time{59.96, 0.1, true, "1:00.0"}, Time{3725, 5, true, "1:02:05"},
          Time{-30, 10, true, "-0:30"}, Time{0, 30, true, "0:00"}})
        EXPECT_EQ(TimeLabel(c.t, c.step, c.clock), c.text) << c.t;
    // A window ending at 59 s keeps plain seconds, while one ending at 90 s uses the clock.
    EXPECT_FALSE(TimeAxisUsesClock({0, 59}));
    EXPECT_TRUE(TimeAxisUsesClock({30, 90}));

    struct Readout {
        double v, resolution;
        bool integer;
        const char* text;
    };
    // Integer signals round to whole numbers. Other values keep digits from the resolution, but
    // small values keep significant digits, as in 0.000305; NaN shows as a dash.
    for (const Readout& c :
         {Readout{1.0, 1, true, "1"}, Readout{2.9999, 1, true, "3"},
          Readout{0.000305, 0.1, false, "0.000305"}, Readout{42.345, 1, false, "42.3"},
          Readout{1523.7, 100, false, "1524"}, Readout{-0.00001, 0.1, false, "-0.000010"},
          Readout{NAN, 1, false, "-"}})
        EXPECT_EQ(ReadoutNumber(c.v, c.resolution, c.integer), c.text) << c.v;
}

TEST(ScopeAxis, ZoomKeepsTheTimeUnderTheCursor) {
    // Zooming by 0.5 around t = 20 in 0 to 30 halves the span to 15 and keeps 20 two thirds of the
    // way across. The last argument is the smallest span, so a factor of 0.01 on 0 to 1 stops at
    // 0.2.
    const AxisRange r = ZoomAbout({0, 30}, 20, 0.5, 0.1);
    EXPECT_DOUBLE_EQ(r.span(), 15);
    EXPECT_DOUBLE_EQ((20 - r.lo) / r.span(), 20.0 / 30);
    EXPECT_DOUBLE_EQ(ZoomAbout({0, 1}, 0.5, 0.01, 0.2).span(), 0.2) << "zoom stops at the floor";
}

TEST(ScopeLayout, LabelsNeverCrowdAtAnySize) {
    const int line = 15;
    // Some sizes are too short for many charts; there the layout may grow up to
    // MinimumScopeHeight.
    for (const auto& [width, height] : {std::pair{330, 230}, {330, 100}, {800, 1000}, {1600, 300}})
        for (int charts = 1; charts <= 8; ++charts) {
            const int margin = 60;
            const ScopeGeometry g = LayoutScope(width, height, charts, line, margin);
            ASSERT_EQ(static_cast<int>(g.charts.size()), charts);
            EXPECT_LE(g.height, std::max(height, MinimumScopeHeight(charts, line)));
            int y = 0;
            for (const auto& c : g.charts) {
                EXPECT_GE(c.title.y, y) << "charts do not overlap";
                EXPECT_EQ(c.plot.y, c.title.bottom());
                // Each plot keeps at least three lines of height.
                EXPECT_GE(c.plot.h, 3 * line);
                EXPECT_LE(c.plot.right(), width);
                EXPECT_GE(c.plot.x, margin);
                y = c.plot.bottom();
                // Value labels a line apart whatever the data.
                for (const AxisRange r : {AxisRange{-0.5, 0.5}, AxisRange{-5, 105},
                                          AxisRange{0.9, 3.1}, AxisRange{-123, 4567}}) {
                    const AxisTicks t = NiceTicks(r, MaxValueTicks(c.plot.h, line));
                    // The pixel distance between adjacent ticks is the step over the span times
                    // the plot height; with two or more ticks it must be at least one line.
                    const double px = t.step / r.span() * c.plot.h;
                    if (t.values.size() > 1) {
                        EXPECT_GE(px, line) << c.plot.h << " " << r.hi;
                    }
                }
            }
            EXPECT_GE(g.timeAxis.y, y);
            // Time labels as wide as "0:00:00" keep a gap.
            const int label = 7 * 8;
            const AxisRange window{3600, 3630};
            const AxisTicks t = TimeTicks(window, MaxTimeTicks(g.timeAxis.w, label, line));
            if (t.values.size() > 1) {
                // The pixel distance between time ticks over the 30 s window must fit a label plus
                // half a line.
                EXPECT_GE(t.step / 30 * g.timeAxis.w, label + line / 2);
            }
        }
}

TEST(ScopeExport, CsvOfTheShownRange) {
    // Three channels over ten rows 0.04 s apart; row 5 has a gap in channel 1.
    ScopeHistory h(3, 100, 10);
    for (int i = 0; i < 10; ++i) {
        const float row[3] = {i * 0.1f, i == 5 ? kNaN : static_cast<float>(i), 1.0f / 3};
        h.add(i * 0.04, row);
    }
    // Only rows inside 0.1 to 0.24 are exported, t 0.12 to 0.24, without the extra row on each
    // side that collect adds. A gap prints as an empty cell, a name with a comma is quoted, and
    // units go in parentheses.
    const std::string csv =
        ScopeCsv(h, 0.1, 0.24, {0, 1, 2}, {"speed_kmh", "gear", "a,b"}, {"km/h", "", ""});
    EXPECT_EQ(csv,
              "time (s),speed_kmh (km/h),gear,\"a,b\"\r\n"
              "0.12,0.3,3,0.33333334\r\n"
              "0.16,0.4,4,0.33333334\r\n"
              "0.2,0.5,,0.33333334\r\n"
              "0.24,0.6,6,0.33333334\r\n");
    // Values read back to the floats that were recorded.
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    // The cell is parsed back and compared exactly with the float 3 * 0.1f.
    EXPECT_EQ(std::stof(line.substr(line.find(',') + 1)), 3 * 0.1f);
}

TEST(ScopeSignals, EveryStateByNameWithUnits) {
    const auto& signals = ScopeSignals();
    std::set<std::string> names;
    for (const ScopeSignal& s : signals) {
        // Names are unique, and a signal's number is its position in the list.
        EXPECT_TRUE(names.insert(s.name).second) << "twice: " << s.name;
        EXPECT_GT(s.minSpan, 0) << s.name;
        EXPECT_EQ(ScopeSignalNumber(s.name), static_cast<int>(names.size()) - 1);
    }
    for (const StateName& s : StateNames()) {
        // Each scalar state maps to one signal; each vector state, at or past kVectorBase, maps to
        // exactly three component signals under one of the suffix sets.
        if (s.index < state_index::kVectorBase) {
            EXPECT_GE(ScopeSignalNumber(s.name), 0) << s.name;
            continue;
        }
        int components = 0;  // x, y, z; roll, pitch, yaw; or xx, yy, zz
        for (const char* suffix :
             {".x", ".y", ".z", ".roll", ".pitch", ".yaw", ".xx", ".yy", ".zz"})
            components += ScopeSignalNumber(s.name + suffix) >= 0;
        EXPECT_EQ(components, 3) << s.name;
    }
    EXPECT_EQ(ScopeSignalNumber("no_such_state"), -1);
    struct Unit {
        const char* name;
        const char* unit;
    };
    for (const Unit& u : {Unit{"speed_kmh", "km/h"}, Unit{"engine_speed", "rpm"}, Unit{"gear", ""},
                          Unit{"susp_3", "m"}, Unit{"tire_force_1.z", "N"},
                          Unit{"angles.roll", "rad"}, Unit{"exchange_99", ""}})
        EXPECT_EQ(signals[ScopeSignalNumber(u.name)].unit, u.unit) << u.name;
    EXPECT_TRUE(signals[ScopeSignalNumber("gear")].integer);
    EXPECT_EQ(signals[ScopeSignalNumber("gear")].minSpan, 1);
}

TEST(ScopeSignals, ReadsThroughTheSlotsAsPluginsSeeThem) {
    auto model = std::make_unique<VehicleModel>();
    model->UseBuiltInParameters();
    model->PrepareModel();
    VehicleState& s = model->state();
    s.velocity(0, 0) = 3;
    s.velocity(1, 0) = 4;
    s.angles(2, 0) = static_cast<float>(M_PI / 2);  // heading +Y
    s.acceleration(1, 0) = 2;                       // forward
    s.gear = 2;
    s.wheels[2].suspensionDeflection = 0.012f;
    float outside = 0.75f;
    // The throttle slot points at an outside variable, so sampling must read through the slot
    // rather than from the state.
    model->slots().scalar[state_index::kThrottle] = &outside;

    std::vector<float> row(ScopeSignals().size());
    SampleScopeSignals(model->stateTable(), row.data());
    auto value = [&](const char* name) { return row[ScopeSignalNumber(name)]; };
    // A velocity of (3, 4) m/s has magnitude 5 m/s, which is 18 km/h. Heading along +Y makes the Y
    // acceleration count as forward, with zero to the left.
    EXPECT_FLOAT_EQ(value("speed_kmh"), 18);
    EXPECT_FLOAT_EQ(value("velocity.y"), 4);
    EXPECT_FLOAT_EQ(value("yaw_deg"), 90);
    EXPECT_NEAR(value("accel_forward"), 2, 1e-5);
    EXPECT_NEAR(value("accel_left"), 0, 1e-5);
    EXPECT_FLOAT_EQ(value("gear"), 2);
    EXPECT_FLOAT_EQ(value("susp_2"), 0.012f);
    EXPECT_FLOAT_EQ(value("throttle"), 0.75f) << "the value the model uses";

    // Before the table is filled every state reads as a gap.
    VehicleModel empty;
    // A model that was never prepared has an unfilled table, so every signal reads NaN.
    SampleScopeSignals(empty.stateTable(), row.data());
    EXPECT_TRUE(std::isnan(value("throttle")));
    EXPECT_TRUE(std::isnan(value("speed_kmh")));

    // Each record call samples the table once, so two calls give two gear rows within the 1 MiB
    // budget.
    ScopeRecorder recorder(1 << 20);
    recorder.record(0.04, model->stateTable());
    recorder.record(0.08, model->stateTable());
    const auto rows = recorder.history().collect(0, 1, {ScopeSignalNumber("gear")});
    EXPECT_EQ(rows.values[0], (std::vector<float>{2, 2}));
    EXPECT_LE(recorder.history().capacityBytes(), std::size_t{1} << 20);
}
