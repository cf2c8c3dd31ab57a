/*
 * Exercises how VehicleModel reads and writes vehicle definitions through temporary files. A
 * written file reads back at six-decimal precision, and its bytes keep the text-mode layout. A
 * missing or refused file leaves built-in or earlier values in place, and inertias come either
 * from the file or from the box and disc formulas. Helpers build definition texts from kRequired
 * with values derived from BuiltInParameters, so a test can drop keywords or append lines. The
 * fixture attaches a RecordingNotifier to its model; tests that need a fresh model for each case
 * make their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "definition_keywords.h"
#include "test_support.h"
#include "vehicle_model.h"

namespace {

const char* const kRequired[] = {"VLENGTH",
                                 "VWIDTH",
                                 "VHEIGHT",
                                 "ALENGTH",
                                 "BLENGTH",
                                 "ANCHOR_HEIGHT",
                                 "TF",
                                 "TR",
                                 "CG_X",
                                 "CG_Y",
                                 "CG_Z",
                                 "M",
                                 "MT",
                                 "RMAX",
                                 "MAX_TIRE_DEFL",
                                 "GRAVITY",
                                 "TIRE_SC",
                                 "TIRE_DC",
                                 "SUSP_SC_F",
                                 "SUSP_DC_F",
                                 "SPRING_LENGTH",
                                 "TOE_IN",
                                 "CS",
                                 "CA",
                                 "MU0",
                                 "AS",
                                 "ANTIROLL",
                                 "MAX_SUSPENSION_DEFL",
                                 "ROLLING_RESISTANCE",
                                 "MAX_SPEED",
                                 "SUSP_SC_R",
                                 "SUSP_DC_R"};

// A valid value for each required keyword, distinct from the built-in one:
// 1.1 times it, or a small offset where that is 0.
std::string ValueText(const char* keyword) {
    // Finds the keyword in kDefinitionKeywords and reads its built-in value through the table's
    // member pointer.
    const VehicleParameters builtIn = BuiltInParameters();
    for (const DefinitionKeyword& k : kDefinitionKeywords)
        if (std::string(k.name) == keyword) {
            const float v = builtIn.*k.field;
            // std::to_string prints six decimals; for example, M 800 becomes "880.000000". A zero
            // built-in value gets 0.05, so every read value differs from its default.
            return std::to_string(v != 0 ? v * 1.1 : 0.05);
        }
    // A keyword missing from the table gives text that is not a number.
    return "?";
}

// The float a reader gets from ValueText's text. Comparing with this, rather than with the
// built-in value times 1.1, accounts for the six-decimal rounding.
float RequiredValue(const char* keyword) {
    return std::strtof(ValueText(keyword).c_str(), nullptr);
}

// A definition text with every required keyword, except those in skip; extra
// lines are appended.
std::string DefinitionText(const std::set<std::string>& skip = {}, const std::string& extra = "") {
    std::string text = "header words\n VEHICLE Testcar  // name\n";
    for (const char* k : kRequired) {
        if (skip.count(k)) continue;
        // Each value line starts with a space and ends with a // comment, as in the files
        // WriteVehicleFile produces.
        text += std::string(" ") + k + " " + ValueText(k) + "  // comment\n";
    }
    return text + extra;
}

class VehicleFileTest : public ::testing::Test {
  protected:
    // The notifier is attached before each test body runs, so any message from reading or writing
    // lands in notifier.messages.
    VehicleFileTest() { model.SetNotifier(&notifier); }
    VehicleModel model;
    RecordingNotifier notifier;
    TempDir dir;
};

// Some values with more digits than the file keeps.
void SetOddValues(VehicleModel& m) {
    // These values hit rounding cases at six decimals: 13/3 and -1.23456789 lose digits, 0.0000004
    // rounds to 0, and CS has more significant digits than a float keeps. GEO_SCALING and
    // AERODYNAMIC_DRAG are set although they are not in kRequired.
    VehicleParameters& p = m.parameters();
    p.vehicleName = "Odd_Car";
    p.VLENGTH = 13.0f / 3.0f;
    p.BLENGTH = -1.23456789f;
    p.M = 812.3456f;
    p.TOE_IN = 0.0000004f;
    p.CS = 123456.789f;
    p.GEO_SCALING = 2.5f;
    p.AERODYNAMIC_DRAG = 0.0123456f;
    // The body inertias live in the state, not the parameters; rows 0 to 2 of column 0 are the
    // values written as INERTIA_X, INERTIA_Y and INERTIA_Z.
    m.state().inertia(0, 0) = 300.123456f;
    m.state().inertia(1, 0) = 1200.5f;
    m.state().inertia(2, 0) = 1250.25f;
    // Every wheel gets the same spin inertia, since the file keeps a single INERTIA_W.
    for (WheelState& w : m.state().wheels) w.spinInertia = 2.75f;
}

// Rounds v as printf "%f" does, to six decimals, then converts back to float; 13/3 gives 4.333333.
// This is the value a field should hold after a write and read.
float SixDecimals(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return std::strtof(buf, nullptr);
}

}  // namespace

// Round trip: every field, optional ones included, reads back equal to its own six-decimal text,
// and no message is raised.
TEST_F(VehicleFileTest, WrittenFileReadsBackWithEveryValueAtItsSixDecimalText) {
    model.UseBuiltInParameters();
    SetOddValues(model);
    const std::string path = dir.File("odd.def");
    // In these tests, WriteVehicleFile and ReadVehicleFile return 1 on success and 0 on failure.
    ASSERT_EQ(model.WriteVehicleFile(path), 1);

    VehicleModel back;
    back.SetNotifier(&notifier);
    ASSERT_EQ(back.ReadVehicleFile(path), 1);
    const VehicleParameters& a = model.parameters();
    const VehicleParameters& b = back.parameters();
    EXPECT_EQ(b.vehicleName, "Odd_Car");
// The field name is streamed into the failure message, so a mismatch names its keyword.
#define SAME(field) EXPECT_EQ(b.field, SixDecimals(a.field)) << #field
    SAME(VLENGTH);
    SAME(VWIDTH);
    SAME(VHEIGHT);
    SAME(ALENGTH);
    SAME(BLENGTH);
    SAME(ANCHOR_HEIGHT);
    SAME(TF);
    SAME(TR);
    SAME(CG_X);
    SAME(CG_Y);
    SAME(CG_Z);
    SAME(M);
    SAME(MT);
    SAME(RMAX);
    SAME(MAX_TIRE_DEFL);
    SAME(GRAVITY);
    SAME(TIRE_SC);
    SAME(TIRE_DC);
    SAME(SUSP_SC_F);
    SAME(SUSP_DC_F);
    SAME(SPRING_LENGTH);
    SAME(TOE_IN);
    SAME(CS);
    SAME(CA);
    SAME(MU0);
    SAME(AS);
    SAME(ANTIROLL);
    SAME(MAX_SUSPENSION_DEFL);
    SAME(ROLLING_RESISTANCE);
    SAME(AERODYNAMIC_DRAG);
    SAME(MAX_SPEED);
    SAME(SUSP_SC_R);
    SAME(SUSP_DC_R);
    SAME(GEO_SCALING);
#undef SAME
    EXPECT_EQ(b.TOE_IN, 0.0f);  // 0.0000004 is 0.000000 in the file
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_EQ(back.state().inertia(r, 0), SixDecimals(model.state().inertia(r, 0)));
    // 2.75 has an exact six-decimal text, so it reads back unchanged.
    for (const WheelState& w : back.state().wheels) EXPECT_EQ(w.spinInertia, 2.75f);
    EXPECT_TRUE(notifier.messages.empty());
}

// The written text already holds CR LF, and the text-mode conversion adds a CR before each LF, so
// line ends are CR CR LF. Only the time stamp's own newline becomes a single CR LF.
TEST_F(VehicleFileTest, WrittenBytesAreTheTextModeLayout) {
    model.UseBuiltInParameters();
    const std::string path = dir.File("layout.def");
    ASSERT_EQ(model.WriteVehicleFile(path), 1);
    const std::string bytes = ReadBytes(path);

    const std::string head =
        "Ombrelle Driving Simulator\r\r\nfor PC Windows\r\r\n\r\r\nParameter Definitions "
        "File\r\r\n\r\r\nStored: ";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    // ctime text: "Www Mmm dd hh:mm:ss yyyy\n", then " \r\n", all through text mode.
    const std::string stampEnd = bytes.substr(head.size() + 24, 6);
    EXPECT_EQ(stampEnd, "\r\n \r\r\n");
    const std::string vehicle =
        " VEHICLE Toyota  // Vehicle model in VRML scenery. See scenery world model "
        "file.\r\r\n\r\r\n VLENGTH 4.100000  // Vehicle length\r\r\n";
    EXPECT_NE(bytes.find(vehicle), std::string::npos);
    // The spring line keeps its description before the // marker. LayoutVariantsAreAccepted checks
    // that words after the number are still read.
    EXPECT_NE(bytes.find(" SPRING_LENGTH 0.400000  Length of springs in equilibrium// \r\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find(" BLENGTH -1.225000  // Length of CG to center of rear axel\r\r\n"),
              std::string::npos);
    // The INERTIA lines come last with empty comments; 342.666687 is the X inertia 342.6667f
    // printed with six decimals.
    const std::string tail =
        " INERTIA_X 342.666687  // \r\r\n INERTIA_Y 1270.666626  // \r\r\n INERTIA_Z "
        "1313.333252  // \r\r\n INERTIA_W 3.200000  // \r\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // Every LF must follow a CR, so no line end was written without the text-mode conversion.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }
}

TEST_F(VehicleFileTest, MissingFileGivesBuiltInValuesAndTheMessage) {
    // An absent file and a file in an absent folder are both tried; each must give 0 and exactly
    // one exclamation message.
    for (const std::string& path : {dir.File("absent.def"), dir.File("no/folder/absent.def")}) {
        VehicleModel m;
        RecordingNotifier n;
        m.SetNotifier(&n);
        // Non-default values set beforehand show which fields the failed read resets: M and the
        // name return to built-in values, while GEO_SCALING keeps 7.
        m.parameters().GEO_SCALING = 7.0f;
        m.parameters().M = 1.0f;
        m.parameters().vehicleName = "Other";
        EXPECT_EQ(m.ReadVehicleFile(path), 0) << path;
        ASSERT_EQ(n.messages.size(), 1u);
        EXPECT_EQ(n.messages[0].text, "Cannot locate the Vehicle definition file. Using Defaults.");
        EXPECT_EQ(n.messages[0].caption, "ZAVO VRML Error");
        EXPECT_EQ(n.messages[0].icon, MessageIcon::Exclamation);
        const VehicleParameters& p = m.parameters();
        EXPECT_EQ(p.vehicleName, "Toyota");
        EXPECT_EQ(p.GEO_SCALING, 7.0f);
        EXPECT_EQ(p.M, 800.0f);
        EXPECT_EQ(p.MU0, 4.0f);
        EXPECT_EQ(p.BLENGTH, -1.225f);
        // Inertias are recomputed from the built-in size and mass, the same values the layout test
        // finds written.
        EXPECT_EQ(m.state().inertia(0, 0), 342.6667f);
        EXPECT_NEAR(m.state().inertia(1, 0), 1270.667f, 1e-3);
        EXPECT_NEAR(m.state().inertia(2, 0), 1313.333f, 1e-3);
        for (const WheelState& w : m.state().wheels) EXPECT_FLOAT_EQ(w.spinInertia, 3.2f);
    }
}

// Pins the arithmetic: the squares are summed in float, then M/12 times that sum is taken in
// double and rounded once to float.
TEST_F(VehicleFileTest, InertiaFormulasUseFloatSquaresAndDoubleProduct) {
    VehicleParameters p = BuiltInParameters();
    p.M = 1234.567f;
    p.VLENGTH = 4.321f;
    p.VWIDTH = 1.789f;
    p.VHEIGHT = 1.456f;
    const float sq = p.VWIDTH * p.VWIDTH + p.VHEIGHT * p.VHEIGHT;
    EXPECT_EQ(BoxInertiaX(p), float(double(p.M) / 12.0 * double(sq)));
    // With the built-in 4.1 x 1.7 x 1.5 m body and 800 kg, Y is 800/12 * (16.81 + 2.25) ≈ 1270.667
    // and Z is 800/12 * (16.81 + 2.89) ≈ 1313.333.
    p.M = 800;
    p.VLENGTH = 4.1f;
    p.VWIDTH = 1.7f;
    p.VHEIGHT = 1.5f;
    EXPECT_NEAR(BoxInertiaY(p), 1270.667f, 1e-3);
    EXPECT_NEAR(BoxInertiaZ(p), 1313.333f, 1e-3);
    EXPECT_FLOAT_EQ(DiscWheelInertia(p), 3.2f);
}

// With no INERTIA lines, each inertia comes from the formulas applied to the values just read;
// those differ from the built-in values, so stale inertias would fail.
TEST_F(VehicleFileTest, CompleteFileWithoutInertiasUsesTheFormulas) {
    const std::string path = dir.Write("noinertia.def", DefinitionText());
    ASSERT_EQ(model.ReadVehicleFile(path), 1);
    const VehicleParameters& p = model.parameters();
    EXPECT_EQ(p.vehicleName, "Testcar");
    EXPECT_EQ(p.M, RequiredValue("M"));
    EXPECT_EQ(p.MT, RequiredValue("MT"));
    EXPECT_EQ(model.state().inertia(0, 0), BoxInertiaX(p));
    EXPECT_EQ(model.state().inertia(1, 0), BoxInertiaY(p));
    EXPECT_EQ(model.state().inertia(2, 0), BoxInertiaZ(p));
    for (const WheelState& w : model.state().wheels) EXPECT_EQ(w.spinInertia, DiscWheelInertia(p));
    EXPECT_TRUE(notifier.messages.empty());
}

// INERTIA_W sets every wheel's spin inertia. INERTIA_X given alone overrides only X, while Y still
// comes from its formula. The write emits the wheel inertia with six decimals.
TEST_F(VehicleFileTest, WheelInertiaGoesToAllWheelsAndIsWrittenBack) {
    const std::string path =
        dir.Write("w.def", DefinitionText({}, " INERTIA_W 2\n INERTIA_X 100\n"));
    ASSERT_EQ(model.ReadVehicleFile(path), 1);
    for (const WheelState& w : model.state().wheels) EXPECT_EQ(w.spinInertia, 2.0f);
    EXPECT_EQ(model.state().inertia(0, 0), 100.0f);
    EXPECT_EQ(model.state().inertia(1, 0), BoxInertiaY(model.parameters()));
    const std::string out = dir.File("w-out.def");
    ASSERT_EQ(model.WriteVehicleFile(out), 1);
    EXPECT_NE(ReadBytes(out).find(" INERTIA_W 2.000000  // \r\r\n"), std::string::npos);
}

// A file that gives DRIVING_FRICTION in place of ROLLING_RESISTANCE fills ROLLING_RESISTANCE, and
// a later write uses only that name.
TEST_F(VehicleFileTest, DrivingFrictionStandsForRollingResistance) {
    const std::string text = DefinitionText({"ROLLING_RESISTANCE"}, " DRIVING_FRICTION 17.25\n");
    ASSERT_EQ(model.ReadVehicleFile(dir.Write("df.def", text)), 1);
    EXPECT_EQ(model.parameters().ROLLING_RESISTANCE, 17.25f);
    const std::string out = dir.File("df-out.def");
    ASSERT_EQ(model.WriteVehicleFile(out), 1);
    const std::string bytes = ReadBytes(out);
    EXPECT_NE(bytes.find(" ROLLING_RESISTANCE 17.250000  //"), std::string::npos);
    EXPECT_EQ(bytes.find("DRIVING_FRICTION"), std::string::npos);
}

// GEO_SCALING and AERODYNAMIC_DRAG are not in kRequired; a file without them leaves the model's
// earlier values instead of resetting them.
TEST_F(VehicleFileTest, OptionalKeywordsKeepTheirValues) {
    model.parameters().GEO_SCALING = 3.0f;
    model.parameters().AERODYNAMIC_DRAG = 0.5f;
    ASSERT_EQ(model.ReadVehicleFile(dir.Write("opt.def", DefinitionText())), 1);
    EXPECT_EQ(model.parameters().GEO_SCALING, 3.0f);
    EXPECT_EQ(model.parameters().AERODYNAMIC_DRAG, 0.5f);
}

// A file missing TR and repeating M is refused whole. Parameters and inertias keep their earlier
// values, nothing goes to the notifier, and the reasons are kept in definitionProblems.
TEST_F(VehicleFileTest, RefusedDefinitionChangesNothingAndSaysWhy) {
    model.UseBuiltInParameters();
    // Non-default wheel and Y inertias show that the refused read neither recomputed nor overwrote
    // them.
    for (WheelState& w : model.state().wheels) w.spinInertia = 9.0f;
    model.state().inertia(1, 0) = 1.0f;
    const std::string path = dir.Write("inc.def", DefinitionText({"TR"}, " INERTIA_X 5\n M 0\n"));
    EXPECT_EQ(model.ReadVehicleFile(path), 0);
    const VehicleParameters& p = model.parameters();
    EXPECT_EQ(p.vehicleName, "Toyota");
    EXPECT_EQ(p.TF, 1.62f);
    EXPECT_EQ(p.M, 800.0f);
    EXPECT_EQ(model.state().inertia(0, 0), 342.6667f);
    EXPECT_EQ(model.state().inertia(1, 0), 1.0f);
    for (const WheelState& w : model.state().wheels) EXPECT_EQ(w.spinInertia, 9.0f);
    EXPECT_TRUE(notifier.messages.empty());
    const std::string text = ProblemsText(model.definitionProblems());
    EXPECT_NE(text.find(path + ": TR: missing"), std::string::npos) << text;
    EXPECT_NE(text.find(path + ":35: M 0: given again; the first is on line 13"), std::string::npos)
        << text;

    // A good file afterwards clears the problems.
    ASSERT_EQ(model.ReadVehicleFile(dir.Write("good.def", DefinitionText())), 1);
    EXPECT_TRUE(model.definitionProblems().empty());
    // p refers to the model's parameters, so it now shows the good file's TF.
    EXPECT_EQ(p.TF, RequiredValue("TF"));
}

// Variants of a good file that read the same: each text is appended to a
// complete file without M.
TEST_F(VehicleFileTest, LayoutVariantsAreAccepted) {
    // Each case appends one M line, in a different layout, to a file that lacks M, and gives the
    // mass that must be read.
    struct Case {
        const char* what;
        std::string extra;
        float mass;
    } cases[] = {
        {"plain", " M 900\n", 900.0f},
        {"CR-only line ends", "\r M\t77\r", 77.0f},
        {"signs, exponents and a trailing dot", " M +1.5e2\n", 150.0f},
        {"a trailing dot", "M 900.\n", 900.0f},
        {"words after the number", " M 900 Length of springs in equilibrium//\n", 900.0f},
        {"keywords in a comment are not read", " M 900 // was M 1200, TF 2\n", 900.0f},
        {"a time stamp line", " M 900\nStored: Sat Dec 12 21:21:07 2026\n", 900.0f},
        {"latin-1 text in a comment", " M 900 // Gew\xe4ht\n", 900.0f},
    };
    // A fresh model and notifier for each case, so problems from one case cannot carry into the
    // next.
    for (const Case& c : cases) {
        VehicleModel m;
        RecordingNotifier n;
        m.SetNotifier(&n);
        const std::string text = DefinitionText({"M"}) + c.extra;
        EXPECT_EQ(m.ReadVehicleFile(dir.Write("case.def", text)), 1)
            << c.what << "\n"
            << ProblemsText(m.definitionProblems());
        // TF is checked too, so a layout that misreads the lines before M also fails.
        EXPECT_EQ(m.parameters().M, c.mass) << c.what;
        EXPECT_EQ(m.parameters().TF, RequiredValue("TF")) << c.what;
    }
}

// Writing into a missing folder, or onto the temporary directory itself, returns 0 with one
// message, and the missing folder is not created.
TEST_F(VehicleFileTest, UnwritableTargetReportsAndReturnsZero) {
    model.UseBuiltInParameters();
    for (const std::string& path : {dir.File("no/such/folder/x.def"), dir.path().string()}) {
        // Cleared on each pass, so the count covers only this write's message.
        notifier.messages.clear();
        EXPECT_EQ(model.WriteVehicleFile(path), 0) << path;
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_EQ(notifier.messages[0].text, "Cannot locate the Vehicle definition file.");
        EXPECT_EQ(notifier.messages[0].caption, "ZAVO VRML Error");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// Every definition shipped in data/ is accepted.
TEST(BundledVehicle, EveryDefinitionInTheDataFolderIsAccepted) {
    // found makes an empty or misplaced data folder fail instead of passing with no checks.
    int found = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(ZAVO_TEST_DATA_DIR))) {
        if (entry.path().extension() != ".def") continue;
        ++found;
        const DefinitionCheck check = CheckVehicleFile(entry.path().string());
        EXPECT_TRUE(check.ok()) << ProblemsText(check.problems);
    }
    EXPECT_GT(found, 0);
}

// The bundled default file carries the built-in values, so reading it gives the built-in mass, CS
// and formula inertias without any message.
TEST(BundledVehicle, DefaultDefinitionIsTheBuiltInToyota) {
    VehicleModel m;
    RecordingNotifier n;
    m.SetNotifier(&n);
    ASSERT_EQ(m.ReadVehicleFile(std::string(ZAVO_TEST_DATA_DIR) + "/vehicles/default.def"), 1);
    const VehicleParameters builtIn = BuiltInParameters();
    EXPECT_EQ(m.parameters().vehicleName, "Toyota");
    EXPECT_EQ(m.parameters().M, builtIn.M);
    EXPECT_EQ(m.parameters().CS, builtIn.CS);
    EXPECT_EQ(m.parameters().GEO_SCALING, 1.0f);
    EXPECT_NEAR(m.state().inertia(1, 0), 1270.667f, 1e-3);
    EXPECT_TRUE(n.messages.empty());
}
