/*
 * Parses the arguments of the headless mode into HeadlessOptions and supplies its manual text.
 * ParseHeadlessOptions walks the arguments once. Bare flags set booleans directly, while each
 * option that takes a value is looked up in a table of setter closures. The closures are built by
 * three factories (number, integer, text) that check the text and write it into a field of the
 * options or into a local. After the walk, options that depend on each other are checked together,
 * and the first error found ends parsing as the returned message.
 */
#include "shell/headless_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "shell/settings.h"

namespace {

// Accepts only when strtod consumed the whole string, reported no range error and gave a finite
// result, so "0.5x", "1e999", "nan" and "inf" are all refused.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno only on failure, so a value left over from an earlier call would otherwise
    // refuse good input.
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(out);
}

bool ToInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno != 0 || v < -2147483647L || v > 2147483647L)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Formats range bounds for error messages with %g, e.g. 0.001 stays "0.001" and 1e7 prints as
// "1e+07".
std::string Short(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

// Options that are not given keep whatever the caller's HeadlessOptions already holds. For a value
// option given twice the last one wins, except --fmu, which appends, and --fmu-map, which refuses
// a second map.
std::string ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& o) {
    using Setter = std::function<std::string(const std::string&)>;
    // Targets are plain values or optionals (set only when the option is given).
    auto number = [](auto& target, double lo, double hi, const char* what) -> Setter {
        // The target is captured by reference, which works for double and optional<double> alike;
        // the range is inclusive, so "--steer 1.5" returns "--steer must be a number from -1 to 1,
        // not "1.5"" and leaves steer unchanged.
        return [&target, lo, hi, what](const std::string& v) -> std::string {
            double d;
            if (!ToDouble(v, d) || d < lo || d > hi)
                return std::string(what) + " must be a number from " + Short(lo) + " to " +
                       Short(hi) + ", not \"" + v + "\"";
            target = d;
            return {};
        };
    };
    // Integer counterpart of number: "--buttons 16" is refused because the mask range is 0 to 15.
    auto integer = [](auto& target, int lo, int hi, const char* what) -> Setter {
        return [&target, lo, hi, what](const std::string& v) -> std::string {
            int i;
            if (!ToInt(v, i) || i < lo || i > hi)
                return std::string(what) + " must be an integer from " + std::to_string(lo) +
                       " to " + std::to_string(hi) + ", not \"" + v + "\"";
            target = i;
            return {};
        };
    };
    // Any text is accepted, including an empty one from "--log=".
    auto text = [](std::string& target) -> Setter {
        return [&target](const std::string& v) -> std::string {
            target = v;
            return {};
        };
    };
    // -1 marks "not given" because both valid ranges start at 0; they are folded into the pedal
    // after the loop.
    double throttle = -1, brake = -1;
    // Keyed by the exact option name; every setter refers to fields of o or to the locals above,
    // which outlive the loop that calls them.
    const std::map<std::string, Setter> valued = {
        {"--duration", number(o.duration, kDurationMin, kDurationMax, "--duration")},
        {"--input", text(o.inputPath)},
        {"--steer", number(o.steer, -1, 1, "--steer")},
        {"--pedal", number(o.pedal, -1, 1, "--pedal")},
        {"--throttle", number(throttle, 0, 1, "--throttle")},
        {"--brake", number(brake, 0, 1, "--brake")},
        {"--buttons", integer(o.buttons, 0, 15, "--buttons")},
        {"--log", text(o.logPath)},
        {"--export-animation", text(o.exportPath)},
        {"--export-from", text(o.exportFrom)},
        {"--dt", number(o.dt, DtFromSetting(kDtSettingMin), DtFromSetting(kDtSettingMax), "--dt")},
        {"--subsample", integer(o.subsample, kSubsampleMin, kSubsampleMax, "--subsample")},
        {"--subplug", integer(o.subplug, kSubplugMin, kSubplugMax, "--subplug")},
        {"--world", text(o.worldPath)},
        {"--vehicle", text(o.vehiclePath)},
        {"--settings", text(o.settingsPath)},
        {"--vehicle-index", integer(o.vehicleIndex, 0, 6, "--vehicle-index")},
        {"--lockstep-timeout", integer(o.lockstepTimeoutMs, 1, 600000, "--lockstep-timeout")},
        {"--wait-plugins", integer(o.waitPlugins, 0, 6, "--wait-plugins")},
        {"--idle-timeout", number(o.idleTimeout, 0.001, 1e7, "--idle-timeout")},
        {"--plugin-address", text(o.pluginAddress)},
        {"--plugin-port", integer(o.pluginPort, 0, 65535, "--plugin-port")},
        {"--fmu",
         [&o](const std::string& v) -> std::string {
             // Each --fmu starts a new entry with no map, and the command-line order of the FMUs
             // is kept.
             o.fmus.push_back({v, ""});
             return {};
         }},
        {"--fmu-map",
         [&o](const std::string& v) -> std::string {
             // A map always belongs to the latest --fmu, so "--fmu a.fmu --fmu-map a.map --fmu
             // b.fmu" maps only a.fmu.
             if (o.fmus.empty()) return "--fmu-map comes after the --fmu it maps";
             if (!o.fmus.back().mapPath.empty()) return "one --fmu-map per --fmu";
             o.fmus.back().mapPath = v;
             return {};
         }},
    };
    // i moves one extra step inside the body when the value is taken from the next argument.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at their first '=', so "--dt=0.01" gives
        // name "--dt" and value "0.01", while "-h" is never split.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Accepted and skipped, since the arguments may still hold the switch that selects this
        // mode.
        if (name == "--headless") continue;
        if (name == "--realtime") {
            o.realtime = true;
            continue;
        }
        if (name == "--lockstep") {
            o.lockstep = true;
            continue;
        }
        if (name == "--end-with-plugins") {
            o.endWithPlugins = true;
            continue;
        }
        if (name == "--metrics") {
            o.metrics = true;
            continue;
        }
        if (name == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        // The error quotes the whole argument, "=value" included, as the user typed it.
        const auto it = valued.find(name);
        if (it == valued.end()) return "unknown option \"" + args[i] + "\" (see --help)";
        if (!hasValue) {
            // The next argument is taken verbatim even when it starts with '-', which is what lets
            // "--steer -0.5" and "--pedal -1" through.
            if (i + 1 >= args.size()) return name + " needs a value";
            value = args[++i];
        }
        // Parsing stops at the first refused value; setters that ran before it have already
        // written into o.
        if (std::string err = it->second(value); !err.empty()) return err;
    }
    // The pedal runs from negative throttle to positive brake, so "--throttle 0.4" sets pedal -0.4
    // and "--brake 0.3" sets 0.3. Either one replaces any --pedal, whatever the order of the
    // arguments.
    if (throttle >= 0 && brake >= 0) return "--throttle and --brake exclude each other";
    if (throttle >= 0) o.pedal = -throttle;
    if (brake >= 0) o.pedal = brake;
    // --export-from only names the log to read, so it needs a file to write the animation to.
    if (!o.exportFrom.empty() && o.exportPath.empty())
        return "--export-from needs --export-animation FILE";
    // An export needs a log to read: either the one this run writes or an existing one.
    if (!o.exportPath.empty() && o.exportFrom.empty() && o.logPath.empty())
        return "--export-animation needs the run log: give --log FILE (or --export-from LOG)";
    // Tests whether the optional was given, not whether its value is nonzero.
    if (o.idleTimeout && !o.lockstep) return "--idle-timeout needs --lockstep";
    return {};
}

