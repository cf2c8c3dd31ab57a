/*
 * Runs the zavo-plug program as a child process against a ServerThread on loopback and checks its
 * printed output, its exit status and the states it leaves in the model.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_states_fixture.h"
#include "test_support.h"

namespace plugin::test {
namespace {

struct PlugRun {
    int status;
    std::string out;
};

// Runs zavo-plug with the arguments (and optional standard input), capturing its output.
PlugRun ZavoPlug(const std::string& args, const std::string& input = "") {
    // ZAVO_PLUG, when set, names the program to run in place of the build-tree path.
    const char* program = std::getenv("ZAVO_PLUG");
    std::string command = std::string(program ? program : ZAVO_BINARY_DIR "/pluginlink/zavo-plug") +
                          " " + args + " 2>&1";
    // The input goes through printf inside single quotes, so escapes such as \n in it become
    // newlines on the program's standard input.
    if (!input.empty()) command = "printf '" + input + "' | " + command;
    FILE* pipe = popen(command.c_str(), "r");
    PlugRun run{-1, ""};
    if (!pipe) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    int status = pclose(pipe);
    // The status stays -1 when popen fails or the child did not exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ZavoPlug, ReadsAndWritesStates) {
    ModelStates states;
    ServerThread server(states);
    const std::string port = "--host 127.0.0.1 --port " + std::to_string(server.port());

    // The unsigned 5 is read like -5, since read accepts either sign.
    PlugRun read = ZavoPlug(port + " read -1001 -9 5");
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "1001 1001.5 -1 0.9 0.5\n");

    PlugRun write = ZavoPlug(port + " write 700=2.5 1650=1,2,3");
    EXPECT_EQ(write.status, 0) << write.out;
    // Waiting until no plug-in is live makes sure the session has ended before the model's own
    // values are checked.
    ASSERT_TRUE(
        server.WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 0; }));
    server.With([&](CZAVOServer&, RecordingObserver&) {
        EXPECT_FLOAT_EQ(states.Own(700), 2.5f);
        EXPECT_EQ(states.OwnVector(1650), (std::array<float, 3>{1, 2, 3}));
    });

    // One exchange per input line; the reads are printed after each.
    PlugRun piped = ZavoPlug(port + " write 701 -701 --stdin", "4\\n5\\n");
    EXPECT_EQ(piped.status, 0) << piped.out;
    // The -701 read returns the value just written to 701, so each input line comes back as an
    // output line.
    EXPECT_EQ(piped.out, "4\n5\n");
}

TEST(ZavoPlug, RejectsBadArgumentsAndReportsAMissingSimulator) {
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"read", 2},
        {"read 0", 2},
        {"read x", 2},
        {"write 3", 2},
        {"write 1001=1,2", 2},
        {"write -3=1", 2},
        {"fly 3", 2},
        {"--port 0 read -1", 2},
        {"--host 127.0.0.1 --port 1 read -1", 1},  // nobody listens there
    };
    // Every argument error must give status 2 before any connection is tried; only the last case
    // reaches the network and gets 1. In every case the program must print something.
    for (const Case& c : cases) {
        PlugRun r = ZavoPlug(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        EXPECT_NE(r.out, "") << c.args;
    }
}

}  // namespace
}  // namespace plugin::test
