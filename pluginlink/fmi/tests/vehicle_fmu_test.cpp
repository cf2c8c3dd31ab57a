// zavo.fmu through our own FMI host: the archive, its description, runs that
// agree with the headless simulator, state save and restore, reset, errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fmu_model.h"
#include "fmu_test_support.h"
#include "model/definition_keywords.h"
#include "model/vehicle_model.h"

namespace fs = std::filesystem;
using namespace fmutest;

namespace {

// Path of the packed vehicle FMU, given to the build as ZAVO_FMU.
const std::string kFmu = ZAVO_FMU;

// One row of the input CSV. Its steer and pedal hold from `time` until the next row. A negative
// pedal is throttle and a positive one is brake, as mapped in the row test.
struct InputRow {
    double time, steer, pedal;
};
// Changes within ticks: the simulator takes each row at its substep.
const InputRow kInputs[] = {{0, 0, -0.6}, {1.02, 0.3, -0.4}, {2.02, -0.2, 0.3}};

// Returns the last row whose time is at most t, or the first row if t comes before all of them;
// kInputs must stay sorted by time. Example: after 255 summed substeps of 0.004, runTime can land
// just under 1.02, and the 1e-9 slack still picks the 1.02 row.
const InputRow& InputAt(double t) {
    const InputRow* row = &kInputs[0];
    for (const InputRow& r : kInputs)
        if (r.time <= t + 1e-9) row = &r;  // as the headless run rounds summed substeps
    return *row;
}

// Splits a run log into rows that compare equal to LogRow: line ends are stripped and empty lines
// dropped. Because the header and the first row share a line, that line is cut at its first space,
// which leaves the leading space each LogRow string has.
std::vector<std::string> LogRows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Strips the CR of CRLF line ends, so a log written with them still matches.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The header has no line end of its own: the first row follows it.
        if (rows.empty() && line.rfind("Time,", 0) == 0) line = line.substr(line.find(' '));
        // Empty lines, including a trailing one, are skipped and never counted as rows.
        if (!line.empty()) rows.push_back(line);
    }
    return rows;
}

// Outputs after a run of `steps` doSteps of h with fixed inputs.
std::vector<double> Steps(fmu::Instance& in, double& t, int steps, double h) {
    // With steps = 0 this only reads the outputs, which the tests use to compare instances. t is
    // advanced in place, so the caller's next DoStep starts at the right communication point.
    for (int i = 0; i < steps; ++i) {
        EXPECT_TRUE(in.DoStep(t, h)) << in.lastError();
        t += h;
    }
    std::vector<double> out;
    // Index 5 of the result is forward_speed and index 7 is time.
    for (const char* n : {"x", "y", "z", "yaw", "vx", "forward_speed", "wheel_spin_0", "time"})
        out.push_back(in.Real(n));
    return out;
}

}  // namespace

// Compares the packed modelDescription.xml byte for byte with the XML generated from Describe(),
// so the archive cannot drift from the compiled table.
TEST(VehicleFmu, ArchiveHoldsTheDescriptionOfTheCodeAndOnlyFmiSymbols) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    EXPECT_EQ(ReadFile(fs::path(fmu->folder()) / "modelDescription.xml"),
              fmu::ModelDescriptionXml(fmu::Describe()));
    const fmu::Description& d = fmu->description();
    EXPECT_EQ(d.fmiVersion, "2.0");
    EXPECT_EQ(d.coSimulationIdentifier, "zavo");
    // Every definition keyword must appear as a Real parameter.
    for (const DefinitionKeyword& k : kDefinitionKeywords) {
        const fmu::HostVariable* v = d.Find(k.name);
        ASSERT_NE(v, nullptr) << k.name;
        EXPECT_EQ(v->causality, "parameter");
        EXPECT_EQ(v->type, "Real");
    }
    for (const char* name : {"steering", "throttle", "brake", "reverse"})
        EXPECT_EQ(d.Find(name)->causality, "input") << name;
    for (const char* name : {"x", "yaw", "forward_speed", "road_offset", "resets", "susp_3"})
        EXPECT_EQ(d.Find(name)->causality, "output") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::path(fmu->folder()) / "resources/demo/demo.wrl"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(fmu->folder()) / "resources/vehicles/default.def"));
}

