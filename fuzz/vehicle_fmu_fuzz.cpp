// Drives the vehicle FMU's functions with sequences read from the input:
// parameters and inputs set to any value (out of range, not finite), strings
// naming missing or damaged files, steps of any size, saved states with their
// bytes changed, resets. Every call must end in fmi2OK, fmi2Discard or fmi2Error,
// and every fmi2Error must reach the logger with its reason.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmi2_declarations.h"
#include "fmu_model.h"
#include "temp_folder.h"

extern "C" {
// Declared from the standard FMI 2.0 function types; the calls below go to the FMU code this
// target is built with.
fmi2InstantiateTYPE fmi2Instantiate;
fmi2FreeInstanceTYPE fmi2FreeInstance;
fmi2SetupExperimentTYPE fmi2SetupExperiment;
fmi2EnterInitializationModeTYPE fmi2EnterInitializationMode;
fmi2ExitInitializationModeTYPE fmi2ExitInitializationMode;
fmi2TerminateTYPE fmi2Terminate;
fmi2ResetTYPE fmi2Reset;
fmi2GetRealTYPE fmi2GetReal;
fmi2GetIntegerTYPE fmi2GetInteger;
fmi2GetBooleanTYPE fmi2GetBoolean;
fmi2GetStringTYPE fmi2GetString;
fmi2SetRealTYPE fmi2SetReal;
fmi2SetBooleanTYPE fmi2SetBoolean;
fmi2SetStringTYPE fmi2SetString;
fmi2GetFMUstateTYPE fmi2GetFMUstate;
fmi2SetFMUstateTYPE fmi2SetFMUstate;
fmi2FreeFMUstateTYPE fmi2FreeFMUstate;
fmi2SerializedFMUstateSizeTYPE fmi2SerializedFMUstateSize;
fmi2SerializeFMUstateTYPE fmi2SerializeFMUstate;
fmi2DeSerializeFMUstateTYPE fmi2DeSerializeFMUstate;
fmi2DoStepTYPE fmi2DoStep;
}

