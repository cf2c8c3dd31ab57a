/*
 * Connects a co-simulation FMU to the vehicle's plug-in state table and runs it in lock-step with
 * the simulation loop. Open matches every input and output variable to a state, by map entry or by
 * its own name. It then initialises the instance, borrows each output state from the table and
 * writes the first outputs into it. Each Exchange copies states into the inputs, steps the FMU and
 * writes the outputs back through the borrowed states; after one failure it does nothing more.
 * ControllerFmuService serves the plug-in server before stepping every controller, keeps its own
 * simulated time, and rewrites status pane 1 so it counts the FMUs and every value not taken.
 */
#include "controller_fmu.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/state_names.h"
#include "plugin_server.h"

namespace fmu {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so "  steer " gives "steer"; a string
// of only those characters gives an empty one.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

// A trailing "[n]" picks vector element n-1, with n only 1, 2 or 3, so "position[2]" gives element
// 1 while "x[0]" or "x[01]" fail. The rest is looked up as a state name. target is written only
// when the whole text is accepted.
bool ParseStateTarget(const std::string& text, StateTarget& target) {
    std::string name = Trim(text);
    int element = -1;
    if (!name.empty() && name.back() == ']') {
        const auto open = name.find('[');
        if (open == std::string::npos) return false;
        const std::string digits = name.substr(open + 1, name.size() - open - 2);
        if (digits != "1" && digits != "2" && digits != "3") return false;
        element = digits[0] - '1';
        name = name.substr(0, open);
    }
    if (name.empty()) return false;
    int index = StateNumberOf(name);
    // StateNumberOf giving 0 means no known name, so the text is read as a state number. It must
    // be an integer with nothing after it, not 0, and within 100000 either way. Its sign is
    // dropped, so "-9" and "9" both give index 9.
    if (index == 0) {
        char* end = nullptr;
        const long n = std::strtol(name.c_str(), &end, 10);
        if (*end != '\0' || n == 0 || n < -100000 || n > 100000) return false;
        index = static_cast<int>(n < 0 ? -n : n);
    }
    target = {index, element};
    return true;
}

// Reads the file line by line, cutting each at '#' and skipping blank ones. With '=', everything
// after it, trimmed, is the state, so spaces may appear there. Without '=', exactly two words are
// needed: a third clears the state and fails the line. The first bad line stops the read with its
// error and leaves the entries before it in map. A variable named twice keeps its last state.
std::string ReadFmuMap(const std::string& path, std::map<std::string, std::string>& map) {
    std::ifstream in(path);
    if (!in) return "cannot read the map file \"" + path + "\"";
    std::string line;
    int number = 0;
    // Counted before the skip, so comments and blank lines keep the numbers in messages equal to
    // the file's lines.
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = Trim(line);
        if (line.empty()) continue;
        std::string variable, state;
        if (const auto eq = line.find('='); eq != std::string::npos) {
            variable = Trim(line.substr(0, eq));
            state = Trim(line.substr(eq + 1));
        } else {
            std::istringstream words(line);
            std::string extra;
            words >> variable >> state >> extra;
            if (!extra.empty()) state.clear();
        }
        if (variable.empty() || state.empty())
            return path + ":" + std::to_string(number) + ": expected \"VARIABLE = STATE\", not \"" +
                   line + "\"";
        map[variable] = state;
    }
    return {};
}

