// modelDescription.xml of an fmu::ModelInfo.
#include <charconv>
#include <string>

#include "fmu_model.h"

namespace fmu {

namespace {

// Makes text fit inside a double-quoted attribute or a comment-free element: "a<b" becomes
// "a&lt;b". The apostrophe is passed through, which works because every attribute below uses
// double quotes.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Number(double v) {
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back as the same double,
    // independent of locale, so 0.04 is written "0.04".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

const char* TypeName(VarType t) {
    switch (t) {
        case VarType::Real:
            return "Real";
        case VarType::Integer:
            return "Integer";
        case VarType::Boolean:
            return "Boolean";
        case VarType::String:
            return "String";
    }
    // Reached only for a value outside the enumerators; the same holds for the two functions
    // below.
    return "Real";
}

const char* CausalityName(Causality c) {
    switch (c) {
        case Causality::Parameter:
            return "parameter";
        case Causality::Input:
            return "input";
        case Causality::Output:
            return "output";
    }
    return "output";
}

const char* VariabilityName(Variability v) {
    switch (v) {
        case Variability::Fixed:
            return "fixed";
        case Variability::Tunable:
            return "tunable";
        case Variability::Discrete:
            return "discrete";
        case Variability::Continuous:
            return "continuous";
    }
    return "continuous";
}

}  // namespace

std::string ModelDescriptionXml(const ModelInfo& info) {
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"" + Escape(info.modelName) +
         "\" guid=\"" + Escape(info.guid) + "\" description=\"" + Escape(info.description) +
         "\" generationTool=\"zavo\" variableNamingConvention=\"structured\" "
         "numberOfEventIndicators=\"0\">\n";
    // The capability flags are fixed for every model, matching the Model interface, which must
    // always offer SaveState and RestoreState.
    x += "  <CoSimulation modelIdentifier=\"" + Escape(info.modelIdentifier) +
         "\" canHandleVariableCommunicationStepSize=\"true\" canGetAndSetFMUstate=\"true\" "
         "canSerializeFMUstate=\"true\" canBeInstantiatedOnlyOncePerProcess=\"false\" "
         "canNotUseMemoryManagementFunctions=\"true\" needsExecutionTool=\"false\"/>\n";

    // Each distinct unit once, in the order of first use; the linear search is quadratic in the
    // number of variables.
    std::vector<std::string> unitNames;
    for (const Variable& v : info.variables) {
        if (v.unit.empty()) continue;
        bool seen = false;
        for (const std::string& u : unitNames) seen = seen || u == v.unit;
        if (!seen) unitNames.push_back(v.unit);
    }
    if (!unitNames.empty()) {
        x += "  <UnitDefinitions>\n";
        for (const std::string& u : unitNames) x += "    <Unit name=\"" + Escape(u) + "\"/>\n";
        x += "  </UnitDefinitions>\n";
    }
    x += "  <LogCategories>\n";
    x += "    <Category name=\"logStatusError\" description=\"Errors\"/>\n";
    x += "    <Category name=\"logEvents\" description=\"Instantiation and resets\"/>\n";
    x += "  </LogCategories>\n";
    x += "  <DefaultExperiment startTime=\"0\" stepSize=\"" + Number(info.defaultStepSize) +
         "\"/>\n";

    x += "  <ModelVariables>\n";
    for (std::size_t i = 0; i < info.variables.size(); ++i) {
        const Variable& v = info.variables[i];
        // The comment carries the 1-based position that ModelStructure's Unknown index refers to,
        // while valueReference is the 0-based position: the third variable gets comment 3 and
        // valueReference 2.
        x += "    <!-- " + std::to_string(i + 1) + " -->\n";
        x += "    <ScalarVariable name=\"" + Escape(v.name) + "\" valueReference=\"" +
             std::to_string(i) + "\" causality=\"" + CausalityName(v.causality) +
             "\" variability=\"" + VariabilityName(v.variability) + "\"";
        if (!v.description.empty()) x += " description=\"" + Escape(v.description) + "\"";
        // Outputs are calculated and carry no start value; parameters and inputs instead always
        // get a start attribute below, even when start is empty.
        if (v.causality == Causality::Output) x += " initial=\"calculated\"";
        x += ">\n      <";
        x += TypeName(v.type);
        if (!v.unit.empty()) x += " unit=\"" + Escape(v.unit) + "\"";
        if (v.min) x += " min=\"" + Number(*v.min) + "\"";
        if (v.max) x += " max=\"" + Number(*v.max) + "\"";
        if (v.causality != Causality::Output) x += " start=\"" + Escape(v.start) + "\"";
        x += "/>\n    </ScalarVariable>\n";
    }
    x += "  </ModelVariables>\n";

    // Outputs and InitialUnknowns list the same set, every output: for variables [parameter,
    // output, output] both hold index 2 and index 3.
    x += "  <ModelStructure>\n    <Outputs>\n";
    for (std::size_t i = 0; i < info.variables.size(); ++i)
        if (info.variables[i].causality == Causality::Output)
            x += "      <Unknown index=\"" + std::to_string(i + 1) + "\"/>\n";
    x += "    </Outputs>\n    <InitialUnknowns>\n";
    for (std::size_t i = 0; i < info.variables.size(); ++i)
        if (info.variables[i].causality == Causality::Output)
            x += "      <Unknown index=\"" + std::to_string(i + 1) + "\"/>\n";
    x += "    </InitialUnknowns>\n  </ModelStructure>\n";
    x += "</fmiModelDescription>\n";
    return x;
}

}  // namespace fmu
