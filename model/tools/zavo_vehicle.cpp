// zavo-vehicle: small command-line tool for vehicle definition files.
//   zavo-vehicle defaults OUT.def   write the built-in vehicle
//   zavo-vehicle check FILE.def     read a file, print its values and the result
#include <cstdio>
#include <cstring>

#include "vehicle_model.h"

namespace {

// The full help; the manual page zavo-vehicle(1) is written from it.
const char* kHelp = R"(NAME
    zavo-vehicle - write or check a zavo vehicle definition file

SYNOPSIS
    zavo-vehicle defaults OUT.def
    zavo-vehicle check FILE.def

DESCRIPTION
    A vehicle definition file (.def) holds the vehicle's parameters as
    keyword and value pairs, one pair per line. zavo-vehicle writes the
    built-in vehicle as such a file, or reads one as the simulator does and
    prints the main values it took, then "result 1" when the file was read
    or "result 0" when it was not.

COMMANDS
    defaults OUT.def     write the built-in vehicle into OUT.def
    check FILE.def       read FILE.def and print its values and the result
    --help               this text

EXIT STATUS
    0 on success, 1 when the file cannot be written or read, 2 on bad
    arguments.
)";

int Usage() {
    std::fprintf(stderr,
                 "usage: zavo-vehicle defaults OUT.def\n"
                 "       zavo-vehicle check FILE.def\n");
    return 2;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 3) return Usage();
    VehicleModel model;
    if (std::strcmp(argv[1], "defaults") == 0) {
        model.UseBuiltInParameters();
        return model.WriteVehicleFile(argv[2]) == 1 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "check") == 0) {
        const int result = model.ReadVehicleFile(argv[2]);
        Print(model);
        std::printf("result %d\n", result);
        return result == 1 ? 0 : 1;
    }
    return Usage();
}
