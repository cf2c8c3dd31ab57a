#pragma once

#include <optional>
#include <string>
#include <vector>

// Command line of `zavo --headless`.
struct HeadlessOptions {
    double duration = 10.0;  // simulated seconds
    bool realtime = false;   // paced by the timer period, as the window runs
    std::string inputPath;   // CSV of time,steer,pedal[,buttons]
    double steer = 0;        // constant steerInput when there is no input file
    double pedal = 0;        // constant throttleBrake (negative throttle, positive brake)
    int buttons = 0;         // constant button mask
    std::string logPath;
    std::string exportPath;  // animation file written from the log after the run
    std::string exportFrom;  // export this existing log instead of simulating
    std::optional<double> dt;
    std::optional<int> subsample;
    std::optional<int> subplug;
    std::string worldPath;
    std::string vehiclePath;
    std::string settingsPath;
    int vehicleIndex = 0;
    // Plug-in server.
    bool lockstep = false;              // each exchange waits for every plug-in's request
    int lockstepTimeoutMs = 2000;       // how long one exchange waits
    std::optional<double> idleTimeout;  // seconds: wait for every plug-in, end the run after this
    int waitPlugins = 0;                // before the run, wait for this many plug-ins
    bool endWithPlugins = false;        // end the run once no plug-in is connected
    std::string pluginAddress;          // listening address; else setting "PluginAddress", else all
    std::optional<int> pluginPort;      // 0 = any free port (printed); default 9001
    // Controller FMUs, each with its map file ("" = match by name).
    struct Fmu {
        std::string path;
        std::string mapPath;
    };
    std::vector<Fmu> fmus;
    bool quiet = false;
    bool metrics = false;  // print the run's figures ("Metrics ...") at the end
    bool help = false;
};

// Parses the arguments after the program name (--headless may be among them).
// Returns an empty string on success, else the error to show.
std::string ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& options);

// The manual page text of --help.
const char* HeadlessUsage();
