#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "shell/run_log.h"
#include "shell/simulation_loop.h"

// The "Logging" toggle and the log side of "Export Log": opens the chosen file,
// hands it to the model's row writer and raises the loop's logging flag; stops
// in reverse order.
class RunLogSession {
  public:
    // attach gives the model's row writer the open file (null when logging stops).
    RunLogSession(SimulationLoop& loop, std::function<void(std::FILE*)> attach)
        : loop_(loop), attach_(std::move(attach)) {}
    ~RunLogSession() { stop(); }

    // Starts logging into the chosen path (".csv" added when it has no "."); false
    // when the file cannot be created, and logging stays off.
    bool start(const std::string& chosenPath);
    // Stops logging and closes the file; false when rows could not be written.
    bool stop();

    bool logging() const { return file_.isOpen(); }
    // The file chosen last in this run (with its extension), empty when none.
    const std::string& lastPath() const { return file_.lastPath(); }
    // Why the last start failed.
    const std::string& lastError() const { return file_.lastError(); }
    // The log the export reads: the last chosen one, else the default name.
    std::string exportSource() const;

  private:
    SimulationLoop& loop_;
    std::function<void(std::FILE*)> attach_;
    RunLogFile file_;
};
