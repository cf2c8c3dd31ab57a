/*
 * Runs vimbel blocks through StandinSimulation against a real server thread on loopback and checks
 * block outputs, printed MEX text and server-side state. Each test starts from an empty MEX
 * workspace whose base variable host names the server's port, with the link's start, greeting and
 * end delays zeroed. In the model text, a negative state number reads a state and a positive one
 * writes the block's remaining inputs.
 */
#include <gtest/gtest.h>

#include "model_states_fixture.h"
#include "standin_host.h"
#include "test_support.h"
#include "vimbel_link.h"

namespace plugin::test {
namespace {

// The block run by the stand-in host against the real server on loopback.
struct VimbelTest : ::testing::Test {
    // Declared before server, so the server built from it is destroyed first.
    ModelStates states;
    std::unique_ptr<ServerThread> server = std::make_unique<ServerThread>(states);

    void SetUp() override {
        // The workspace is a single static, so variables and printed text of earlier tests must be
        // cleared here.
        TheMexWorkspace() = MexWorkspace{};
        TheMexWorkspace().base["host"] = mxArray{"127.0.0.1:" + std::to_string(server->port())};
        vimbel::Timing fast;
        fast.startDelayMs = 0;
        fast.greetDelayMs = 0;
        fast.endDelayMs = 0;
        vimbel::TheLink().SetTiming(fast);
    }

    RunResult Run(const std::string& model, int steps) {
        std::vector<ModelBlock> blocks;
        std::string error;
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ReadModel(model, blocks, error)) << error;
        StandinSimulation sim(blocks);
        return sim.Run(steps);
    }
};

using Y = std::array<double, 3>;

TEST_F(VimbelTest, ReadOnlyModelOutputsScalarsAndVectors) {
    // 7 reads one float; 1001 has a magnitude of at least 1000, so it reads a 3-vector.
    RunResult r = Run("-7\n-1001\n", 4);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.outputs.size(), 4u);
    for (const auto& step : r.outputs) {
        // 0.7f because values travel as floats; widened to double, the float compares exactly.
        EXPECT_EQ(step[0], (Y{0.7f, 0, 0}));
        EXPECT_EQ(step[1], (Y{1001, 1001.5, -1}));
    }
    const std::string& printed = TheMexWorkspace().printed;
    EXPECT_NE(printed.find("Found 0 parameters.\r\n"), std::string::npos);
    EXPECT_NE(printed.find("Initializing communication\n"), std::string::npos);
    EXPECT_NE(printed.find("Connection Closed.\n"), std::string::npos);
    EXPECT_TRUE(server->WaitFor([](CZAVOServer& s, RecordingObserver& o) {
        // The server must drop the connection after Connection Closed and show zero plug-ins.
        return s.LiveCount() == 0 && o.paneText == "Plugins=0";
    }));
}

TEST_F(VimbelTest, WritesReachTheSimulatorOneStepLater) {
    // Block 0 reads what block 1 writes into the free exchange value 700;
    // block 2 writes a vector ("k" is the step number).
    std::vector<double> seen;
    std::vector<ModelBlock> blocks;
    std::string error;
    ASSERT_TRUE(ReadModel("-700\n700 k\n1650 k 2 3\n", blocks, error));
    StandinSimulation sim(blocks);
    RunResult r = sim.Run(6);
    ASSERT_EQ(r.error, "");
    // Step 0 registers; step 1 sends the empty first request; from step 2 the
    // request carries the values of the previous step.
    std::vector<double> reads;
    for (const auto& step : r.outputs) reads.push_back(step[0][0]);
    // reads[2] = 1 is the value block 1 wrote at step 1, carried by step 2's request.
    EXPECT_EQ(reads, (std::vector<double>{0, 0, 1, 2, 3, 4}));
    // A write block leaves its outputs at zero.
    EXPECT_EQ(r.outputs[3][1], (Y{0, 0, 0}));
    ASSERT_TRUE(
        server->WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 0; }));
    server->With([&](CZAVOServer&, RecordingObserver& o) {
        // State 700 keeps 4, the last value sent, and every slot points back at the model's own
        // field once the lent storage is returned.
        EXPECT_FLOAT_EQ(states.Own(700), 4);
        EXPECT_TRUE(states.AllSlotsAtModel());
        EXPECT_EQ(o.titles[0], "");
    });
}

TEST_F(VimbelTest, TitleFromTheWorkspaceOrTheDefault) {
    // The title variable is only added, never removed, so the untitled round has to run first.
    for (std::string title : {"", "My Controller"}) {
        if (!title.empty()) TheMexWorkspace().global["title"] = mxArray{title};
        std::string shown;
        std::vector<ModelBlock> blocks;
        std::string error;
        ASSERT_TRUE(ReadModel("-1\n", blocks, error));
        StandinSimulation sim(blocks);
        sim.beforeStep = [&](int k) {
            // Step 0 has greeted by now, so the server already records the title.
            if (k == 1) {
                server->With([&](CZAVOServer&, RecordingObserver& o) { shown = o.titles[0]; });
            }
            return true;
        };
        ASSERT_EQ(sim.Run(2).error, "");
        EXPECT_EQ(shown, title.empty() ? "Simulink Console" : title);
        // The first round's connection must be gone before the second round connects.
        ASSERT_TRUE(
            server->WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 0; }));
    }
}

