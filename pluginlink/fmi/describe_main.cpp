// Writes the modelDescription.xml of the FMU model it is linked with.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "fmu_model.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " OUTPUT.xml\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << fmu::ModelDescriptionXml(fmu::Describe());
    out.close();
    if (!out) {
        std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
