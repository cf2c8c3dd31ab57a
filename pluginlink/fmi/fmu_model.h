// What one FMU model supplies to the shared FMI 2.0 co-simulation layer
// (fmu_export.cpp): its variables, its GUID and the operations the standard's
// functions map onto. The layer owns the state machine, the argument checks and
// the logger; a model only computes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fmu {

enum class VarType { Real, Integer, Boolean, String };
enum class Causality { Parameter, Input, Output };
enum class Variability { Fixed, Tunable, Discrete, Continuous };

struct Variable {
    std::string name;
    VarType type = VarType::Real;
    Causality causality = Causality::Output;
    Variability variability = Variability::Continuous;
    std::string unit;
    std::string description;
    std::string start;  // inputs and parameters: the start value as text
    std::optional<double> min, max;
};

struct ModelInfo {
    std::string modelName;
    std::string modelIdentifier;  // the binary's name without ".so"
    std::string guid;
    std::string description;
    std::vector<Variable> variables;  // value reference = position
    double defaultStepSize = 0.04;
};

// The model's answer to a call: empty when it went well, else the reason.
using Error = std::string;

class Model {
  public:
    virtual ~Model() = default;
    virtual Error GetReal(unsigned vr, double& value) const = 0;
    virtual Error GetInteger(unsigned vr, int& value) const = 0;
    virtual Error GetBoolean(unsigned vr, bool& value) const = 0;
    virtual Error GetString(unsigned vr, std::string& value) const = 0;
    virtual Error SetReal(unsigned vr, double value) = 0;
    virtual Error SetInteger(unsigned vr, int value) = 0;
    virtual Error SetBoolean(unsigned vr, bool value) = 0;
    virtual Error SetString(unsigned vr, const std::string& value) = 0;
    // End of initialisation: the parameters are fixed from here on.
    virtual Error Initialize(double startTime) = 0;
    virtual Error DoStep(double currentTime, double stepSize) = 0;
    // The state a host can save, restore and store in bytes.
    virtual std::vector<char> SaveState() const = 0;
    virtual Error RestoreState(const std::vector<char>& bytes) = 0;
};

// Supplied once by each FMU binary.
const ModelInfo& Describe();
// A new instance; resourceFolder is the FMU's resources folder.
std::unique_ptr<Model> CreateModel(const std::string& resourceFolder);

// The modelDescription.xml of the model (FMI 2.0, co-simulation).
std::string ModelDescriptionXml(const ModelInfo& info);

}  // namespace fmu
