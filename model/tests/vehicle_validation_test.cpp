/*
 * Checks vehicle definition validation from several angles. It covers keyword suggestions for
 * misspellings, problem texts that name the file, line, keyword, value and allowed range, and
 * values that are each in range but do not fit together. It also covers whole-file refusals,
 * checks on values set directly on a model, and the HTML manual listing every range. Most cases
 * edit the bundled default definition in memory and pass it to CheckVehicleDefinition, so the line
 * numbers in expected messages are those of that file.
 */
#include "vehicle_validation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "test_support.h"
#include "vehicle_model.h"

namespace {

// The bundled default definition as raw bytes; tests edit it by replacing known substrings, so
// they depend on its exact text.
std::string Bundled() {
    return ReadBytes(std::string(ZAVO_TEST_DATA_DIR) + "/vehicles/default.def");
}

// Formats a range bound as the manual prints it: printf %g with the exponent's plus sign and
// leading zero dropped. 1e+06 becomes 1e6 and 1e+10 becomes 1e10.
std::string Short(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    std::string s = buffer;
    for (const char* plus : {"e+0", "e+"})
        if (const auto at = s.find(plus); at != std::string::npos)
            s.replace(at, std::string(plus).size(), "e");
    return s;
}

}  // namespace

// Each word maps to the keyword it most likely misspells. Words far from every keyword, such as
// MASS, get no suggestion.
TEST(DefinitionCheck, NearestKeywordNamesLikelyMisspellings) {
    const struct {
        const char* word;
        const char* nearest;
    } cases[] = {
        {"MU", "MU0"},
        {"m", "M"},
        {"TIRESC", "TIRE_SC"},
        {"SUSP_SC", "SUSP_SC_F"},
        {"INERTIA", "INERTIA_X"},
        {"VEHICEL", "VEHICLE"},
        {"DRIVING_FRICTON", "DRIVING_FRICTION"},
        {"MASS", ""},
        {"Parameter", ""},
        {"WHEELBASE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestKeyword(c.word), c.nearest) << c.word;
}

TEST(DefinitionCheck, ProblemsNameFileLineKeywordValueAndRange) {
    std::string text = Bundled();
    // No edit adds or removes a line, so line numbers in the expected texts stay those of the
    // bundled file.
    text.replace(text.find(" CG_Z 0.500000"), 14, " CG_Z 1e400");
    text.replace(text.find(" TOE_IN 0.001000"), 16, " TOE_IN 0x10");
    text.replace(text.find(" CG_X 0.000000"), 14, " CG_X 0 TF 1.5");
    text += " VEHICLE Other\nLORRY_TYPE 2\n M 900\n";
    const DefinitionCheck check = CheckVehicleDefinition(text, "car.def");
    EXPECT_FALSE(check.ok());
    const std::string all = ProblemsText(check.problems);
    for (const char* expected : {
             "car.def:20: CG_Z 1e400: out of range; give a number from 0 to 5 m",
             "car.def:31: TOE_IN 0x10: not a number; give a number from -0.2 to 0.2 rad",
             "car.def:48: VEHICLE Other: given again; the first is on line 8",
             "car.def:49: LORRY_TYPE 2: unknown keyword; the keywords are listed in the manual",
             "car.def:50: M 900: given again; the first is on line 21",
             "car.def:18: TF 1.5: one keyword per line: this one, after CG_X, would not be read",
         })
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    // Exactly six, so no edit raised a problem beyond the one expected.
    EXPECT_EQ(check.problems.size(), 6u) << all;
}

// Values each in range that the model cannot run together; one line each is changed
// in the bundled definition.
TEST(DefinitionCheck, ValuesThatDoNotFitTogetherAreRefused) {
    // Each line replaces the bundled line with the same keyword. The reported keyword can differ
    // from the changed one: a very stiff tire makes MT too light. The INERTIA_X bounds 34.2667 and
    // 3426.67 are a tenth and ten times the box value 342.667, and 0.81 is half of TF 1.62.
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {" SUSP_SC_F 2500000",
         "SUSP_DC_F 2000: too little damping for the springs of a front wheel"},
        {" MT 2",
         "MT 2: too light for its dampers: a front wheel on its tire, spring and anti-roll bar: "
         "damping over mass is 2500 1/s; at most 400 (MT at least 12.5)"},
        {" TIRE_SC 5000000", "MT 40: too light for its springs: a front wheel"},
        {" INERTIA_X 3",
         "INERTIA_X 3: does not fit the mass and size of the body: give 34.2667 to "
         "3426.67 kg.m2, or leave it out"},
        {" INERTIA_W 100", "INERTIA_W 100: does not fit the mass and radius of the wheel"},
        {" M 20", "INERTIA_X 342.667: does not fit the mass and size of the body"},
        {" CG_X -1.5",
         "CG_X -1.5: the centre of gravity must lie between the axles: give more "
         "than -1.225 (BLENGTH) and less than 1.225 (ALENGTH)"},
        {" CG_Y 0.9",
         "CG_Y 0.9: the centre of gravity must lie within the tracks: give -0.81 to "
         "0.81 (half of TF, TR)"},
    };
    for (const auto& c : cases) {
        std::string text = Bundled();
        // The keyword is the text between the leading space and the next space.
        const std::string keyword =
            std::string(c.line).substr(1, std::string(c.line).find(' ', 1) - 1);
        // Matching from a line start to the following space finds the keyword's own line, not a
        // longer keyword or a mention in a comment; the +1 steps past the newline.
        const std::size_t at = text.find("\n " + keyword + " ") + 1;
        // Replaces the line's text up to, but not including, its LF.
        text.replace(at, text.find('\n', at) - at, c.line);
        const DefinitionCheck check = CheckVehicleDefinition(text, "car.def");
        ASSERT_FALSE(check.problems.empty()) << c.line;
        EXPECT_NE(ProblemsText(check.problems).find(c.problem), std::string::npos)
            << ProblemsText(check.problems);
        // Even a refusal of values together points at a line in the file.
        EXPECT_GT(check.problems[0].line, 0) << c.line;
    }
}

// A missing file only sets fileMissing. A folder, a pipe, a device, an oversize file and a NUL
// byte each give exactly one problem.
TEST(DefinitionCheck, FileLevelRefusals) {
    TempDir dir;
    const DefinitionCheck missing = CheckVehicleFile(dir.File("absent.def"));
    EXPECT_TRUE(missing.fileMissing);
    EXPECT_TRUE(missing.problems.empty());

    const DefinitionCheck folder = CheckVehicleFile(dir.path().string());
    ASSERT_EQ(folder.problems.size(), 1u);
    EXPECT_NE(folder.problems[0].Text().find("a folder"), std::string::npos);

    // A pipe (which would wait for a writer) and a device are refused unread.
    const std::string pipe = dir.File("pipe.def");
    // A named pipe in the temporary folder, readable by its owner only.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        const DefinitionCheck other = CheckVehicleFile(path);
        ASSERT_EQ(other.problems.size(), 1u) << path;
        EXPECT_NE(other.problems[0].Text().find("not a regular file"), std::string::npos) << path;
    }

    std::string big = Bundled();
    // One byte over the limit, padded with newlines so the text differs from a valid one only in
    // size.
    big.resize(kMaxDefinitionBytes + 1, '\n');
    const DefinitionCheck large = CheckVehicleFile(dir.Write("big.def", big));
    ASSERT_EQ(large.problems.size(), 1u);
    EXPECT_NE(large.problems[0].Text().find("larger than 1024 KiB"), std::string::npos);
    // At the limit it is still a definition.
    big.resize(kMaxDefinitionBytes);
    // A file of exactly kMaxDefinitionBytes is still accepted.
    EXPECT_TRUE(CheckVehicleFile(dir.Write("limit.def", big)).ok());

    std::string binary = Bundled();
    binary[binary.find(" MT ")] = '\0';
    const DefinitionCheck bytes = CheckVehicleDefinition(binary, "b.def");
    ASSERT_EQ(bytes.problems.size(), 1u);
    EXPECT_EQ(bytes.problems[0].Text(),
              "b.def:22: not a text file (byte 0x00); a vehicle definition is plain text");
}