TEST(VehicleFmu, StartValuesAreThoseOfTheBundledVehicle) {
    // The keyword parameters start at the built-in values; the default vehicle file
    // in the resources must say the same, or the description would mislead.
    VehicleModel bundled;
    // ReadVehicleFile returns 1 on success, the same check the FMU makes in Initialize.
    ASSERT_EQ(bundled.ReadVehicleFile(std::string(ZAVO_TEST_DATA_DIR) + "/vehicles/default.def"),
              1);
    VehicleModel builtIn;
    builtIn.UseBuiltInParameters();
    for (const DefinitionKeyword& k : kDefinitionKeywords)
        EXPECT_EQ(bundled.parameters().*k.field, builtIn.parameters().*k.field) << k.name;
    // The inertia is not a definition keyword, so it is compared on its own, with a tolerance.
    EXPECT_NEAR(bundled.state().inertia(0, 0), builtIn.state().inertia(0, 0), 1e-3);
}

// Runs the headless program for 3 s at dt 0.004 and logs one row per substep. The test then
// replays the same inputs through the FMU, one substep per DoStep, and requires every formatted
// row to match exactly.
TEST(VehicleFmu, RunGivesTheRowsOfTheHeadlessSimulator) {
    const fs::path dir = ScratchFolder("fmu_rows");
    {
        // The input CSV is written from kInputs, so both runs use the same rows.
        std::ofstream csv(dir / "inputs.csv");
        csv << "time,steer,pedal\n";
        for (const InputRow& r : kInputs) csv << r.time << "," << r.steer << "," << r.pedal << "\n";
    }
    const std::string data = ZAVO_TEST_DATA_DIR;
    // The --settings path points into the scratch folder at a file this test never writes.
    const std::string command = "ZAVO_PLUGIN_PORT=0 '" + std::string(ZAVO_PROGRAM) +
                                "' --headless --quiet --duration 3 --dt 0.004 --subsample 10 "
                                "--subplug 10 --settings '" +
                                (dir / "none.ini").string() + "' --world '" + data +
                                "/demo/demo.wrl' --vehicle '" + data +
                                "/vehicles/default.def' --input '" + (dir / "inputs.csv").string() +
                                "' --log '" + (dir / "run.csv").string() + "' > /dev/null";
    // std::system returns 0 only when the program exits with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> rows = LogRows(ReadFile(dir / "run.csv"));
    // 750 rows = 3 s / 0.004 s, one per substep.
    ASSERT_EQ(rows.size(), 750u);

    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    // No parameters are set, so the FMU uses the default vehicle and the demo world from its
    // resources, the same files the headless run loads.
    auto in = Started(*fmu, "rows");
    const double dt = 0.004;
    double runTime = 0, t = 0;
    std::size_t row = 0;
    // 75 ticks of 10 substeps give the 750 rows. Each DoStep is exactly one dt, so no remainder is
    // ever carried.
    for (int tick = 0; tick < 75; ++tick) {
        for (int k = 0; k < 10; ++k, ++row) {
            // The headless run takes each input row at its substep.
            const InputRow& input = InputAt(runTime);
            // The CSV steer value goes into the steering input at half its size.
            ASSERT_TRUE(in->SetReal("steering", 0.5 * input.steer));
            // The headless pedal is split into two inputs. Row 0's pedal of -0.6 becomes throttle
            // 0.6 and brake 0; row 2's pedal of 0.3 becomes throttle 0 and brake 0.3.
            ASSERT_TRUE(in->SetReal("throttle", input.pedal < 0 ? -input.pedal : 0));
            ASSERT_TRUE(in->SetReal("brake", input.pedal > 0 ? input.pedal : 0));
            ASSERT_TRUE(in->DoStep(t, dt)) << in->lastError();
            t += dt;
            runTime += dt;
            // LogRow rounds each output to float and then to 3 decimals, as the log does, so
            // string equality is the test.
            ASSERT_EQ(LogRow(*in), rows[row]) << "row " << row;
        }
    }
    // Guards against rows that match only because the vehicle stayed at rest.
    EXPECT_GT(in->Real("forward_speed"), 1.0);  // it did drive
}

