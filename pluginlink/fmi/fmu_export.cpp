// The FMI 2.0 co-simulation functions over an fmu::Model: the instance's state
// machine, the argument checks and the host's logger. Nothing here writes to
// the standard streams; every failure reaches the host as fmi2Error (or
// fmi2Fatal) with its reason through the logger.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "fmi2_declarations.h"
#include "fmu_model.h"

// C linkage and default visibility, so the functions keep their unmangled standard names and stay
// exported from the shared library even when other symbols are built hidden.
#define FMI2_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An instance moves from Instantiated to Initialization to StepComplete to Terminated. It enters
// Error when initialisation or a step fails or a call throws, and only fmi2Reset leaves Error.
// Restoring a state returns a terminated instance to StepComplete.
enum class Phase { Instantiated, Initialization, StepComplete, Terminated, Error };

// Everything one fmi2Component points to; fmi2Instantiate creates it and fmi2FreeInstance deletes
// it.
struct Instance {
    std::string name;
    fmi2CallbackFunctions callbacks{};
    // When false, only messages with a status other than fmi2OK reach the logger.
    bool loggingOn = false;
    Phase phase = Phase::Instantiated;
    std::string resourceFolder;
    std::unique_ptr<fmu::Model> model;
    // startTime comes from fmi2SetupExperiment. time is where initialisation, the last successful
    // step or a restored state left the model.
    double startTime = 0;
    double time = 0;
    std::vector<std::string> stringResults;  // what GetString handed out, valid until the next call

    // Silent when the host gave no logger.
    void Log(fmi2Status status, const char* category, const std::string& message) const {
        if (callbacks.logger == nullptr) return;
        if (status == fmi2OK && !loggingOn) return;
        // The message goes as an argument: a '%' in a path must not be read as a format.
        callbacks.logger(callbacks.componentEnvironment, name.c_str(), status, category, "%s",
                         message.c_str());
    }
    // Logs under the error category and returns fmi2Error, so callers can return its result
    // directly; it leaves the phase as it is.
    fmi2Status Fail(const std::string& message) {
        Log(fmi2Error, "logStatusError", message);
        return fmi2Error;
    }
};

// What an fmi2FMUstate handle points to: the model's own bytes and the instance time.
struct SavedState {
    std::vector<char> bytes;
    double time = 0;
};

// Gives "?" only for a value outside the enumerators.
const char* PhaseName(Phase p) {
    switch (p) {
        case Phase::Instantiated:
            return "instantiated";
        case Phase::Initialization:
            return "initialization mode";
        case Phase::StepComplete:
            return "step complete";
        case Phase::Terminated:
            return "terminated";
        case Phase::Error:
            return "error";
    }
    return "?";
}

// The folder of a "file:" resource location (file:///a/b, file:/a/b; %XX decoded).
bool ResourceFolder(const char* location, std::string& folder) {
    if (location == nullptr) return false;
    std::string s = location;
    if (s.rfind("file://", 0) == 0) {
        s = s.substr(7);
        if (s.rfind("localhost/", 0) == 0) s = s.substr(9);
    } else if (s.rfind("file:", 0) == 0) {
        s = s.substr(5);
    } else {
        return false;
    }
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    if (out.empty() || out[0] != '/') return false;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    folder = out;
    return true;
}

// The handle is the Instance pointer fmi2Instantiate handed out; it is cast without any check.
Instance* Get(fmi2Component c) {
    return static_cast<Instance*>(c);
}

// On refusal, logs the function and the current phase name and returns false; the caller then
// returns fmi2Error.
bool Allowed(Instance* in, const char* function, std::initializer_list<Phase> phases) {
    for (Phase p : phases)
        if (in->phase == p) return true;
    in->Log(fmi2Error, "logStatusError",
            std::string(function) + " is not allowed in the state " + PhaseName(in->phase));
    return false;
}

// A value reference is the variable's index in the described list; anything past its end names
// nothing.
const fmu::Variable* Find(unsigned vr) {
    const auto& vars = fmu::Describe().variables;
    return vr < vars.size() ? &vars[vr] : nullptr;
}

