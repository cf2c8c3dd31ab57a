/*
 * Checks, against the prepared vehicle model served by a ServerThread, that a plug-in's writes
 * redirect the model's state slots while it is connected. When it disconnects, the last written
 * values are copied back into the model's own fields.
 */
#include <gtest/gtest.h>

#include "model_states_fixture.h"
#include "plugin_client.h"
#include "test_support.h"

namespace plugin::test {
namespace {

// A plug-in against the real model's slots: it takes over what it writes,
// the model reads its value, and the model's own field gets the last value
// back when it leaves.
TEST(ModelStateTable, PluginTakesOverAndHandsBackModelStates) {
    ModelStates states;
    VehicleModel& model = states.vehicle();
    const Vec inertiaBefore = model.state().inertia;
    ServerThread server(states);

    PluginSession s;
    std::string error;
    // Positive numbers write and negative ones read: 1 and 1008 are written; 1, 1008 and 1101 are
    // read.
    ASSERT_TRUE(s.Open("127.0.0.1", server.port(), "T", {1, 1008, -1, -1008, -1101}, error))
        << error;
    // Only the read blocks answer: state 1 gives 0.1 from the fixture, 1008 its first column, and
    // 1101 three floats, 1 + 3 + 3 = 7 in all.
    EXPECT_EQ(s.initialValues(), (std::vector<float>{0.1f, 1008, 1008.5f, -1, 0, 0, 0}))
        << "1101 is an unassigned wheel vector: zeros";
    std::vector<float> reads;
    // The reads of the same step already show the new writes: 0.9 for state 1 and (1, 2, 3) for
    // 1008.
    ASSERT_TRUE(s.Step({0.9f, 1, 2, 3}, reads, error)) << error;
    EXPECT_EQ(reads, (std::vector<float>{0.9f, 1, 2, 3, 0, 0, 0}));

    server.With([&](CZAVOServer&, RecordingObserver&) {
        float throttle = 0;
        ASSERT_TRUE(model.ReadScalarState(1, throttle));
        EXPECT_FLOAT_EQ(throttle, 0.9f) << "the model reads the plug-in's value";
        EXPECT_FLOAT_EQ(model.state().throttle, 0.1f) << "its own field is left alone";
        const Vec& used = **model.stateTable().Lookup(1008).vectorSlot;
        EXPECT_EQ(used.rows(), 3u);
        EXPECT_EQ(used.cols(), 10u) << "the inertia keeps its shape";
        EXPECT_FLOAT_EQ(used(1, 0), 2);
        EXPECT_FLOAT_EQ(inertiaBefore(1, 0), 1008.5f) << "a copy taken before is not disturbed";
    });

    s.Close();
    // Waiting until the server has seen the disconnect ensures the hand-back has happened before
    // it is checked.
    ASSERT_TRUE(
        server.WaitFor([](CZAVOServer& srv, RecordingObserver&) { return srv.LiveCount() == 0; }));
    server.With([&](CZAVOServer&, RecordingObserver&) {
        EXPECT_TRUE(states.AllSlotsAtModel());
        EXPECT_FLOAT_EQ(model.state().throttle, 0.9f) << "the model goes on from the last value";
        EXPECT_FLOAT_EQ(model.state().inertia(2, 0), 3);
    });
}

}  // namespace
}  // namespace plugin::test