// A raw string literal with static storage, so the pointer stays valid for the whole program. The
// text is written by hand and not built from the option table above.
const char* HeadlessUsage() {
    return R"(NAME
    zavo --headless - run the vehicle simulator without a window

SYNOPSIS
    zavo --headless [--duration SECONDS] [--realtime] [--input FILE |
         --steer S --throttle T | --brake B | --pedal P --buttons MASK]
         [--log FILE] [--export-animation FILE [--export-from LOG]]
         [--dt SECONDS] [--subsample N] [--subplug N]
         [--world FILE] [--vehicle FILE] [--settings FILE] [--quiet]
         [--metrics]
         [--lockstep [--lockstep-timeout MS | --idle-timeout S]]
         [--wait-plugins N]
         [--end-with-plugins]
         [--plugin-address ADDR] [--plugin-port N]
         [--fmu CONTROLLER.fmu [--fmu-map FILE]]...

DESCRIPTION
    Loads the vehicle definition and the scenery world as the window does
    (settings "VehicleDef" and "VRML Scene"; the bundled demo world and
    default vehicle when those files do not exist), places the vehicle at the
    world's start pose and runs simulation ticks of "subsample" substeps of
    "dt" seconds. At the end it prints the five status-bar texts and a summary
    line with the simulated seconds, the wall-clock seconds and the real-time
    factor. The world must hold the node "CAR0".

OPTIONS
    --duration SECONDS   simulated time to run (default 10); the run stops
                         after the first tick that reaches it
    --realtime           pace the ticks by the timer period (subsample * dt),
                         as the window does; default: as fast as possible
    --input FILE         driver inputs, CSV lines "time,steer,pedal[,buttons]"
                         (an optional header line; '#' comments); each row is
                         held until the next row's time; times count the
                         run's simulated time, which a reset does not restart
    --steer S            constant steering, -1..1 (+1 full left)
    --throttle T         constant throttle, 0..1
    --brake B            constant brake, 0..1
    --pedal P            constant pedal value, -1..1 (negative throttle,
                         positive brake)
    --buttons MASK       constant buttons, bit 0..3 = buttons 1..4
                         (1 reverse, 4 = button 3 reset)
    --log FILE           write the run log (".csv" appended when the name has
                         no ".")
    --export-animation FILE
                         after the run, write the VRML animation of the log
    --export-from LOG    export this existing log; no simulation is run
    --dt SECONDS         substep length, 0.001 to 0.1 (overrides the setting "dt")
    --subsample N        substeps per tick, 1 to 100 (overrides "subsample")
    --subplug N          substeps per plug-in exchange, 1 to 10000 (overrides
                         "subplug")
    --world FILE         scenery world (overrides "VRML Scene")
    --vehicle FILE       vehicle definition (overrides "VehicleDef")
    --vehicle-index N    vehicle body of the world to drive, 0..6 (default 0)
    --settings FILE      settings profile to read (default $ZAVO_SETTINGS,
                         else zavo.ini in the user's configuration folder)
    --quiet              print only errors (and the line of --metrics)
    --metrics            print as the last line "Metrics name=value ..."
                         with the run's figures, worked out from the rows
                         the log would hold (with or without --log):
                         distance_m, top_speed_mps, peak_lat_acc_mps2,
                         peak_lon_acc_mps2, max_road_offset_m, resets and
                         sim_s, as a study computes them
    --lockstep           lock-step co-simulation: every plug-in exchange waits
                         until each registered plug-in has sent its request,
                         so a controller may run faster than real time and
                         runs repeat exactly
    --lockstep-timeout MS
                         longest wait of one exchange (default 2000); a
                         plug-in that is later is passed over for that exchange
    --idle-timeout S     with --lockstep: wait for every plug-in at every
                         exchange, however long it takes (none is passed
                         over), and end the run (log closed, summary
                         printed) when one has sent nothing for S seconds
    --wait-plugins N     before the first tick, wait (up to 60 s) until N
                         plug-ins have registered
    --end-with-plugins   end the run (log closed, summary printed) before the
                         first tick that finds no plug-in connected; also
                         when the plug-ins --wait-plugins waits for leave
                         before their first exchange
    --plugin-address ADDR
                         listen for plug-ins on this IPv4 address only (e.g.
                         127.0.0.1); default: the setting "PluginAddress",
                         else all local addresses
    --plugin-port N      plug-in port (default 9001); 0 picks a free port and
                         prints "Plug-in port N" first
    --fmu CONTROLLER.fmu run a co-simulation FMU (FMI 2.0, linux64 binary) as
                         a plug-in: at every plug-in exchange (subplug
                         substeps) its inputs get the vehicle's states, it
                         steps over the interval, and its outputs are written
                         to the states, in lock-step. Variables match states
                         by name (zavo.STATES: "road_offset", "steer",
                         "position[1]" for a vector's first element); an FMU
                         with a variable that matches no state is refused.
                         A failing step ends the run (log closed, exit 1).
                         May be given more than once
    --fmu-map FILE       for the --fmu before it: lines "VARIABLE = STATE"
                         ('#' comments) naming the state of each variable
                         whose name is not a state's
    --help               this text

ENVIRONMENT
    ZAVO_HOME            folder of the bundled data (demo world, vehicles)
    ZAVO_SETTINGS        settings profile used when --settings is not given

SIGNALS
    Ctrl-C (SIGINT), SIGTERM and SIGHUP end the run as its end does: the log
    closed with its last row whole, the summary printed. A second one ends
    the program at once.

EXIT STATUS
    0 on success; 1 on bad options, unreadable files, a world without "CAR0",
    a refused or failing FMU or a failed export; 128 + the signal's number
    for a run ended by a signal (130 for Ctrl-C).
)";
}