// Runs body and turns an exception into fmi2Error: no failure leaves the FMU.
template <class F>
fmi2Status Guard(Instance* in, const char* function, F&& body) {
    // A null handle gives fmi2Error without a log, since there is no logger to reach. An exception
    // puts the instance in Error, which blocks every phase-checked call until fmi2Reset.
    if (in == nullptr) return fmi2Error;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        in->phase = Phase::Error;
        return in->Fail(std::string(function) + ": out of memory");
    } catch (const std::exception& e) {
        in->phase = Phase::Error;
        return in->Fail(std::string(function) + ": " + e.what());
    } catch (...) {
        in->phase = Phase::Error;
        return in->Fail(std::string(function) + ": internal failure");
    }
}

// Checks that a value reference names a variable of the type, and that it may be
// set in the current phase.
std::string CheckSet(const Instance* in, unsigned vr, fmu::VarType type) {
    const fmu::Variable* v = Find(vr);
    if (v == nullptr || v->type != type)
        return "value reference " + std::to_string(vr) + " names no variable of this type";
    if (v->causality == fmu::Causality::Output)
        return "\"" + v->name + "\" is an output and cannot be set";
    const bool beforeStart = in->phase == Phase::Instantiated || in->phase == Phase::Initialization;
    if (v->causality == fmu::Causality::Parameter && v->variability == fmu::Variability::Fixed &&
        !beforeStart)
        return "\"" + v->name + "\" is a fixed parameter: set it before initialisation ends";
    return {};
}

// Sets are refused in Terminated and Error. Values are applied in order, and the first refused one
// stops the call with fmi2Error, leaving the earlier ones set. A count of 0 with null arrays is
// accepted.
template <class T, class SetFn>
fmi2Status SetValues(fmi2Component c, const char* function, const fmi2ValueReference vr[],
                     size_t nvr, const T value[], fmu::VarType type, SetFn&& set) {
    Instance* in = Get(c);
    return Guard(in, function, [&]() -> fmi2Status {
        if (!Allowed(in, function,
                     {Phase::Instantiated, Phase::Initialization, Phase::StepComplete}))
            return fmi2Error;
        if (nvr > 0 && (vr == nullptr || value == nullptr))
            return in->Fail(std::string(function) + ": null array");
        for (size_t i = 0; i < nvr; ++i) {
            std::string e = CheckSet(in, vr[i], type);
            if (e.empty()) e = set(vr[i], value[i]);
            if (!e.empty()) return in->Fail(std::string(function) + ": " + e);
        }
        return fmi2OK;
    });
}

// Gets have no phase check. As with sets, the first bad reference or model error stops the call,
// after earlier entries of value were already filled.
template <class T, class GetFn>
fmi2Status GetValues(fmi2Component c, const char* function, const fmi2ValueReference vr[],
                     size_t nvr, T value[], fmu::VarType type, GetFn&& get) {
    Instance* in = Get(c);
    return Guard(in, function, [&]() -> fmi2Status {
        if (nvr > 0 && (vr == nullptr || value == nullptr))
            return in->Fail(std::string(function) + ": null array");
        for (size_t i = 0; i < nvr; ++i) {
            const fmu::Variable* v = Find(vr[i]);
            if (v == nullptr || v->type != type)
                return in->Fail(std::string(function) + ": value reference " +
                                std::to_string(vr[i]) + " names no variable of this type");
            if (std::string e = get(vr[i], value[i]); !e.empty())
                return in->Fail(std::string(function) + ": " + e);
        }
        return fmi2OK;
    });
}

// The tag's 8 bytes come first, then the time; the model's bytes follow from this offset.
constexpr size_t kStateHeader = 16;  // "ZAVOFMU1" and the time

}  // namespace

FMI2_EXPORT const char* fmi2GetTypesPlatform(void) {
    return "default";
}

FMI2_EXPORT const char* fmi2GetVersion(void) {
    return "2.0";
}

// Only the on/off switch is kept and the categories are ignored. With logging off, messages of
// status fmi2OK are dropped.
FMI2_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t,
                                           const fmi2String[]) {
    if (c == nullptr) return fmi2Error;
    Get(c)->loggingOn = loggingOn != fmi2False;
    return fmi2OK;
}