std::unique_ptr<ControllerFmu> ControllerFmu::Open(const std::string& path,
                                                   const std::map<std::string, std::string>& map,
                                                   plugin::PluginStateTable& states,
                                                   std::string& error) {
    const std::string label = "the FMU \"" + path + "\"";
    std::unique_ptr<ControllerFmu> c(new ControllerFmu);
    c->states_ = &states;
    c->fmu_ = LoadedFmu::Load(path, error);
    if (!c->fmu_) {
        error = label + " was refused: " + error;
        return nullptr;
    }
    const Description& d = c->fmu_->description();
    // The description's model name, else the file name without its extension: "/x/lane.fmu" gives
    // "lane".
    c->name_ = d.modelName.empty() ? std::filesystem::path(path).stem().string() : d.modelName;
    // Every map key must be a variable of the FMU, so a misspelt entry refuses the FMU instead of
    // being ignored.
    for (const auto& [variable, state] : map)
        if (d.Find(variable) == nullptr) {
            error = label + " was refused: the map names \"" + variable +
                    "\", which is no variable of the FMU";
            return nullptr;
        }
    // Only inputs and outputs are exchanged; other causalities are skipped. An unmapped variable
    // is looked up by its own name.
    for (const HostVariable& v : d.variables) {
        if (v.causality != "input" && v.causality != "output") continue;
        const auto mapped = map.find(v.name);
        const std::string stateText = mapped != map.end() ? mapped->second : v.name;
        StateTarget target;
        const bool found = ParseStateTarget(stateText, target);
        const plugin::StateKind kind =
            found ? states.KindOf(target.index) : plugin::StateKind::None;
        // A scalar state takes only a bare name and a vector state only an element. So "position"
        // alone for a vector, or "steer[1]" for a scalar, is refused, as is a text naming no
        // state.
        const bool fits = kind == plugin::StateKind::Scalar
                              ? target.element < 0
                              : kind == plugin::StateKind::Vector && target.element >= 0;
        if (!fits) {
            error = label + " was refused: its " + v.causality + " \"" + v.name + "\"" +
                    (mapped != map.end() ? " (mapped to \"" + stateText + "\")" : "") +
                    " matches no state of the vehicle (names as in zavo.STATES, \"position[1]\" "
                    "for a vector's element; or map it with --fmu-map)";
            return nullptr;
        }
        if (v.type != "Real" && v.type != "Integer" && v.type != "Boolean") {
            error = label + " was refused: its " + v.causality + " \"" + v.name + "\" is a " +
                    v.type + "; only numbers are exchanged";
            return nullptr;
        }
        (v.causality == "input" ? c->inputs_ : c->outputs_)
            .push_back({v.valueReference, v.name, v.type, target, Trim(stateText)});
    }
    // Made only once every link is checked. The three calls run in this order with start time 0
    // and stop at the first failure.
    c->instance_ = std::make_unique<Instance>(*c->fmu_, c->name_);
    Instance& in = *c->instance_;
    if (!in.Instantiate() || !in.EnterInitialization(0) || !in.ExitInitialization()) {
        error = label + " was refused: " + in.lastError();
        return nullptr;
    }
    // Each output state is lent once, even when several outputs write elements of the same vector.
    // Its three-float buffer starts from the state's current value, so elements no output writes
    // keep their value when the whole buffer is written back.
    for (const Link& out : c->outputs_) {
        auto& lent = c->lent_[out.state.index];
        if (!lent) {
            lent = states.Lend(out.state.index);
            lent->PointSlotHere();
            std::vector<float>& value = c->written_[out.state.index];
            value.assign(3, 0.0f);
            states.Read(out.state.index, value.data());
        }
    }
    // The FMU's initial outputs reach the states before the first exchange. On failure c is
    // destroyed, and its destructor hands the lent states back.
    if (!c->WriteOutputs()) {
        error = label + " was refused: " + c->error_;
        return nullptr;
    }
    return c;
}

ControllerFmu::~ControllerFmu() {
    // The model's own fields keep the last values written, as when a plug-in leaves.
    for (auto& [index, lent] : lent_) {
        lent->StoreIntoModel();
        lent->PointSlotAtModel();
    }
}

// Reads every output as a double: Real as is, Integer converted, Boolean as 1 or 0. A failed read
// stops before any state is written. A value a state cannot hold is counted, the first one's text
// is kept, and it is skipped, so its buffer element keeps its last value. Scalars use element 0 of
// their buffer.
bool ControllerFmu::WriteOutputs() {
    for (const Link& out : outputs_) {
        double value = 0;
        bool ok;
        if (out.type == "Real") {
            ok = instance_->GetReal(out.valueReference, value);
        } else if (out.type == "Integer") {
            int i = 0;
            ok = instance_->GetInteger(out.valueReference, i);
            value = i;
        } else {
            bool b = false;
            ok = instance_->GetBoolean(out.valueReference, b);
            value = b ? 1 : 0;
        }
        if (!ok) {
            error_ = instance_->lastError();
            return false;
        }
        if (!plugin::StateCanTake(value)) {
            if (refusedWrites_++ == 0)
                firstRefusal_ = plugin::RefusedWriteText(
                    value, "state " + out.stateText + " (its output \"" + out.variable + "\")");
            continue;
        }
        written_[out.state.index][out.state.element < 0 ? 0 : out.state.element] =
            static_cast<float>(value);
    }
    // Each lent state is written once from its buffer, after all outputs are read.
    for (auto& [index, lent] : lent_) lent->Write(written_[index].data());
    return true;
}

// Each input reads its whole state into a three-float buffer and takes its element, or element 0
// for a scalar. Integer inputs are truncated toward zero, so 2.7 gives 2 and -0.5 gives 0. Boolean
// inputs are true for any nonzero value.
bool ControllerFmu::Exchange(double t, double h) {
    if (failed_) return false;
    float value[3] = {0, 0, 0};
    for (const Link& in : inputs_) {
        states_->Read(in.state.index, value);
        const double v = value[in.state.element < 0 ? 0 : in.state.element];
        bool ok;
        if (in.type == "Real") {
            ok = instance_->SetReal(in.valueReference, v);
        } else if (in.type == "Integer") {
            ok = instance_->SetInteger(in.valueReference, static_cast<int>(v));
        } else {
            ok = instance_->SetBoolean(in.valueReference, v != 0);
        }
        if (!ok) {
            error_ = instance_->lastError();
            failed_ = true;
            return false;
        }
    }
    // error_ may already hold the reason WriteOutputs gave, which is kept; otherwise the
    // instance's last error is used. failed_ makes every later call return false at once.
    if (!instance_->DoStep(t, h) || !WriteOutputs()) {
        if (error_.empty()) error_ = instance_->lastError();
        failed_ = true;
        return false;
    }
    return true;
}

