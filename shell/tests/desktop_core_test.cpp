/*
 * These tests cover two helpers: reading vehicle names out of VRML world text and dialog number
 * formatting and parsing. A name is the first word of the comment after each "DEF CAR" entry.
 * Matching against the saved name ignores case, and a match of -1 means no name matched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/dialog_text.h"
#include "shell/vehicle_list.h"

namespace {

TEST(VehicleList, NamesFollowTheCommentAfterEachCar) {
    const std::string world =
        "#VRML V2.0 utf8\r"
        "DEF Vehicle Switch { choice [\r"
        "DEF CAR0 Car { carPos 0 0 0 } # Mercedez\r"
        "DEF CAR1 Car { } #   Toyota Corolla\r"
        "] }\r";
    VehicleList list = ScanVehicleNames(world, "toyota");
    ASSERT_EQ(list.names.size(), 2u);
    EXPECT_EQ(list.names[0], "Mercedez");
    EXPECT_EQ(list.names[1], "Toyota");
    EXPECT_EQ(list.match, 1);

    // A name that matches no vehicle gives a match of -1.
    EXPECT_EQ(ScanVehicleNames(world, "Fiat").match, -1);
}

TEST(VehicleList, OddWorlds) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"no cars here # at all", {}},
        // No comment at all: the name is read from the start of the file.
        {"Header DEF CAR0 { }", {"Header"}},
        // A name longer than 29 characters is cut.
        {"DEF CAR0 #" + std::string(40, 'x'), {std::string(29, 'x')}},
        // A comment of blanks only gives an empty name, keeping the numbering.
        {"DEF CAR0 #     ", {""}},
    };
    // A name is cut at 29 characters, and a blank comment still takes a slot.
    for (const Case& c : cases) EXPECT_EQ(ScanVehicleNames(c.text, "").names, c.names) << c.text;

    std::string many;
    for (int i = 0; i < 14; ++i)
        many += "DEF CAR" + std::to_string(i) + " Car {} # V" + std::to_string(i) + "\n";
    // Only the first ten cars are listed, so V10 to V13 never appear, and "V1" matches index 1.
    const VehicleList list = ScanVehicleNames(many, "V1");
    ASSERT_EQ(list.names.size(), 10u);
    EXPECT_EQ(list.names[9], "V9");
    EXPECT_EQ(list.match, 1);
}

TEST(VehicleList, UnreadableFileLeavesTheListAlone) {
    VehicleList list;
    list.names = {"Kept"};
    // If the file cannot be read, the call returns false and the list keeps its old names.
    EXPECT_FALSE(ReadVehicleNames("/nonexistent/world.wrl", "", list));
    EXPECT_EQ(list.names, std::vector<std::string>{"Kept"});

    const auto path = std::filesystem::temp_directory_path() /
                      ("zavo-vlist-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".wrl");
    std::ofstream(path) << "DEF CAR0 X {} # Alpha\nDEF CAR1 X {} # Beta\n";
    EXPECT_TRUE(ReadVehicleNames(path.string(), "beta", list));
    EXPECT_EQ(list.names.size(), 2u);
    EXPECT_EQ(list.match, 1);
    std::filesystem::remove(path);
}

TEST(DialogText, FormatsAndParsing) {
    // Six significant digits by default, switching to exponent form past them. The second argument
    // sets the number of digits, and trailing zeros are dropped.
    EXPECT_EQ(FormatGeneral(342.6667), "342.667");
    EXPECT_EQ(FormatGeneral(18000), "18000");
    EXPECT_EQ(FormatGeneral(1234567), "1.23457e+06");
    EXPECT_EQ(FormatGeneral(52.35, 4), "52.35");
    EXPECT_EQ(FormatGeneral(90.0000001, 3), "90");
    EXPECT_EQ(FormatFixed(342.6667, 1), "342.7");
    EXPECT_EQ(FormatFixed(0.004, 3, 5), "0.004");
    // 1e300 with one decimal is 301 digits, a point and one digit: 303 characters, none cut off.
    EXPECT_EQ(FormatFixed(1e300, 1).size(), 303u);

    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5}, {"  -3e2", -300}, {"7abc", 7}, {"abc", 0},
                 {"", 0},        {"nan", 0},       {"inf", 0},  {"1e999", 0}};
    // A leading number is read and the rest ignored. Empty text, non-numbers, nan, inf and the
    // overflowing 1e999 all give 0.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.value) << c.text;
}

}  // namespace