// A stack Instance holds the name and callbacks first, so each refusal can be logged before
// anything is allocated. Checks run in order: a non-empty name, co-simulation, this FMU's GUID,
// then a file: URI of a folder. Only then is the model created from that folder; an exception from
// it is logged and gives null. The returned handle belongs to the caller until fmi2FreeInstance.
FMI2_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                          fmi2String fmuGUID, fmi2String fmuResourceLocation,
                                          const fmi2CallbackFunctions* functions,
                                          fmi2Boolean /*visible*/, fmi2Boolean loggingOn) {
    Instance probe;
    probe.name = instanceName ? instanceName : "";
    if (functions != nullptr) probe.callbacks = *functions;
    probe.loggingOn = loggingOn != fmi2False;
    const fmu::ModelInfo& info = fmu::Describe();
    if (instanceName == nullptr || *instanceName == '\0') {
        probe.Fail("fmi2Instantiate: the instance needs a name");
        return nullptr;
    }
    if (fmuType != fmi2CoSimulation) {
        probe.Fail("fmi2Instantiate: " + info.modelIdentifier + " supports co-simulation only");
        return nullptr;
    }
    if (fmuGUID == nullptr || info.guid != fmuGUID) {
        probe.Fail("fmi2Instantiate: the GUID \"" + std::string(fmuGUID ? fmuGUID : "") +
                   "\" is not this FMU's (" + info.guid + ")");
        return nullptr;
    }
    std::string folder;
    if (!ResourceFolder(fmuResourceLocation, folder)) {
        probe.Fail("fmi2Instantiate: the resource location \"" +
                   std::string(fmuResourceLocation ? fmuResourceLocation : "") +
                   "\" is not a file: URI of a folder");
        return nullptr;
    }
    try {
        auto in = std::make_unique<Instance>(std::move(probe));
        in->resourceFolder = folder;
        in->model = fmu::CreateModel(folder);
        in->Log(fmi2OK, "logEvents", "instantiated with resources in " + folder);
        return in.release();
    } catch (const std::exception& e) {
        probe.Fail(std::string("fmi2Instantiate: ") + e.what());
        return nullptr;
    }
}

// Deletes the instance and its model; a null handle does nothing.
FMI2_EXPORT void fmi2FreeInstance(fmi2Component c) {
    delete Get(c);
}

// Only the start time is kept; tolerance and stop time are ignored. Allowed only before
// initialisation.
FMI2_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real,
                                           fmi2Real startTime, fmi2Boolean, fmi2Real) {
    Instance* in = Get(c);
    return Guard(in, "fmi2SetupExperiment", [&]() -> fmi2Status {
        if (!Allowed(in, "fmi2SetupExperiment", {Phase::Instantiated})) return fmi2Error;
        if (!std::isfinite(startTime))
            return in->Fail("fmi2SetupExperiment: start time not finite");
        in->startTime = startTime;
        return fmi2OK;
    });
}

FMI2_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    Instance* in = Get(c);
    return Guard(in, "fmi2EnterInitializationMode", [&]() -> fmi2Status {
        if (!Allowed(in, "fmi2EnterInitializationMode", {Phase::Instantiated})) return fmi2Error;
        in->phase = Phase::Initialization;
        return fmi2OK;
    });
}

// The model is initialised at the start time set earlier, or at 0, and on failure the instance
// enters Error. Time starts there, so fmi2GetRealStatus reports it before any step.
FMI2_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    Instance* in = Get(c);
    return Guard(in, "fmi2ExitInitializationMode", [&]() -> fmi2Status {
        if (!Allowed(in, "fmi2ExitInitializationMode", {Phase::Initialization})) return fmi2Error;
        if (fmu::Error e = in->model->Initialize(in->startTime); !e.empty()) {
            in->phase = Phase::Error;
            return in->Fail(e);
        }
        in->time = in->startTime;
        in->phase = Phase::StepComplete;
        return fmi2OK;
    });
}