std::string ControllerFmu::Summary() const {
    auto list = [](const std::vector<Link>& links) {
        std::string s;
        for (const Link& l : links) s += (s.empty() ? "" : ", ") + l.variable;
        return s;
    };
    return name_ + ": " + std::to_string(inputs_.size()) + " inputs (" + list(inputs_) + "), " +
           std::to_string(outputs_.size()) + " outputs (" + list(outputs_) + ")";
}

// The count before is 0 because Open already wrote the first outputs, so refusals made while
// opening are added to the total and reported now. Re-sending the last server text makes pane 1
// include the new FMU.
void ControllerFmuService::Add(std::unique_ptr<ControllerFmu> controller) {
    controllers_.push_back(std::move(controller));
    NoteRefusals(*controllers_.back(), 0);  // its first outputs are written when it opens
    setPaneText(1, lastCount_);
}

// An index past the end is ignored. The refusal count is reported before erasing, because erasing
// destroys the controller, whose destructor returns its states to the model. refusedTotal_ keeps
// its count.
void ControllerFmuService::Remove(std::size_t i) {
    if (i >= controllers_.size()) return;
    const ControllerFmu& c = *controllers_[i];
    if (c.refusedWrites() > 0 && onRefusedWrite)
        onRefusedWrite("the FMU " + c.name() + " was taken out of the loop; " +
                       std::to_string(c.refusedWrites()) +
                       " non-finite output value(s) it gave were not taken");
    controllers_.erase(controllers_.begin() + static_cast<std::ptrdiff_t>(i));
    setPaneText(1, lastCount_);
}

// Adds only the change since before to the total. The message is sent only on a controller's first
// refusal, so each FMU reports once while running.
void ControllerFmuService::NoteRefusals(const ControllerFmu& c, long before) {
    const long now = c.refusedWrites();
    if (now == before) return;
    refusedTotal_ += now - before;
    if (before == 0 && onRefusedWrite)
        onRefusedWrite("the FMU " + c.name() + " " + c.firstRefusal());
}

// All controllers step from the same time_, which advances by one interval after them all. A
// failed controller stays in the list and returns false at once. Pane 1 is rewritten only when the
// refusal count changed.
void ControllerFmuService::servePlugins() {
    if (inner_ != nullptr) inner_->servePlugins();
    const long refusedBefore = refusedTotal_;
    for (auto& c : controllers_) {
        const long before = c->refusedWrites();
        c->Exchange(time_, interval_);
        NoteRefusals(*c, before);
    }
    time_ += interval_;
    if (refusedTotal_ != refusedBefore) setPaneText(1, lastCount_);
}

// Other panes, and pane 1 text not starting with "Plugins=", pass through. The server's text is
// kept in lastCount_ so that Add, Remove and new refusals can rebuild the pane. The digits after
// the eight characters of "Plugins=" are the live connections, and the FMUs are added to them:
// "Plugins=2" with one FMU shows "Plugins=3".
void ControllerFmuService::setPaneText(int pane, const std::string& text) {
    if (pane != 1 || text.rfind("Plugins=", 0) != 0) {
        panes_.setPaneText(pane, text);
        return;
    }
    lastCount_ = text;
    const std::size_t end = text.find_first_not_of("0123456789", 8);
    const int live = std::atoi(text.substr(8, end - 8).c_str());
    std::string rest = end == std::string::npos ? "" : text.substr(end);
    if (refusedTotal_ > 0) {
        // One count of values not taken, the connections' and the FMUs' together.
        const std::string mark = plugin::kRefusedCountText;
        long refused = refusedTotal_;
        // A count the server already put in the text is added to the FMUs' count, and its mark is
        // removed up to the closing parenthesis. So 4 from the server and 2 from the FMUs show one
        // mark with 6.
        if (const auto at = rest.find(mark); at != std::string::npos) {
            const auto close = rest.find(')', at);
            refused += std::atol(rest.c_str() + at + mark.size());
            rest.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
        }
        rest += mark + std::to_string(refused) + ")";
    }
    panes_.setPaneText(
        1, "Plugins=" + std::to_string(live + static_cast<int>(controllers_.size())) + rest);
}

// The first failed controller in list order; failed controllers stay in the list until removed.
const ControllerFmu* ControllerFmuService::failure() const {
    for (const auto& c : controllers_)
        if (c->failed()) return c.get();
    return nullptr;
}

}  // namespace fmu
