// zavo-vehicle: small command-line tool for vehicle definition files.
//   zavo-vehicle defaults OUT.def   write the built-in vehicle
//   zavo-vehicle check FILE.def     read a file, print its values and the result
#include <cstdio>
#include <cstring>

#include "vehicle_model.h"

namespace {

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
