// Where the programs look for their data: beside the program when installed,
// else $ZAVO_HOME, else the source tree. The installed case is run for real by
// scripts/test-install.sh (a staged and a packaged install).
#include "data/data_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class HomeVariable {
  public:
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("ZAVO_HOME")) saved_ = old, had_ = true;
        if (value)
            setenv("ZAVO_HOME", value, 1);
        else
            unsetenv("ZAVO_HOME");
    }
    ~HomeVariable() {
        if (had_)
            setenv("ZAVO_HOME", saved_.c_str(), 1);
        else
            unsetenv("ZAVO_HOME");
    }

  private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST(DataLocation, BuildTreeProgramUsesHomeThenSourceTree) {
    ASSERT_EQ(fs::path(ProgramFolder()), fs::path(ZAVO_BINARY_DIR) / "data");
    EXPECT_EQ(InstalledDataFolder(), "");
    {
        HomeVariable home(nullptr);
        EXPECT_EQ(BundledDataFolder(), ZAVO_TEST_DATA_DIR);
        EXPECT_EQ(UserManualFolder(), std::string(ZAVO_SOURCE_DIR) + "/docs");
        EXPECT_TRUE(fs::exists(BundledDataFolder() + "/vehicles/default.def"));
    }
    {
        HomeVariable home("");
        EXPECT_EQ(BundledDataFolder(), ZAVO_TEST_DATA_DIR);
    }
    {
        // A home without docs/ keeps the source tree's manual.
        HomeVariable home(ZAVO_TEST_DATA_DIR);
        EXPECT_EQ(BundledDataFolder(), ZAVO_TEST_DATA_DIR);
        EXPECT_EQ(UserManualFolder(), std::string(ZAVO_SOURCE_DIR) + "/docs");
    }
    {
        HomeVariable home(ZAVO_SOURCE_DIR);
        EXPECT_EQ(UserManualFolder(), std::string(ZAVO_SOURCE_DIR) + "/docs");
    }
}