// Afterwards sets and steps are refused, while gets and saving or restoring a state still work.
FMI2_EXPORT fmi2Status fmi2Terminate(fmi2Component c) {
    Instance* in = Get(c);
    return Guard(in, "fmi2Terminate", [&]() -> fmi2Status {
        if (!Allowed(in, "fmi2Terminate", {Phase::StepComplete})) return fmi2Error;
        in->phase = Phase::Terminated;
        return fmi2OK;
    });
}

// Allowed in every phase and the only way out of Error. The model is created anew from the same
// resource folder and both times go back to 0, so a nonzero start time must be set again before
// initialisation.
FMI2_EXPORT fmi2Status fmi2Reset(fmi2Component c) {
    Instance* in = Get(c);
    return Guard(in, "fmi2Reset", [&]() -> fmi2Status {
        in->model = fmu::CreateModel(in->resourceFolder);
        in->phase = Phase::Instantiated;
        in->startTime = in->time = 0;
        return fmi2OK;
    });
}

// Every getter goes through GetValues, which checks each reference's type before the model is
// asked.
FMI2_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                   fmi2Real value[]) {
    return GetValues(c, "fmi2GetReal", vr, nvr, value, fmu::VarType::Real,
                     [&](unsigned r, fmi2Real& v) { return Get(c)->model->GetReal(r, v); });
}

FMI2_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      fmi2Integer value[]) {
    return GetValues(c, "fmi2GetInteger", vr, nvr, value, fmu::VarType::Integer,
                     [&](unsigned r, fmi2Integer& v) { return Get(c)->model->GetInteger(r, v); });
}

// The model's bool is turned into fmi2True or fmi2False.
FMI2_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      fmi2Boolean value[]) {
    return GetValues(c, "fmi2GetBoolean", vr, nvr, value, fmu::VarType::Boolean,
                     [&](unsigned r, fmi2Boolean& v) {
                         bool b = false;
                         fmu::Error e = Get(c)->model->GetBoolean(r, b);
                         v = b ? fmi2True : fmi2False;
                         return e;
                     });
}

// Each string is kept in stringResults, rebuilt with nvr slots at every call. So the pointers
// handed out stay valid until this instance's next fmi2GetString or its freeing. i follows the
// loop in GetValues, one slot per reference.
FMI2_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     fmi2String value[]) {
    Instance* in = Get(c);
    if (in == nullptr) return fmi2Error;
    in->stringResults.assign(nvr, std::string());
    size_t i = 0;
    return GetValues(c, "fmi2GetString", vr, nvr, value, fmu::VarType::String,
                     [&](unsigned r, fmi2String& v) {
                         std::string& slot = in->stringResults[i++];
                         fmu::Error e = in->model->GetString(r, slot);
                         v = slot.c_str();
                         return e;
                     });
}

// Non-finite values are refused before the model sees them. Find cannot fail here, because
// CheckSet already passed.
FMI2_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                   const fmi2Real value[]) {
    return SetValues(c, "fmi2SetReal", vr, nvr, value, fmu::VarType::Real,
                     [&](unsigned r, fmi2Real v) -> std::string {
                         if (!std::isfinite(v))
                             return Find(r)->name + ": the value is not a finite number";
                         return Get(c)->model->SetReal(r, v);
                     });
}

FMI2_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer value[]) {
    return SetValues(c, "fmi2SetInteger", vr, nvr, value, fmu::VarType::Integer,
                     [&](unsigned r, fmi2Integer v) { return Get(c)->model->SetInteger(r, v); });
}

// Any nonzero value counts as true.
FMI2_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Boolean value[]) {
    return SetValues(
        c, "fmi2SetBoolean", vr, nvr, value, fmu::VarType::Boolean,
        [&](unsigned r, fmi2Boolean v) { return Get(c)->model->SetBoolean(r, v != fmi2False); });
}

// A null element is refused; other strings go to the model.
FMI2_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2String value[]) {
    return SetValues(c, "fmi2SetString", vr, nvr, value, fmu::VarType::String,
                     [&](unsigned r, fmi2String v) -> std::string {
                         if (v == nullptr) return "null string";
                         return Get(c)->model->SetString(r, v);
                     });
}

