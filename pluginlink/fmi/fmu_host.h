// Loading and running FMI 2.0 co-simulation FMUs: the archive is checked and
// unpacked into a private temporary folder, modelDescription.xml read, the
// linux64 binary loaded and its functions called in the standard's order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fmi2_declarations.h"

namespace fmu {

struct HostVariable {
    std::string name;
    unsigned valueReference = 0;
    std::string type;         // Real, Integer, Boolean, String, Enumeration
    std::string causality;    // parameter, input, output, local, ...
    std::string variability;  // constant, fixed, tunable, discrete, continuous
    std::string start;
};

struct Description {
    std::string fmiVersion;
    std::string modelName;
    std::string guid;
    std::string coSimulationIdentifier;  // empty: no co-simulation
    bool modelExchange = false;
    bool canGetAndSetState = false;
    std::vector<HostVariable> variables;

    const HostVariable* Find(const std::string& name) const;
};

// Reads modelDescription.xml; false with the reason in error.
bool ReadDescription(const std::string& xmlPath, Description& description, std::string& error);

// Unpacks an FMU archive into folder (which must exist). Entry names that would
// leave the folder, links, and archives past the size limits are refused.
bool UnpackFmu(const std::string& archivePath, const std::string& folder, std::string& error);

// One loaded FMU: the unpacked folder (removed again when this is destroyed), its
// description and the functions of its binary.
class LoadedFmu {
  public:
    // The archive (or an already unpacked folder) as a co-simulation FMU; null
    // with the reason in error when it is not one this host can run.
    static std::unique_ptr<LoadedFmu> Load(const std::string& path, std::string& error);
    ~LoadedFmu();
    LoadedFmu(const LoadedFmu&) = delete;
    LoadedFmu& operator=(const LoadedFmu&) = delete;

    const Description& description() const { return description_; }
    const std::string& folder() const { return folder_; }
    std::string ResourceUri() const;

    struct Functions {
        fmi2GetVersionTYPE* getVersion = nullptr;
        fmi2InstantiateTYPE* instantiate = nullptr;
        fmi2FreeInstanceTYPE* freeInstance = nullptr;
        fmi2SetupExperimentTYPE* setupExperiment = nullptr;
        fmi2EnterInitializationModeTYPE* enterInitializationMode = nullptr;
        fmi2ExitInitializationModeTYPE* exitInitializationMode = nullptr;
        fmi2TerminateTYPE* terminate = nullptr;
        fmi2ResetTYPE* reset = nullptr;
        fmi2GetRealTYPE* getReal = nullptr;
        fmi2GetIntegerTYPE* getInteger = nullptr;
        fmi2GetBooleanTYPE* getBoolean = nullptr;
        fmi2GetStringTYPE* getString = nullptr;
        fmi2SetRealTYPE* setReal = nullptr;
        fmi2SetIntegerTYPE* setInteger = nullptr;
        fmi2SetBooleanTYPE* setBoolean = nullptr;
        fmi2SetStringTYPE* setString = nullptr;
        fmi2DoStepTYPE* doStep = nullptr;
        // Optional (canGetAndSetFMUstate, canSerializeFMUstate).
        fmi2GetFMUstateTYPE* getFMUstate = nullptr;
        fmi2SetFMUstateTYPE* setFMUstate = nullptr;
        fmi2FreeFMUstateTYPE* freeFMUstate = nullptr;
        fmi2SerializedFMUstateSizeTYPE* serializedFMUstateSize = nullptr;
        fmi2SerializeFMUstateTYPE* serializeFMUstate = nullptr;
        fmi2DeSerializeFMUstateTYPE* deSerializeFMUstate = nullptr;
    };
    const Functions& functions() const { return functions_; }

  private:
    LoadedFmu() = default;
    std::string folder_;
    bool ownsFolder_ = false;
    void* handle_ = nullptr;
    Description description_;
    Functions functions_;
};

// One instance of a loaded FMU. Every call returns false on a status worse than
// fmi2Warning, with the FMU's own messages (from its logger) in lastError().
class Instance {
  public:
    Instance(const LoadedFmu& fmu, const std::string& name);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Instantiate();
    // SetupExperiment and EnterInitializationMode.
    bool EnterInitialization(double startTime);
    bool ExitInitialization();
    bool DoStep(double t, double h);
    bool Terminate();
    bool Reset();

    bool SetReal(unsigned vr, double value);
    bool SetBoolean(unsigned vr, bool value);
    bool SetString(unsigned vr, const std::string& value);
    bool SetInteger(unsigned vr, int value);
    bool GetReal(unsigned vr, double& value);
    bool GetInteger(unsigned vr, int& value);
    bool GetBoolean(unsigned vr, bool& value);
    bool GetString(unsigned vr, std::string& value);
    // By name (the variable must exist).
    bool SetReal(const std::string& name, double value);
    double Real(const std::string& name);

    fmi2Component component() const { return component_; }
    const LoadedFmu& fmu() const { return fmu_; }
    const std::string& lastError() const { return lastError_; }
    // Every message the FMU logged, one per line.
    const std::string& log() const { return log_; }

  private:
    bool Check(fmi2Status status, const char* function);
    static void Logger(fmi2ComponentEnvironment env, fmi2String instance, fmi2Status status,
                       fmi2String category, fmi2String message, ...);

    const LoadedFmu& fmu_;
    std::string name_;
    fmi2Component component_ = nullptr;
    fmi2CallbackFunctions callbacks_{};
    std::string lastError_;
    std::string pending_;  // messages logged during the current call
    std::string log_;
};

}  // namespace fmu
