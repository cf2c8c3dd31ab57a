// Where the programs look for their data: beside the program when installed,
// else $ZAVO_HOME, else the source tree. The installed case is run for real by
// scripts/test-install.sh (a staged and a packaged install).
#include "data/data_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// A copy of this test program placed in <prefix>/bin finds <prefix>/share/zavo
// and the manual in <prefix>/share/doc/zavo before $ZAVO_HOME; the copy runs
// this same test, which then only prints what it found.
TEST(DataLocation, InstalledProgramFindsItsDataAndManualBeforeHome) {
    if (std::getenv("ZAVO_DATA_LOCATION_CHILD")) {
        std::printf("data=%s\nbundled=%s\nmanual=%s\n", InstalledDataFolder().c_str(),
                    BundledDataFolder().c_str(), UserManualFolder().c_str());
        return;
    }
    char pattern[] = "/tmp/zavo-location-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path prefix = fs::path(pattern) / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/zavo/vehicles");
    fs::create_directories(prefix / "share/doc/zavo");
    std::ofstream(prefix / "share/doc/zavo/index.html") << "<html></html>\n";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), prefix / "bin/program");

    auto run = [&] {
        const std::string command =
            "ZAVO_DATA_LOCATION_CHILD=1 ZAVO_HOME=" ZAVO_TEST_DATA_DIR " '" +
            (prefix / "bin/program").string() + "' --gtest_filter=DataLocation.Installed* 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        std::array<char, 512> buffer;
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        pclose(pipe);
        return out;
    };
    const std::string data = (prefix / "share/zavo").string();
    std::string out = run();
    EXPECT_NE(out.find("\ndata=" + data + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nbundled=" + data + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmanual=" + (prefix / "share/doc/zavo").string() + "\n"),
              std::string::npos)
        << out;

    // Without the installed data, $ZAVO_HOME and the source tree's manual.
    fs::remove_all(prefix / "share");
    out = run();
    EXPECT_NE(out.find("\ndata=\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nbundled=" ZAVO_TEST_DATA_DIR "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmanual=" ZAVO_SOURCE_DIR "/docs\n"), std::string::npos) << out;
    fs::remove_all(pattern);
}