TEST(VehicleFmu, StepSizesOfAnyLengthCarryTheRemainder) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    auto a = Started(*fmu, "a");
    auto b = Started(*fmu, "b");
    auto c = Started(*fmu, "c");
    for (auto* in : {a.get(), b.get(), c.get()}) ASSERT_TRUE(in->SetReal("throttle", 0.5));
    double ta = 0, tb = 0, tc = 0;
    // 0.006 + 0.006 = three substeps of 0.004; 0.04 = ten.
    Steps(*a, ta, 2, 0.006);
    Steps(*b, tb, 3, 0.004);
    // EXPECT_EQ on the output vectors needs bit-equal doubles, so how the time is split into steps
    // must not change the result.
    EXPECT_EQ(Steps(*a, ta, 0, 0), Steps(*b, tb, 0, 0));
    // With the carry at 0, 0.036 / 0.004 gives 9 substeps. The FMU's 1e-9 slack keeps a quotient
    // just under 9 from rounding down to 8.
    Steps(*a, ta, 1, 0.036);  // nine substeps, nothing left over
    Steps(*b, tb, 9, 0.004);
    // c runs all twelve substeps, 0.048 / 0.004, in a single DoStep.
    Steps(*c, tc, 1, 0.048);  // twelve at once
    EXPECT_EQ(Steps(*a, ta, 0, 0), Steps(*b, tb, 0, 0));
    EXPECT_EQ(Steps(*b, tb, 0, 0), Steps(*c, tc, 0, 0));
    // 0.001 is kept as carry, so a's state still equals b's.
    Steps(*a, ta, 1, 0.001);  // less than a substep: nothing moves yet
    EXPECT_EQ(Steps(*a, ta, 0, 0), Steps(*b, tb, 0, 0));
    // The time output counts only whole substeps: 12 × 0.004, without the carried 0.001.
    EXPECT_NEAR(a->Real("time"), 0.048, 1e-6);
}

TEST(VehicleFmu, SavedStateRollsBackAndForksIntoAnotherInstance) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    auto in = Started(*fmu, "main");
    const auto& f = fmu->functions();
    // The state functions are optional in the host's table, so their presence is checked first.
    ASSERT_NE(f.getFMUstate, nullptr);
    ASSERT_TRUE(in->SetReal("throttle", 0.7));
    ASSERT_TRUE(in->SetReal("steering", 0.2));
    double t = 0;
    // 50 steps of 0.02 make 1 s of driving before the snapshot.
    Steps(*in, t, 50, 0.02);

    fmi2FMUstate state = nullptr;
    ASSERT_EQ(f.getFMUstate(in->component(), &state), fmi2OK);
    size_t size = 0;
    // Asks for the size first, so the buffer can hold the whole serialized state.
    ASSERT_EQ(f.serializedFMUstateSize(in->component(), state, &size), fmi2OK);
    std::vector<fmi2Byte> bytes(size);
    ASSERT_EQ(f.serializeFMUstate(in->component(), state, bytes.data(), size), fmi2OK);

    double t1 = t;
    const auto ahead = Steps(*in, t1, 50, 0.02);
    // After rolling back, the same 50 steps must give bit-equal outputs, which shows the snapshot
    // holds everything the dynamics read.
    ASSERT_EQ(f.setFMUstate(in->component(), state), fmi2OK);  // roll back
    double t2 = t;
    EXPECT_EQ(Steps(*in, t2, 50, 0.02), ahead);

    // The bytes restore into a second instance of the same FMU.
    auto fork = Started(*fmu, "fork");
    fmi2FMUstate restored = nullptr;
    // The fork starts fresh and is then overwritten with the first instance's bytes, so it
    // continues from the first instance's time t.
    ASSERT_EQ(f.deSerializeFMUstate(fork->component(), bytes.data(), size, &restored), fmi2OK);
    ASSERT_EQ(f.setFMUstate(fork->component(), restored), fmi2OK);
    double t3 = t;
    EXPECT_EQ(Steps(*fork, t3, 50, 0.02), ahead);

    // Bytes of something else are refused, and the instance goes on.
    std::vector<fmi2Byte> junk(bytes.begin(), bytes.begin() + 40);
    // The FMU's state begins with a head of 6 doubles and 3 ints, 60 bytes on the usual sizes, so
    // 40 bytes is too short. The refusal may come at deserialization or at setFMUstate, and either
    // one passes.
    fmi2FMUstate bad = nullptr;
    if (f.deSerializeFMUstate(fork->component(), junk.data(), junk.size(), &bad) == fmi2OK) {
        EXPECT_NE(f.setFMUstate(fork->component(), bad), fmi2OK);
    }
    // A refused restore must leave the fork able to step.
    EXPECT_TRUE(fork->DoStep(t3, 0.02)) << fork->lastError();
    // bad is freed even if deserialization left it null.
    f.freeFMUstate(fork->component(), &bad);
    f.freeFMUstate(in->component(), &state);
    f.freeFMUstate(fork->component(), &restored);
    // freeFMUstate is expected to clear the pointer it is given.
    EXPECT_EQ(state, nullptr);
}

