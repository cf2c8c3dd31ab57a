// vimbel-host: runs a small model of vimbel blocks against a simulator.
//   vimbel-host MODEL STEPS [--var NAME=VALUE]... [--give-up-polls N]
// MODEL lists one block per line: its state number and up to three values
// ("k" = the step number). Prints the outputs of every block for each step.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "standin_host.h"
#include "vimbel_link.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: vimbel-host MODEL STEPS [--var NAME=VALUE]... [--give-up-polls N]\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<ModelBlock> blocks;
    std::string error;
    if (!file || !ReadModel(text.str(), blocks, error)) {
        std::cerr << "vimbel-host: " << (error.empty() ? "cannot read the model" : error) << "\n";
        return 2;
    }
    const int steps = std::atoi(argv[2]);
    vimbel::Timing timing;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--var" && i + 1 < argc) {
            std::string v = argv[++i];
            auto eq = v.find('=');
            if (eq == std::string::npos) return 2;
            TheMexWorkspace().base[v.substr(0, eq)] = mxArray{v.substr(eq + 1)};
        } else if (a == "--give-up-polls" && i + 1 < argc) {
            timing.client.maxWouldBlock = std::atoi(argv[++i]);
        } else {
            std::cerr << "vimbel-host: unknown option " << a << "\n";
            return 2;
        }
    }
    vimbel::TheLink().SetTiming(timing);
    StandinSimulation sim(blocks);
    RunResult result = sim.Run(steps);
    for (std::size_t k = 0; k < result.outputs.size(); ++k) {
        std::printf("%zu:", k);
        for (const auto& y : result.outputs[k]) std::printf(" [%g %g %g]", y[0], y[1], y[2]);
        std::printf("\n");
    }
    if (!result.error.empty()) {
        std::printf("error: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
