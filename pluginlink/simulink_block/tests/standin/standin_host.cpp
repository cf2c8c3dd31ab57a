/*
 * Parses a line-based model into blocks and drives them through the S-function callbacks, one
 * SimStruct per block. Run sets sizes and sample times for every block, then starts blocks in
 * order until one sets an error status. Each step then fills the four inputs of each block, calls
 * outputs and records y. Finally it terminates the blocks whose start returned. A MexStop thrown
 * anywhere ends the run with stopped set.
 */
#include "standin_host.h"

#include <cstdlib>
#include <sstream>

#include "sfunction_callbacks.h"

bool ReadModel(const std::string& text, std::vector<ModelBlock>& blocks, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        auto hash = line.find('#');
        // Text after # is dropped, so a line holding only a comment adds no block.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        ModelBlock block;
        std::string word;
        int count = 0;
        while (words >> word) {
            char* end = nullptr;
            std::strtod(word.c_str(), &end);
            // Each word must parse fully as a number or be k, and a fifth word fails: "700 k 2 3
            // 4" is rejected on the 4.
            if (count == 4 || (word != "k" && *end != '\0')) {
                error = "line " + std::to_string(lineNumber) + ": bad input " + word;
                return false;
            }
            block.inputs[static_cast<std::size_t>(count++)] = word;
        }
        if (count > 0) blocks.push_back(block);
    }
    return true;
}

RunResult StandinSimulation::Run(int steps) {
    SFunctionCallbacks sf = SFunctionEntry();
    RunResult result;
    structs_.assign(blocks_.size(), SimStruct{});
    auto failed = [&](SimStruct& S) {
        if (!S.errorStatus) return false;
        result.error = S.errorStatus;
        return true;
    };
    // Incremented only after start returns, so a block whose start threw is not terminated.
    std::size_t started = 0;
    try {
        for (auto& S : structs_) sf.initializeSizes(&S);
        for (auto& S : structs_) sf.initializeSampleTimes(&S);
        bool ok = true;
        for (auto& S : structs_) {
            sf.start(&S);
            ++started;
            if (failed(S)) {
                ok = false;
                break;
            }
        }
        for (int k = 0; ok && k < steps; ++k) {
            // A false beforeStep ends the run before that step's output row exists.
            if (beforeStep && !beforeStep(k)) break;
            result.outputs.emplace_back();
            for (std::size_t b = 0; ok && b < structs_.size(); ++b) {
                SimStruct& S = structs_[b];
                for (int i = 0; i < 4; ++i) {
                    const std::string& v = blocks_[b].inputs[static_cast<std::size_t>(i)];
                    S.u[i] = v == "k" ? k : std::strtod(v.c_str(), nullptr);
                }
                sf.outputs(&S, 0);
                result.outputs.back().push_back({S.y[0], S.y[1], S.y[2]});
                // An error status set in outputs skips the later blocks of this step and all later
                // steps; the row still holds the failing block's y.
                ok = !failed(S);
            }
        }
    } catch (const MexStop& stop) {
        result.error = stop.what();
        result.stopped = true;
    }
    // Simulink terminates every started block, also after an error.
    for (std::size_t b = 0; b < started; ++b) sf.terminate(&structs_[b]);
    return result;
}