// A non-null *state is reused and overwritten. Otherwise a new SavedState is allocated, which the
// caller releases with fmi2FreeFMUstate. Allowed after initialisation, including after
// fmi2Terminate.
FMI2_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state) {
    Instance* in = Get(c);
    return Guard(in, "fmi2GetFMUstate", [&]() -> fmi2Status {
        if (state == nullptr) return in->Fail("fmi2GetFMUstate: null state pointer");
        if (!Allowed(in, "fmi2GetFMUstate", {Phase::StepComplete, Phase::Terminated}))
            return fmi2Error;
        auto saved = *state ? static_cast<SavedState*>(*state) : new SavedState;
        saved->bytes = in->model->SaveState();
        saved->time = in->time;
        *state = saved;
        return fmi2OK;
    });
}

// The handle is taken to be a SavedState from fmi2GetFMUstate or fmi2DeSerializeFMUstate. If the
// model refuses the bytes, phase and time stay as they were. Otherwise the instance goes back to
// StepComplete at the saved time.
FMI2_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state) {
    Instance* in = Get(c);
    return Guard(in, "fmi2SetFMUstate", [&]() -> fmi2Status {
        if (state == nullptr) return in->Fail("fmi2SetFMUstate: null state");
        if (!Allowed(in, "fmi2SetFMUstate", {Phase::StepComplete, Phase::Terminated}))
            return fmi2Error;
        const auto* saved = static_cast<const SavedState*>(state);
        if (fmu::Error e = in->model->RestoreState(saved->bytes); !e.empty())
            return in->Fail("fmi2SetFMUstate: " + e);
        in->time = saved->time;
        in->phase = Phase::StepComplete;
        return fmi2OK;
    });
}

// No phase check. The caller's handle is cleared, so freeing it a second time deletes null.
FMI2_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state) {
    if (c == nullptr || state == nullptr) return fmi2Error;
    delete static_cast<SavedState*>(*state);
    *state = nullptr;
    return fmi2OK;
}

// Header plus the model's bytes: a state of 100 model bytes needs 116.
FMI2_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state,
                                                  size_t* size) {
    Instance* in = Get(c);
    return Guard(in, "fmi2SerializedFMUstateSize", [&]() -> fmi2Status {
        if (state == nullptr || size == nullptr)
            return in->Fail("fmi2SerializedFMUstateSize: null argument");
        *size = kStateHeader + static_cast<const SavedState*>(state)->bytes.size();
        return fmi2OK;
    });
}

// The buffer must be exactly the size fmi2SerializedFMUstateSize gave. The tag goes first, then
// the time as its raw bytes, then the model's bytes.
FMI2_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state,
                                             fmi2Byte serializedState[], size_t size) {
    Instance* in = Get(c);
    return Guard(in, "fmi2SerializeFMUstate", [&]() -> fmi2Status {
        if (state == nullptr || serializedState == nullptr)
            return in->Fail("fmi2SerializeFMUstate: null argument");
        const auto* saved = static_cast<const SavedState*>(state);
        if (size != kStateHeader + saved->bytes.size())
            return in->Fail(
                "fmi2SerializeFMUstate: the buffer is not the size that "
                "fmi2SerializedFMUstateSize gave");
        std::memcpy(serializedState, "ZAVOFMU1", 8);
        std::memcpy(serializedState + 8, &saved->time, sizeof saved->time);
        std::memcpy(serializedState + kStateHeader, saved->bytes.data(), saved->bytes.size());
        return fmi2OK;
    });
}

// Needs at least a full header that starts with the tag. The time is copied with memcpy because
// the bytes may be unaligned. If the time is refused, the new state is freed and *state is left
// untouched. On success any state *state already held is freed and replaced.
FMI2_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[],
                                               size_t size, fmi2FMUstate* state) {
    Instance* in = Get(c);
    return Guard(in, "fmi2DeSerializeFMUstate", [&]() -> fmi2Status {
        if (serializedState == nullptr || state == nullptr)
            return in->Fail("fmi2DeSerializeFMUstate: null argument");
        if (size < kStateHeader || std::memcmp(serializedState, "ZAVOFMU1", 8) != 0)
            return in->Fail("fmi2DeSerializeFMUstate: these bytes are not a state of this FMU");
        auto saved = std::make_unique<SavedState>();
        std::memcpy(&saved->time, serializedState + 8, sizeof saved->time);
        saved->bytes.assign(serializedState + kStateHeader, serializedState + size);
        // Checked now, so a bad state is refused here and not at fmi2SetFMUstate.
        if (!std::isfinite(saved->time))
            return in->Fail("fmi2DeSerializeFMUstate: these bytes are not a state of this FMU");
        delete static_cast<SavedState*>(*state);
        *state = saved.release();
        return fmi2OK;
    });
}