// Values set after reading (dialogs, FMU parameters) are held to the same table.
TEST(DefinitionCheck, ValuesInAModelAreCheckedWithTheSameRanges) {
    // CheckVehicleValues takes the parameters plus the X, Y and Z body inertias and one wheel
    // inertia, the four values a file gives as INERTIA_X to INERTIA_W.
    VehicleModel model;
    model.UseBuiltInParameters();
    const auto inertias = [&model] {
        return std::array<float, 4>{model.state().inertia(0, 0), model.state().inertia(1, 0),
                                    model.state().inertia(2, 0),
                                    model.state().wheels[0].spinInertia};
    };
    EXPECT_TRUE(CheckVehicleValues(model.parameters(), inertias()).empty());
    model.parameters().MU0 = std::nanf("");
    // ALENGTH -2 makes the wheelbase -2 - (-1.225) = -0.775 m, which is reported on BLENGTH.
    model.parameters().ALENGTH = -2.0f;
    model.state().inertia(2, 0) = 0;
    const std::string all = ProblemsText(CheckVehicleValues(model.parameters(), inertias()));
    EXPECT_NE(all.find("MU0 nan: not a finite number"), std::string::npos) << all;
    EXPECT_NE(all.find("INERTIA_Z 0: out of range"), std::string::npos) << all;
    EXPECT_NE(all.find("BLENGTH -1.225: the wheelbase ALENGTH - BLENGTH is -0.775 m"),
              std::string::npos)
        << all;
}

// The manual's table is the one the program checks with.
TEST(DefinitionCheck, ManualListsEveryRange) {
    // For each range, builds the exact table row the manual must contain, with bounds formatted by
    // Short, so a changed range or description fails until the manual matches.
    const std::string manual =
        ReadBytes(std::string(ZAVO_SOURCE_DIR) + "/docs/zavo_vehicle_parameters.html");
    for (const KeywordRange& r : DefinitionRanges()) {
        const std::string row = "<tr><td><code>" + std::string(r.keyword) + "</code></td><td>" +
                                r.description + "</td><td>" + Short(r.min) + "</td><td>" +
                                Short(r.max) + "</td><td>" + r.unit + "</td></tr>";
        EXPECT_NE(manual.find(row), std::string::npos) << row;
    }
}
