#pragma once

// The logic of the Simulink block vimbel, shared by every block instance of
// the MATLAB process: one connection, the block table, the per-step exchange.
// The S-function layer (vimbel.cpp) calls it from the Simulink callbacks.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin_client.h"
#include "protocol.h"

namespace vimbel {

// What the block needs of MATLAB.
class Environment {
  public:
    virtual ~Environment() = default;
    virtual void Print(const std::string& text) = 0;
    // A text variable, from the global workspace or else the base workspace.
    virtual std::optional<std::string> Variable(const std::string& name) = 0;
    virtual void Sleep(int ms) = 0;
};

struct Timing {
    int startDelayMs = 500;  // after initialising the link, before connecting
    int greetDelayMs = 20;   // before the greeting
    int endDelayMs = 100;    // before the socket is shut down at the end
    plugin::ClientTiming client;
};

// How a callback ended: on, with the block's error status set, or stopped at once.
struct Outcome {
    enum class Kind { Ok, ErrorStatus, Stop };
    Kind kind = Kind::Ok;
    const char* message = nullptr;  // valid until the next error of the link
    bool ok() const { return kind == Kind::Ok; }
};

inline constexpr const char* kCouldNotCreateSocket = "Could not Create Socket";
inline constexpr const char* kTooManyBlocks = "Too many ZAVO blocks: at most 256 in one model.";

class VimbelLink {
  public:
    void SetTiming(const Timing& timing) { timing_ = timing; }
    const Timing& timing() const { return timing_; }

    Outcome Start(Environment& env);
    // One output call of the block whose turn it is: u = input port (4), y = output (3).
    Outcome Outputs(Environment& env, const double* u, double* y);
    void Terminate(Environment& env);

    int blockCount() const { return blockCount_; }
    bool connected() const { return connection_ != nullptr; }

  private:
    Outcome Check(Environment& env, const plugin::PluginConnection::Result& r);
    Outcome Fail(Outcome::Kind kind, std::string message);
    Outcome Exchange(Environment& env);
    Outcome RegisterBlock(Environment& env, int b, const double* u, double* y);

    Timing timing_;
    std::unique_ptr<plugin::PluginConnection> connection_;
    int blockCount_ = 0;
    std::array<int, plugin::kClientMaxBlocks> numbers_{};
    std::array<int, plugin::kClientMaxBlocks> offset_{};  // float position in request or reply
    int current_ = 0;
    plugin::ClientStep step_;
    std::string message_;
};

// The process-wide link that every block instance uses.
VimbelLink& TheLink();

}  // namespace vimbel