// Not provided: every call with a handle logs and returns fmi2Error, as do the two derivative
// functions after it.
FMI2_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[],
                                                    size_t, const fmi2ValueReference[], size_t,
                                                    const fmi2Real[], fmi2Real[]) {
    Instance* in = Get(c);
    return in ? in->Fail("fmi2GetDirectionalDerivative is not provided") : fmi2Error;
}

FMI2_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[],
                                                   size_t, const fmi2Integer[], const fmi2Real[]) {
    Instance* in = Get(c);
    return in ? in->Fail("fmi2SetRealInputDerivatives is not provided") : fmi2Error;
}

FMI2_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[],
                                                    size_t, const fmi2Integer[], fmi2Real[]) {
    Instance* in = Get(c);
    return in ? in->Fail("fmi2GetRealOutputDerivatives is not provided") : fmi2Error;
}

// Allowed only in StepComplete, and a step size of 0 is accepted. A model failure enters Error. On
// success the time becomes point plus step, so 2.0 and 0.01 give 2.01.
FMI2_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                  fmi2Real communicationStepSize, fmi2Boolean) {
    Instance* in = Get(c);
    return Guard(in, "fmi2DoStep", [&]() -> fmi2Status {
        if (!Allowed(in, "fmi2DoStep", {Phase::StepComplete})) return fmi2Error;
        if (!std::isfinite(communicationStepSize) || communicationStepSize < 0)
            return in->Fail("fmi2DoStep: the step size must be a finite number of at least 0");
        if (!std::isfinite(currentCommunicationPoint))
            return in->Fail("fmi2DoStep: the communication point is not finite");
        if (fmu::Error e = in->model->DoStep(currentCommunicationPoint, communicationStepSize);
            !e.empty()) {
            in->phase = Phase::Error;
            return in->Fail("fmi2DoStep at t = " + std::to_string(currentCommunicationPoint) +
                            ": " + e);
        }
        in->time = currentCommunicationPoint + communicationStepSize;
        return fmi2OK;
    });
}

// fmi2DoStep finishes before returning and never gives fmi2Pending, so there is nothing to cancel
// and every call is an error.
FMI2_EXPORT fmi2Status fmi2CancelStep(fmi2Component c) {
    Instance* in = Get(c);
    return in ? in->Fail("fmi2CancelStep: steps are never pending") : fmi2Error;
}

// No status is kept: *value is set to fmi2OK, but every kind answers fmi2Discard.
FMI2_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind, fmi2Status* value) {
    if (c == nullptr || value == nullptr) return fmi2Error;
    *value = fmi2OK;
    return fmi2Discard;
}

// Answers only the last successful time, taken from the instance time that initialisation, steps
// and restored states set.
FMI2_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
    if (c == nullptr || value == nullptr) return fmi2Error;
    if (s != fmi2LastSuccessfulTime) return fmi2Discard;
    *value = Get(c)->time;
    return fmi2OK;
}

// No integer status exists, so a call with both pointers gives fmi2Discard.
FMI2_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind,
                                            fmi2Integer* value) {
    return c && value ? fmi2Discard : fmi2Error;
}

// Answers only fmi2Terminated, and always with fmi2False, whatever the phase.
FMI2_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s,
                                            fmi2Boolean* value) {
    if (c == nullptr || value == nullptr) return fmi2Error;
    if (s != fmi2Terminated) return fmi2Discard;
    *value = fmi2False;
    return fmi2OK;
}

// Like the integer status: no string status exists.
FMI2_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind,
                                           fmi2String* value) {
    return c && value ? fmi2Discard : fmi2Error;
}
