#pragma once

// Runs the blocks of a small model through the S-function callbacks in
// Simulink's order: sizes and sample times, start, then step after step the
// outputs of every block, and terminate at the end or after an error.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "simstruc.h"

struct ModelBlock {
    // Input port values; "k" stands for the step number (0, 1, ...).
    std::array<std::string, 4> inputs{"0", "0", "0", "0"};
};

// Reads a model: one block per line with up to four input values, # comments.
bool ReadModel(const std::string& text, std::vector<ModelBlock>& blocks, std::string& error);

struct RunResult {
    std::vector<std::vector<std::array<double, 3>>> outputs;  // [step][block]
    std::string error;  // the stop message or error status, empty after a clean run
    bool stopped = false;
};

class StandinSimulation {
  public:
    explicit StandinSimulation(std::vector<ModelBlock> blocks) : blocks_(std::move(blocks)) {}
    // Called before each step with the step number; false ends the run.
    std::function<bool(int)> beforeStep;
    RunResult Run(int steps);
    const std::vector<SimStruct>& structs() const { return structs_; }

  private:
    std::vector<ModelBlock> blocks_;
    std::vector<SimStruct> structs_;
};