TEST(VehicleFmu, ResetStartsAgainFromTheStartPose) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    auto fresh = Started(*fmu, "fresh");
    double t0 = 0;
    // The reference: the first 0.04 s of an instance with start parameters and no inputs.
    const auto start = Steps(*fresh, t0, 1, 0.04);

    // Uses a changed M and full throttle for 4 s, so a reset that kept anything would show.
    auto in = Started(*fmu, "reused", {{"M", 1200}});
    ASSERT_TRUE(in->SetReal("throttle", 1.0));
    double t = 0;
    Steps(*in, t, 100, 0.04);
    ASSERT_TRUE(in->Reset()) << in->lastError();
    // 800 is the value the test expects as the start value of M.
    EXPECT_DOUBLE_EQ(in->Real("M"), 800);  // parameters back at their start values
    // After a reset the instance must go through initialization again before it may step.
    ASSERT_TRUE(in->EnterInitialization(0));
    ASSERT_TRUE(in->ExitInitialization()) << in->lastError();
    double t1 = 0;
    // The fresh instance had no throttle, so equality also shows that the throttle input no longer
    // holds its earlier 1.0.
    EXPECT_EQ(Steps(*in, t1, 1, 0.04), start);
}

TEST(VehicleFmu, ParametersOverrideTheVehicleFile) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    // The M override is set during initialization, before the vehicle file's values are used.
    auto light = Started(*fmu, "light", {{"M", 500}});
    auto heavy = Started(*fmu, "heavy", {{"M", 2000}});
    EXPECT_DOUBLE_EQ(light->Real("M"), 500);
    double t1 = 0, t2 = 0;
    for (auto* in : {light.get(), heavy.get()}) ASSERT_TRUE(in->SetReal("throttle", 0.8));
    const auto a = Steps(*light, t1, 50, 0.04);
    const auto b = Steps(*heavy, t2, 50, 0.04);
    // Index 5 of Steps' result is forward_speed.
    EXPECT_GT(a[5], b[5]);  // the lighter car is faster after 2 s
}

