// Checking a vehicle definition before anything uses it: the text, every
// keyword and number, and the physical ranges of the values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definition_keywords.h"
#include "vehicle_parameters.h"

// Largest definition file accepted; a real one is a few kilobytes.
inline constexpr std::size_t kMaxDefinitionBytes = 1u << 20;

// The distance between the axles, ALENGTH - BLENGTH, must lie in this range.
inline constexpr double kWheelbaseMin = 0.3, kWheelbaseMax = 25.0;

// One thing wrong with a definition, as the user should read it.
struct DefinitionProblem {
    std::string file;     // path as given; empty for text that came from no file
    int line = 0;         // 1-based; 0 when the problem belongs to no line
    std::string keyword;  // empty when the problem is about the whole file
    std::string value;    // the text that was found, empty when nothing was
    std::string allowed;  // what is wrong and what is allowed

    // "FILE:LINE: KEYWORD VALUE: allowed", leaving out what is empty.
    std::string Text() const;
};

// Every problem, one per line.
std::string ProblemsText(const std::vector<DefinitionProblem>& problems);

// What a definition holds, every value read in full and checked.
struct VehicleDefinition {
    std::string vehicleName;
    std::array<std::optional<float>, kDefinitionKeywords.size()> values;
    std::array<std::optional<float>, kInertiaKeywords.size()> inertias;
};

struct DefinitionCheck {
    bool fileMissing = false;  // the file does not exist (nothing else was checked)
    VehicleDefinition definition;
    std::vector<DefinitionProblem> problems;
    bool ok() const { return !fileMissing && problems.empty(); }
};

// Checks a definition's text; file names it in the problems.
DefinitionCheck CheckVehicleDefinition(std::string_view text, const std::string& file = {});

// Reads and checks a definition file: it must exist, be a regular file of text
// no larger than kMaxDefinitionBytes.
DefinitionCheck CheckVehicleFile(const std::string& path);

// Range of a numeric or inertia keyword (DRIVING_FRICTION is ROLLING_RESISTANCE),
// nothing for any other word.
struct KeywordRange {
    const char* keyword;
    const char* unit;
    const char* description;
    double min, max;
};
std::vector<KeywordRange> DefinitionRanges();
std::optional<KeywordRange> FindKeywordRange(std::string_view keyword);

// "from 20 to 100000 kg (Vehicle mass)"
std::string AllowedText(const KeywordRange& range);

// The known keyword nearest to word, by edit distance ignoring case; empty when
// nothing is close.
std::string NearestKeyword(std::string_view word);

// Range and consistency checks of values already in a model (after a dialog or
// an FMU changed them); each problem names its keyword.
std::vector<DefinitionProblem> CheckVehicleValues(const VehicleParameters& p,
                                                  const std::array<float, 4>& inertias);