namespace {

// Substeps one input may ask for in all (keeps an input well under the time limit).
constexpr double kSubstepBudget = 1000;

// Count of error and fatal messages the logger has received, kept across runs; a call's own errors
// are found by comparing it with a value taken just before.
int errorsLogged = 0;

// Traps on a null instance, category or message, and on an error or fatal message whose formatted
// text is empty; longer text is cut to 511 characters, which leaves the first character to check.
void Logger(fmi2ComponentEnvironment, fmi2String instance, fmi2Status status, fmi2String category,
            fmi2String message, ...) {
    if (instance == nullptr || category == nullptr || message == nullptr) __builtin_trap();
    char text[512];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    if (status == fmi2Error || status == fmi2Fatal) {
        if (text[0] == '\0') __builtin_trap();  // an error without its reason
        ++errorsLogged;
    }
}

// Reads the input front to back; past its end every byte is 0, so no read fails and a short input
// just gives zeros.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double real() {
        double v = 0;
        std::uint8_t b[8] = {};
        // Eight bytes copied as they stand into a double, so any bit pattern can come out,
        // infinities and NaNs included.
        for (auto& x : b) x = byte();
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    std::string text() {
        // Length from one byte (0 to 255), cut to what is left: a length byte of 10 with 3 bytes
        // remaining gives a 3-byte string. The bytes may contain NUL.
        const std::size_t n = std::min<std::size_t>(byte(), size_ - at_);
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Values that reach the checks' edges, then any double.
double Value(Input& in, unsigned vr) {
    static const double special[] = {0,         -0.0, 1,      -1,   0.5,   1e-5,   4e-3,
                                     1e-9,      1e9,  1e38,   4e38, -1e38, 1e-300, INFINITY,
                                     -INFINITY, NAN,  0.6545, 2,    1000,  -800};
    const std::uint8_t how = in.byte();
    // Bytes 0 to 159 pick one of the 20 values by how % 20, 160 to 223 scale the variable's start
    // value, 224 to 255 take eight raw bytes.
    if (how < 160) return special[how % (sizeof special / sizeof *special)];
    if (how < 224) {
        // The variable's start value, scaled.
        const auto& vars = fmu::Describe().variables;
        if (vr < vars.size() && !vars[vr].start.empty()) {
            const double start = std::strtod(vars[vr].start.c_str(), nullptr);
            // The factor runs from -2 (byte 0) to 191/32 (byte 255); a start of 10 with byte 96
            // gives 10 * 32 / 32 = 10.
            return start * (static_cast<int>(in.byte()) - 64) / 32.0;
        }
        // Without a start value, or for a reference past the end, a plain 0 to 255.
        return in.byte();
    }
    return in.real();
}

// A value reference: mostly a variable, now and then past the end.
unsigned Reference(Input& in) {
    const unsigned count = static_cast<unsigned>(fmu::Describe().variables.size());
    const std::uint8_t b = in.byte();
    // Byte 255 gives count to count + 255, past the last variable; any other first byte and the
    // next one, taken modulo count, pick a variable.
    if (b == 255) return count + in.byte();
    return (b * 256u + in.byte()) % count;
}

// An fmi2Error must have raised errorsLogged above the count taken before the call; any status
// other than OK, Discard or Error traps, Warning and Fatal included.
void Expect(fmi2Status status, int errorsBefore) {
    if (status == fmi2Error && errorsLogged == errorsBefore) __builtin_trap();
    if (status != fmi2OK && status != fmi2Discard && status != fmi2Error) __builtin_trap();
}

struct Files {
    std::string resources, folder;
};

// A 100 m plateau with a road and a start line: the resources' world, small so that
// an initialisation costs little.
constexpr const char* kWorld =
    "#VRML V2.0 utf8\n# Start: 5 -3 90\n"
    "Transform { translation 0 2 0 children [\n"
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n"
    "-50 0 -50,\n-50 0 50,\n50 0 50,\n50 0 -50\n]\n}\ncoordIndex [\n"
    "0, 1, 2, -1,\n0, 2, 3, -1\n] } }\n] }\n"
    "Transform { children [ DEF ROAD_A Shape { geometry IndexedFaceSet { coord "
    "Coordinate { point [\n-3 2 -40,\n3 2 -40,\n-3 2 0,\n3 2 0,\n-3 2 40,\n3 2 40\n] } "
    "coordIndex [\n0, 1, 2, -1\n] } } ] }\n";

const Files& SetUp() {
    static const Files files = [] {
        Files f;
        f.folder = MakeTempFolder("zavo-fmu-fuzz");
        const std::string resources = f.folder + "/resources";
        std::filesystem::create_directories(resources + "/demo");
        std::filesystem::create_directories(resources + "/vehicles");
        std::ofstream(resources + "/demo/demo.wrl") << kWorld;
        std::filesystem::copy_file(ZAVO_TEST_DATA_DIR "/vehicles/default.def",
                                   resources + "/vehicles/default.def");
        f.resources = "file://" + resources;
        return f;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Files& files = SetUp();
    const fmu::ModelInfo& info = fmu::Describe();
    fmi2CallbackFunctions callbacks{};
    callbacks.logger = Logger;
    // Logging is off and the instance is not visible; a null instance traps.
    fmi2Component c = fmi2Instantiate("fuzz", fmi2CoSimulation, info.guid.c_str(),
                                      files.resources.c_str(), &callbacks, fmi2False, fmi2False);
    if (c == nullptr) __builtin_trap();

    Input in(data, size);
    double time = 0, substeps = 0;
    std::vector<fmi2FMUstate> states;
    std::vector<char> bytes;
    // At most 64 operations per input, each chosen by a byte modulo 12.
    for (int ops = 0; in.more() && ops < 64; ++ops) {
        const int before = errorsLogged;
        fmi2Status status = fmi2OK;
        switch (in.byte() % 12) {
            case 0:
            case 1: {
                const fmi2ValueReference vr = Reference(in);
                const fmi2Real v = Value(in, vr);
                status = fmi2SetReal(c, &vr, 1, &v);
                break;
            }
            case 2: {
                // A string of the input, or a file written from it.
                const fmi2ValueReference vr = Reference(in);
                std::string s = in.text();
                // A string starting with 'F' is written, without the 'F', to v.def when the
                // reference is vehicle_file and to w.wrl otherwise, and that path is passed
                // instead; the same two files are overwritten each time.
                if (!s.empty() && s[0] == 'F') {
                    const bool vehicle =
                        vr < info.variables.size() && info.variables[vr].name == "vehicle_file";
                    const std::string path = files.folder + (vehicle ? "/v.def" : "/w.wrl");
                    std::ofstream(path, std::ios::binary) << s.substr(1);
                    s = path;
                }
                s = s.c_str();  // up to the first NUL, as a C caller would pass it
                const fmi2String p = s.c_str();
                status = fmi2SetString(c, &vr, 1, &p);
                break;
            }
            case 3: {
                const fmi2ValueReference vr = Reference(in);
                const fmi2Boolean b = in.byte() & 1;
                status = fmi2SetBoolean(c, &vr, 1, &b);
                break;
            }
            case 4:
                // Start time is 0 or a Value drawn for reference 0; no tolerance or stop time is
                // given.
                status = fmi2SetupExperiment(c, fmi2False, 0, in.byte() % 2 ? 0 : Value(in, 0),
                                             fmi2False, 0);
                break;
            case 5:
                status = fmi2EnterInitializationMode(c);
                // Exit runs only after a successful enter, and only a full initialisation resets
                // the caller's time to 0.
                if (status == fmi2OK) status = fmi2ExitInitializationMode(c);
                if (status == fmi2OK) time = 0;
                break;
            case 6:
            case 7: {
                static const double steps[] = {0.04, 0, 0.004, 0.001, 0.1, 0.0137, 0.2, -0.01, NAN};
                const double h = steps[in.byte() % (sizeof steps / sizeof *steps)];
                // dt is looked up by name on each step; if no variable has that name, reference 0
                // is read.
                fmi2ValueReference dtRef = 0;
                for (std::size_t i = 0; i < info.variables.size(); ++i)
                    if (info.variables[i].name == "dt") dtRef = static_cast<fmi2ValueReference>(i);
                double dt = 0;
                // The step is skipped when dt cannot be read or is not positive (NaN included),
                // since the budget divides by it.
                if (fmi2GetReal(c, &dtRef, 1, &dt) != fmi2OK || !(dt > 0)) break;
                // A positive step adds h / dt substeps: h = 0.2 with dt = 0.004 adds 50. Zero,
                // negative and NaN steps add nothing and still reach fmi2DoStep. The count keeps
                // any overshoot, so once past 1000 every later positive step is skipped.
                if (h > 0 && (substeps += h / dt) > kSubstepBudget) break;
                status = fmi2DoStep(c, time, h, fmi2True);
                // time advances only on OK, so after a Discard or Error the next step starts from
                // the same point.
                if (status == fmi2OK) time += h;
                break;
            }
            case 8: {
                fmi2FMUstate s = nullptr;
                status = fmi2GetFMUstate(c, &s);
                // Saved states stay until the end of the run, where all are freed.
                if (status == fmi2OK) states.push_back(s);
                break;
            }
            case 9:
                if (in.byte() % 2 == 0 && !states.empty()) {
                    // Restores one saved state, picked by a byte modulo their number.
                    status = fmi2SetFMUstate(c, states[in.byte() % states.size()]);
                } else if (!bytes.empty()) {
                    // Serialised bytes, some of them changed, read back and set.
                    for (int k = in.byte() % 4; k > 0; --k)
                        bytes[in.byte() % bytes.size()] ^= static_cast<char>(in.byte() | 1);
                    // Each flip above XORs an odd value, so it changes the byte it hits; this
                    // shortening removes byte % size bytes, leaving between 1 and size.
                    if (in.byte() % 4 == 0) bytes.resize(bytes.size() - in.byte() % bytes.size());
                    fmi2FMUstate s = nullptr;
                    // A state read back is set and freed at once, not kept; its set is checked
                    // against the count taken just before it.
                    status = fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &s);
                    if (status == fmi2OK) {
                        const int again = errorsLogged;
                        Expect(fmi2SetFMUstate(c, s), again);
                        fmi2FreeFMUstate(c, &s);
                    }
                }
                break;
            case 10:
                if (!states.empty()) {
                    std::size_t n = 0;
                    // Only the newest saved state is serialised; its bytes replace any earlier
                    // ones and are what case 9 changes and reads back.
                    status = fmi2SerializedFMUstateSize(c, states.back(), &n);
                    if (status == fmi2OK) {
                        bytes.assign(n, 0);
                        status = fmi2SerializeFMUstate(c, states.back(), bytes.data(), n);
                    }
                }
                break;
            default:
                // Two byte values in three choose Terminate, the rest Reset; later operations then
                // run on the terminated or reset instance.
                status = in.byte() % 3 ? fmi2Terminate(c) : fmi2Reset(c);
                break;
        }
        Expect(status, before);

        // Whatever happened, every variable can be read.
        for (fmi2ValueReference vr = 0; vr < info.variables.size(); ++vr) {
            // Each read is checked against its own count, so an error logged by the operation
            // cannot stand in for a failing read's message.
            const int reading = errorsLogged;
            switch (info.variables[vr].type) {
                case fmu::VarType::Real: {
                    double v = 0;
                    Expect(fmi2GetReal(c, &vr, 1, &v), reading);
                    break;
                }
                case fmu::VarType::Integer: {
                    int v = 0;
                    Expect(fmi2GetInteger(c, &vr, 1, &v), reading);
                    break;
                }
                case fmu::VarType::Boolean: {
                    fmi2Boolean v = 0;
                    Expect(fmi2GetBoolean(c, &vr, 1, &v), reading);
                    break;
                }
                case fmu::VarType::String: {
                    fmi2String v = nullptr;
                    // A string read that succeeds must give a non-null pointer; other statuses of
                    // a string read are not checked.
                    if (fmi2GetString(c, &vr, 1, &v) == fmi2OK && v == nullptr) __builtin_trap();
                    break;
                }
            }
        }
    }
    // Saved states are freed before the instance they came from.
    for (fmi2FMUstate& s : states) fmi2FreeFMUstate(c, &s);
    fmi2FreeInstance(c);
    return 0;
}
