#pragma once

#include <sys/types.h>

#include <string>

// The simulator's end of the engine sound program: starts it as a child
// process (fixed path, no shell), waits for its ready line and hands it the
// speed position once per tick without ever blocking the loop.
class EngineSoundProcess {
  public:
    EngineSoundProcess() = default;
    ~EngineSoundProcess() { Stop(); }
    EngineSoundProcess(const EngineSoundProcess&) = delete;
    EngineSoundProcess& operator=(const EngineSoundProcess&) = delete;

    // Starts `program` and waits up to `timeoutMs` for its "ready" line.
    // False (and the link off, the child ended) when either fails.
    bool Start(const std::string& program, int timeoutMs = 5000);
    // Position p as the tick computes it; sent clamped to 0..100. A value that
    // does not fit into the pipe right now is dropped.
    void SendPosition(int p);
    // Closes the program's input and reaps it.
    void Stop();
    bool Connected() const { return pid_ > 0; }

    // Position for an engine speed value (100 x the vehicle speed).
    static int PositionForEngineSpeed(double engineSpeed) {
        return static_cast<int>((engineSpeed - 500.0) / 100.0);
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;  // write end of the child's standard input
};