TEST(VehicleFmu, ErrorsReachTheHostAsFmiErrorWithTheReason) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    const fs::path dir = ScratchFolder("fmu_errors");
    {
        // A definition that holds only the vehicle name and M, which the model's reader is
        // expected to refuse.
        std::ofstream bad(dir / "short.def");
        bad << "VEHICLE Kart\nM 100\n";
    }
    // The file parameters are set through their value references, which are looked up by name in
    // the description.
    const unsigned worldRef = fmu->description().Find("world_file")->valueReference;
    const unsigned vehicleRef = fmu->description().Find("vehicle_file")->valueReference;

    // One refused call each. `reason` must be a substring of lastError(), so only the key words of
    // each message are pinned.
    struct Case {
        const char* what;
        std::function<bool(fmu::Instance&)> call;  // false: refused
        const char* reason;
    } cases[] = {
        {"missing world",
         [&](fmu::Instance& in) {
             // The path is accepted at SetString; the refusal is expected when initialization
             // ends, which the && chain reaches.
             return in.SetString(worldRef, (dir / "nowhere.wrl").string()) &&
                    in.ExitInitialization();
         },
         "does not exist"},
        {"refused definition",
         [&](fmu::Instance& in) {
             // Likewise, the definition file is read only when initialization ends.
             return in.SetString(vehicleRef, (dir / "short.def").string()) &&
                    in.ExitInitialization();
         },
         "was refused"},
        {"dt of 0", [](fmu::Instance& in) { return in.SetReal("dt", 0); }, "must be from"},
        {"NaN parameter", [](fmu::Instance& in) { return in.SetReal("MU0", std::nan("")); },
         "not a finite number"},
        {"output set", [](fmu::Instance& in) { return in.SetReal("x", 1); }, "is an output"},
        {"step before start", [](fmu::Instance& in) { return in.DoStep(0, 0.1); }, "not allowed"},
        {"negative step",
         [](fmu::Instance& in) { return in.ExitInitialization() && in.DoStep(0, -0.1); },
         "at least 0"},
        {"fixed parameter after start",
         [](fmu::Instance& in) { return in.ExitInitialization() && in.SetReal("M", 900); },
         "fixed parameter"},
        {"endless step",
         [](fmu::Instance& in) { return in.ExitInitialization() && in.DoStep(0, 1e300); },
         "more than one step"},
    };
    // Nothing reaches standard output meanwhile.
    fflush(stdout);
    // Standard output is redirected to a file while the cases run, to prove that neither the host
    // nor the model prints anything.
    const fs::path captured = dir / "stdout.txt";
    // dup keeps the original descriptor 1 so it can be put back with dup2.
    const int saved = dup(1);
    FILE* sink = std::fopen(captured.c_str(), "w");
    dup2(fileno(sink), 1);
    // A fresh instance per case, so an earlier refusal cannot leave state that affects a later
    // case.
    for (const Case& c : cases) {
        fmu::Instance in(*fmu, c.what);
        ASSERT_TRUE(in.Instantiate());
        // Only this case stays in the instantiated state, so its DoStep comes before
        // initialization.
        if (std::string(c.what) != "step before start") {
            ASSERT_TRUE(in.EnterInitialization(0));
        }
        // A case passes when its call returns false, meaning refused.
        EXPECT_FALSE(c.call(in)) << c.what;
        EXPECT_NE(in.lastError().find(c.reason), std::string::npos)
            << c.what << ": " << in.lastError();
    }
    // Flushes before descriptor 1 is restored, so anything still buffered lands in the file and
    // not on the terminal.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(sink);
    EXPECT_EQ(ReadFile(captured), "");

    // A wrong GUID or model exchange is refused at instantiation.
    const auto& f = fmu->functions();
    // Zeroed callbacks: these instantiations are expected to fail before any callback is used.
    fmi2CallbackFunctions callbacks{};
    const std::string uri = fmu->ResourceUri();
    // A GUID that is not the description's must give a null component.
    EXPECT_EQ(f.instantiate("x", fmi2CoSimulation, "{wrong}", uri.c_str(), &callbacks, 0, 0),
              nullptr);
    // The right GUID but model exchange must also give a null component, since only co-simulation
    // is offered.
    EXPECT_EQ(f.instantiate("x", fmi2ModelExchange, fmu->description().guid.c_str(), uri.c_str(),
                            &callbacks, 0, 0),
              nullptr);
}

