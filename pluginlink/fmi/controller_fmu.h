// Controller FMUs in the simulator: a co-simulation FMU whose inputs are fed
// from the vehicle's states and whose outputs are written to them at every
// plug-in exchange, in lock-step. Variables are matched to states by name (the
// state names of the Python package; "position[1]" is a vector's first
// element) or by a map file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fmu_host.h"
#include "plugin_ports.h"
#include "plugin_states.h"

namespace fmu {

// A state and, for a vector, its element (0..2); element -1 for a scalar.
struct StateTarget {
    int index = 0;
    int element = -1;
};

// "steer", "position[2]", "1001[2]", "-9" (the sign is ignored): false when it names
// no state of the model.
bool ParseStateTarget(const std::string& text, StateTarget& target);

// A map file: one "VARIABLE STATE" or "VARIABLE = STATE" per line, '#' comments.
// Returns an empty string, else the error with its line number.
std::string ReadFmuMap(const std::string& path, std::map<std::string, std::string>& map);

class ControllerFmu {
  public:
    // Loads, checks and initialises the FMU; null with the reason in error. The
    // state table must outlive the controller.
    static std::unique_ptr<ControllerFmu> Open(const std::string& path,
                                               const std::map<std::string, std::string>& map,
                                               plugin::PluginStateTable& states,
                                               std::string& error);
    ~ControllerFmu();

    // One exchange: inputs from the states, a step of h from t, outputs to the states.
    // False (and the reason in error()) when the FMU failed; it is not called again.
    bool Exchange(double t, double h);

    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    bool failed() const { return failed_; }
    // "name: 3 inputs (road_offset, ...), 2 outputs (steer, throttle)".
    std::string Summary() const;
    // Output values not taken because a state cannot hold them (NaN, infinite, beyond
    // float range); the state keeps its value. The first one's text, empty before it.
    long refusedWrites() const { return refusedWrites_; }
    const std::string& firstRefusal() const { return firstRefusal_; }

  private:
    struct Link {
        unsigned valueReference;
        std::string variable;
        std::string type;
        StateTarget state;
        std::string stateText;  // as mapped or named
    };
    ControllerFmu() = default;
    bool WriteOutputs();

    std::string name_;
    plugin::PluginStateTable* states_ = nullptr;
    std::unique_ptr<LoadedFmu> fmu_;
    std::unique_ptr<Instance> instance_;
    std::vector<Link> inputs_, outputs_;
    std::map<int, std::unique_ptr<plugin::LentState>> lent_;
    std::map<int, std::vector<float>> written_;
    bool failed_ = false;
    std::string error_;
    long refusedWrites_ = 0;
    std::string firstRefusal_;
};

// The simulation loop's plug-in service with controller FMUs next to the plug-in
// server: each exchange serves the server, then steps every FMU over the interval.
// Status pane 1 counts the FMUs with the connections.
class ControllerFmuService : public PluginService, public StatusPanes {
  public:
    // panes: the real status panes; give the server's service this object as its panes.
    ControllerFmuService(StatusPanes& panes, double interval)
        : panes_(panes), interval_(interval) {}
    void SetInner(PluginService* inner) { inner_ = inner; }
    // The simulated time between exchanges (the loop's timing can change).
    void SetInterval(double interval) { interval_ = interval; }
    void Add(std::unique_ptr<ControllerFmu> controller);
    // Takes controller i out of the loop (its states go back to the model).
    void Remove(std::size_t i);

    void servePlugins() override;
    void setPaneText(int pane, const std::string& text) override;

    // The first FMU that failed, or null.
    const ControllerFmu* failure() const;
    // Output values not taken, over every FMU run so far (also those removed).
    long refusedWrites() const { return refusedTotal_; }
    // An FMU's first output value not taken ("the FMU name wrote NaN to ..."), and its
    // count when it is taken out of the loop.
    std::function<void(const std::string& text)> onRefusedWrite;
    const std::vector<std::unique_ptr<ControllerFmu>>& controllers() const { return controllers_; }

  private:
    StatusPanes& panes_;
    double interval_;
    PluginService* inner_ = nullptr;
    std::vector<std::unique_ptr<ControllerFmu>> controllers_;
    void NoteRefusals(const ControllerFmu& c, long before);

    double time_ = 0;
    std::string lastCount_ = "Plugins=0";
    long refusedTotal_ = 0;
};

}  // namespace fmu
