// zavo-vehicle: small command-line tool for vehicle definition files.
//   zavo-vehicle defaults OUT.def   write the built-in vehicle
//   zavo-vehicle check FILE.def     read a file, print its values or its problems
//   zavo-vehicle ranges             the range of every keyword, as JSON
#include <cstdio>
#include <cstring>

#include <string>

#include "vehicle_model.h"
#include "vehicle_validation.h"

namespace {

// The full help; the manual page zavo-vehicle(1) is written from it.
const char* kHelp = R"(NAME
    zavo-vehicle - write or check a zavo vehicle definition file

SYNOPSIS
    zavo-vehicle defaults OUT.def
    zavo-vehicle check FILE.def
    zavo-vehicle ranges

DESCRIPTION
    A vehicle definition file (.def) holds the vehicle's parameters as
    keyword and value pairs, one pair per line; "//" starts a comment.
    zavo-vehicle writes the built-in vehicle as such a file, or checks one
    as the simulator does before it uses it: every required keyword once,
    no unknown keyword, every value a number written in full, finite and
    within its range, and the values fitting together (masses and inertias
    for their springs and dampers, inertias for the body, the centre of
    gravity between the axles). A good file
    prints its main values and "result 1"; a refused one prints every
    problem on standard error, one per line as FILE:LINE: KEYWORD VALUE:
    what is allowed, and "result 0".

COMMANDS
    defaults OUT.def     write the built-in vehicle into OUT.def
    check FILE.def       check FILE.def; print its values or its problems
    ranges               print the range of every keyword as JSON: a list
                         of {"keyword", "min", "max", "unit", "description"}
    --help               this text
    --version            print the version

EXIT STATUS
    0 on success, 1 when the file cannot be written, does not exist or is
    refused, 2 on bad arguments.
)";

// Returns 2 so callers can return its result directly as the bad-arguments exit status.
int Usage() {
    std::fprintf(stderr,
                 "usage: zavo-vehicle defaults OUT.def\n"
                 "       zavo-vehicle check FILE.def\n"
                 "       zavo-vehicle ranges\n");
    return 2;
}

// The inertias come from the state, not the parameters. Only wheel 0's spin inertia is printed,
// since both reading a definition and the built-in setup give every wheel the same value.
void Print(const VehicleModel& model) {
    const VehicleParameters& p = model.parameters();
    const VehicleState& s = model.state();
    std::printf("VEHICLE %s\n", p.vehicleName.c_str());
    std::printf("VLENGTH %g VWIDTH %g VHEIGHT %g\n", p.VLENGTH, p.VWIDTH, p.VHEIGHT);
    std::printf("ALENGTH %g BLENGTH %g ANCHOR_HEIGHT %g TF %g TR %g\n", p.ALENGTH, p.BLENGTH,
                p.ANCHOR_HEIGHT, p.TF, p.TR);
    std::printf("CG %g %g %g M %g MT %g RMAX %g\n", p.CG_X, p.CG_Y, p.CG_Z, p.M, p.MT, p.RMAX);
    std::printf("INERTIA %g %g %g W %g\n", s.inertia(0, 0), s.inertia(1, 0), s.inertia(2, 0),
                s.wheels[0].spinInertia);
}

// Wraps text in double quotes and puts a backslash before each quote or backslash; every other
// character is copied as it is. For example, a"b becomes "a\"b".
std::string JsonString(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

void PrintRanges() {
    std::printf("[\n");
    const std::vector<KeywordRange> ranges = DefinitionRanges();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const KeywordRange& r = ranges[i];
        // Every object but the last gets a trailing comma, tested by i + 1 < size, so the output
        // is one JSON list. min and max print with up to 15 significant digits.
        std::printf(
            "  {\"keyword\": %s, \"min\": %.15g, \"max\": %.15g, \"unit\": %s, "
            "\"description\": %s}%s\n",
            JsonString(r.keyword).c_str(), r.min, r.max, JsonString(r.unit).c_str(),
            JsonString(r.description).c_str(), i + 1 < ranges.size() ? "," : "");
    }
    std::printf("]\n");
}

}  // namespace

// --help, -h, --version and ranges need exactly one argument; defaults and check need exactly two,
// and any other count is a usage error.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zavo-vehicle %s\n", ZAVO_PACKAGE_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "ranges") == 0) {
        PrintRanges();
        return 0;
    }
    if (argc != 3) return Usage();
    VehicleModel model;
    if (std::strcmp(argv[1], "defaults") == 0) {
        // Sets the built-in parameters and the inertias derived from them, so the file holds
        // those. WriteVehicleFile's 1 becomes exit status 0.
        model.UseBuiltInParameters();
        return model.WriteVehicleFile(argv[2]) == 1 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "check") == 0) {
        // A missing file is not refused: ReadVehicleFile leaves definitionProblems empty, shows
        // its message and loads the built-in vehicle. The values printed are then the built-in
        // ones, while result is 0 and the exit status is 1.
        const int result = model.ReadVehicleFile(argv[2]);
        if (!model.definitionProblems().empty()) {
            std::fprintf(stderr, "zavo-vehicle: %s was refused:\n%s", argv[2],
                         ProblemsText(model.definitionProblems()).c_str());
        } else {
            Print(model);
        }
        std::printf("result %d\n", result);
        return result == 1 ? 0 : 1;
    }
    return Usage();
}