TEST_F(VimbelTest, DuplicateWriteStopsAtTheFirstStep) {
    // Two blocks write state 3; the single output row shows that the error arises in step 0 and
    // step 1 never runs.
    RunResult r = Run("-1\n3 0.5\n3 0.25\n", 3);
    EXPECT_EQ(r.error, kDuplicateText);
    EXPECT_EQ(r.outputs.size(), 1u);
}

TEST_F(VimbelTest, ZeroStateNumberStaysUnregistered) {
    // 0.5 truncates to 0, which moves no floats, so that block outputs zeros while -1002 after it
    // still reads its own vector.
    RunResult r = Run("-2\n0.5 9\n-1002\n", 4);
    ASSERT_EQ(r.error, "");
    for (const auto& step : r.outputs) {
        EXPECT_EQ(step[0], (Y{0.2f, 0, 0}));
        EXPECT_EQ(step[1], (Y{0, 0, 0}));
        EXPECT_EQ(step[2], (Y{1002, 1002.5, -1}));
    }
}

// State numbers that are not whole: the float that is sent decides the kind,
// so -999.99999999 and 999.99999999 (sent as -1000 and 1000) move three
// values on both ends and the blocks after them stay in step.
TEST_F(VimbelTest, NonIntegralStateNumbersKeepBothEndsInStep) {
    struct Case {
        const char* number;
        int floats;
    } cases[] = {{"-999.99999999", 3}, {"-999.9999", 1}, {"-1000.0000001", 3}, {"-1.5", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const int n = StateNumberFromFloat(static_cast<float>(std::stod(c.number)));
        ASSERT_EQ(FloatsOf(n), c.floats);
        float expected[3] = {0, 0, 0};
        double before = 0;  // state 700 goes on from the previous case
        server->With([&](CZAVOServer&, RecordingObserver&) {
            // The expected values are taken through the server's table while the server is locked.
            states.Read(-n, expected);
            before = states.Value(700);
        });
        // 700.5 truncates to 700 and writes k there; the last block reads 700 back, after the
        // vector write block 999.99999999.
        RunResult r = Run(std::string(c.number) + "\n-7\n999.99999999 k 2 3\n700.5 k\n-700\n", 6);
        ASSERT_EQ(r.error, "");
        std::vector<double> fed;
        for (const auto& step : r.outputs) {
            EXPECT_EQ(step[0], (Y{expected[0], expected[1], expected[2]}));
            EXPECT_EQ(step[1], (Y{0.7f, 0, 0}));
            fed.push_back(step[4][0]);
        }
        // The first two steps show what the previous case left in 700; a misjudged float count for
        // the first block would shift every later value.
        EXPECT_EQ(fed, (std::vector<double>{before, before, 1, 2, 3, 4}));
        ASSERT_TRUE(
            server->WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 0; }));
    }
}

TEST_F(VimbelTest, SimulatorClosingStopsTheSimulation) {
    std::vector<ModelBlock> blocks;
    std::string error;
    ASSERT_TRUE(ReadModel("-1\n", blocks, error));
    StandinSimulation sim(blocks);
    sim.beforeStep = [&](int k) {
        // Destroying the server thread mid-run closes the connection, so the block stops through
        // mexErrMsgTxt.
        if (k == 3) server.reset();  // the simulator ends
        return true;
    };
    RunResult r = sim.Run(6);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.error, kClosedText);
}

TEST_F(VimbelTest, SilentHostGivesUpAfterTheWouldBlockLimit) {
    // A host that accepts but never answers; the limit is shortened for the test.
    std::string error;
    // Port 0 lets the system pick a free port, which LocalPort then reads back.
    Socket listener = ListenTcp("127.0.0.1", 0, 5, error);
    TheMexWorkspace().base["host"] =
        mxArray{"127.0.0.1:" + std::to_string(LocalPort(listener.fd()))};
    vimbel::Timing timing = vimbel::TheLink().timing();
    timing.client.pollIntervalMs = 2;
    // With these settings the client gives up after 25 polls 2 ms apart.
    timing.client.maxWouldBlock = 25;
    vimbel::TheLink().SetTiming(timing);
    RunResult r = Run("-1\n-2\n", 3);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.error, kNoResponseText);
    const std::string& printed = TheMexWorkspace().printed;
    // find equals rfind only when the text occurs at most once.
    EXPECT_EQ(printed.find("Connection Closed.\n"), printed.rfind("Connection Closed.\n"))
        << "printed once";
    EXPECT_NE(printed.find("Connection Closed.\n"), std::string::npos);
    // After giving up, the link has no blocks and no connection.
    EXPECT_EQ(vimbel::TheLink().blockCount(), 0);
    EXPECT_FALSE(vimbel::TheLink().connected());
}

TEST_F(VimbelTest, DeclaresTheBlockInterface) {
    std::vector<ModelBlock> blocks(1);
    StandinSimulation sim(blocks);
    // Zero steps still runs sizes, sample times, start and terminate, which is enough to inspect
    // the declared interface.
    sim.Run(0);
    const SimStruct& S = sim.structs()[0];
    EXPECT_EQ(S.inputWidth, 4);
    EXPECT_EQ(S.outputWidth, 3);
    EXPECT_EQ(S.directFeedThrough, 1);
    EXPECT_EQ(S.numSampleTimes, 1);
    EXPECT_EQ(S.sampleTime, CONTINUOUS_SAMPLE_TIME);
    EXPECT_EQ(S.numSFcnParams, 0);
}

}  // namespace
}  // namespace plugin::test