namespace {

// Escapes &, < and > only, which is enough for text between tags; quotes are left as they are.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// %g keeps 6 significant digits: 0.6545 prints as 0.6545 and 1e-5 as 1e-05.
std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// The variable table of the manual page, as the description gives it.
std::string VariableTable(const fmu::ModelInfo& info) {
    // Both arrays are indexed by the enum's integer value, so their order must follow the
    // declaration order of VarType and Causality.
    static const char* kinds[] = {"Real", "Integer", "Boolean", "String"};
    static const char* causalities[] = {"parameter", "input", "output"};
    std::string t =
        "<table>\n<tr><th>#</th><th>Name</th><th>Causality</th><th>Type</th><th>Unit</th>"
        "<th>Start</th><th>Range</th><th>Description</th></tr>\n";
    // The # column is the index in the variable list, which is also the value reference.
    for (std::size_t i = 0; i < info.variables.size(); ++i) {
        const fmu::Variable& v = info.variables[i];
        std::string range;
        // A range is shown when either bound is set; a missing side stays empty, as in "0 to " for
        // a minimum alone.
        if (v.min || v.max)
            range = (v.min ? Number(*v.min) : "") + " to " + (v.max ? Number(*v.max) : "");
        t += "<tr><td>" + std::to_string(i) + "</td><td><code>" + Html(v.name) +
             "</code></td><td>" + causalities[static_cast<int>(v.causality)] + "</td><td>" +
             kinds[static_cast<int>(v.type)] + "</td><td>" + Html(v.unit) + "</td><td>" +
             Html(v.start) + "</td><td>" + range + "</td><td>" + Html(v.description) +
             "</td></tr>\n";
    }
    return t + "</table>\n";
}

}  // namespace

// Fails if docs/fmi.html does not hold the generated table verbatim, and writes the current table
// to a scratch file to be pasted in.
TEST(VehicleFmu, ManualListsTheVariablesOfTheDescription) {
    const std::string page = ReadFile(ZAVO_SOURCE_DOCS_DIR "/fmi.html");
    const std::string table = VariableTable(fmu::Describe());
    if (page.find(table) == std::string::npos) {
        const fs::path fresh = ScratchFolder("fmu_manual") / "variables.html";
        std::ofstream(fresh) << table;
        ADD_FAILURE() << "docs/fmi.html does not hold the variable table of zavo.fmu; the "
                         "current one is in "
                      << fresh << ": put it in the page in place of the old one";
    }
}

// Every keyword parameter set outside its range, or to something that is not a
// number, is refused before the vehicle moves: at the call or when the
// initialization ends, naming the keyword.
TEST(VehicleFmu, EveryKeywordOutOfRangeIsRefusedBeforeTheRun) {
    auto fmu = LoadOrFail(kFmu);
    ASSERT_TRUE(fmu);
    std::vector<std::pair<std::string, double>> bad;
    for (const DefinitionKeyword& k : kDefinitionKeywords) {
        // Keywords that are not in the description are skipped.
        if (!fmu->description().Find(k.name)) continue;
        bad.emplace_back(k.name, std::nan(""));
        // max + |max| + 1 is always above max: a max of 5 gives 11, and a max of -2 gives 1.
        bad.emplace_back(k.name, k.max + std::fabs(k.max) + 1);
        // The mirror image: min - |min| - 1 is always below min, so 0 gives -1.
        bad.emplace_back(k.name, k.min - std::fabs(k.min) - 1);
    }
    // Guards against a loop that checked nothing.
    ASSERT_FALSE(bad.empty());
    for (const auto& [name, value] : bad) {
        fmu::Instance in(*fmu, name);
        ASSERT_TRUE(in.Instantiate());
        ASSERT_TRUE(in.EnterInitialization(0));
        // A refusal at SetReal or one at the end of initialization both count, but the error must
        // name the keyword either way.
        const bool accepted = in.SetReal(name, value) && in.ExitInitialization();
        EXPECT_FALSE(accepted) << name << " = " << value;
        EXPECT_NE(in.lastError().find(name), std::string::npos)
            << name << " = " << value << ": " << in.lastError();
    }
}
