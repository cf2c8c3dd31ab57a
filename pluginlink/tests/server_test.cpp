/*
 * Tests a plugin server that lets clients connect on a local port, register state numbers to read
 * (negative) or write (positive), and then trade requests for replies, checking what lands in the
 * shared ModelStates and what the observer shows. Most tests run the server on a ServerThread and
 * touch its state only inside server.With or server.WaitFor callbacks, so every check runs on the
 * server's side. The lock-step tests drive a CZAVOServer directly from the test thread instead.
 * Clients are either PluginSession, which speaks the protocol, or RawClient, which sends
 * hand-built bytes made from Greeting, Floats and literal zero bytes. After clients leave, tests
 * check that every slot is back at the model and that the live count reaches the pane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include "model_states_fixture.h"
#include "plugin_client.h"
#include "test_support.h"

namespace plugin::test {
namespace {

// Reads state index inside With so the read happens on the server's side; the buffer always holds
// three floats so a vector state fits, and is then cut to count, e.g. count 1 for a scalar gives
// one value.
std::vector<float> Values(ModelStates& states, ServerThread& server, int index, int count = 1) {
    std::vector<float> out(3);
    server.With([&](CZAVOServer&, RecordingObserver&) { states.Read(index, out.data()); });
    out.resize(static_cast<std::size_t>(count));
    return out;
}

// Waits until the live count and the pane text both show n; a pane that carries the refused-writes
// suffix never matches, so tests that refuse writes wait on LiveCount alone.
bool CountIs(ServerThread& server, int n) {
    return server.WaitFor([n](CZAVOServer& s, RecordingObserver& o) {
        return s.LiveCount() == n && o.paneText == "Plugins=" + std::to_string(n);
    });
}

// states is declared before server, so it is built first and destroyed last, and the server thread
// never outlives the states it serves.
struct PluginServerTest : ::testing::Test {
    ModelStates states;
    ServerThread server{states};

    // A failed open is a non-fatal expectation carrying the error text; the session is returned
    // either way.
    PluginSession Open(const std::vector<int>& numbers, const std::string& title = "Test") {
        PluginSession session;
        std::string error;
        EXPECT_TRUE(session.Open("127.0.0.1", server.port(), title, numbers, error)) << error;
        return session;
    }
};

TEST_F(PluginServerTest, NoConnectionShowsPluginsZero) {
    EXPECT_TRUE(CountIs(server, 0));
}

TEST_F(PluginServerTest, ReadsScalarsAndVectorsInRegistrationOrder) {
    // Initial values come back in registration order: 0.3 for state 3, the three floats of vector
    // 1001, then 0.7 for state 7.
    PluginSession s = Open({-3, -1001, -7});
    EXPECT_EQ(s.initialValues(), (std::vector<float>{0.3f, 1001, 1001.5f, -1, 0.7f}));
    // After the model's own value of 7 changes, the next Step without writes reads 42 in the last
    // place.
    server.With([&](CZAVOServer&, RecordingObserver&) { states.Own(7) = 42; });
    std::vector<float> reads;
    std::string error;
    ASSERT_TRUE(s.Step({}, reads, error)) << error;
    EXPECT_EQ(reads, (std::vector<float>{0.3f, 1001, 1001.5f, -1, 42}));
    server.With([](CZAVOServer&, RecordingObserver& o) { EXPECT_EQ(o.titles[0], "Test"); });
    EXPECT_TRUE(CountIs(server, 1));
}

TEST_F(PluginServerTest, WriteOnlyModelGetsOneByteRepliesAndTakesOverTheState) {
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("W")));
    // Both registrations are writes, so the server sends no initial values and the test waits for
    // none.
    ASSERT_TRUE(c.SendBytes(Floats({1, 1002})));  // two write registrations back to back
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));          // end + first (empty) request
    // A connection with no reads gets a single byte as its reply.
    EXPECT_EQ(c.ReceiveBytes(1).size(), 1u);
    // Four floats in registration order: 0.8 for state 1, then 1, 2, 3 for vector 1002.
    ASSERT_TRUE(c.SendBytes(Floats({0.8f, 1, 2, 3})));
    EXPECT_EQ(c.ReceiveBytes(1).size(), 1u);
    EXPECT_EQ(Values(states, server, 1), (std::vector<float>{0.8f}));
    EXPECT_EQ(Values(states, server, 1002, 3), (std::vector<float>{1, 2, 3}));
    server.With([&](CZAVOServer&, RecordingObserver&) {
        EXPECT_FLOAT_EQ(states.Own(1), 0.1f) << "the model's own field is not written";
    });
    c.Close();
    ASSERT_TRUE(CountIs(server, 0));
    server.With([&](CZAVOServer&, RecordingObserver&) {
        // Once the writer is gone the slots point at the model again, and the model's own fields
        // keep the last written values.
        EXPECT_TRUE(states.AllSlotsAtModel());
        EXPECT_FLOAT_EQ(states.Own(1), 0.8f) << "the model goes on from the last value";
        EXPECT_EQ(states.OwnVector(1002), (std::array<float, 3>{1, 2, 3}));
    });
}

// A write that is not a finite number is not taken: the state keeps its value, the
// connection goes on, the first one is shown and the count reaches the pane and the end.
TEST_F(PluginServerTest, NonFiniteWritesAreNotTakenAndShownOncePerConnection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("W")));
    ASSERT_TRUE(c.SendBytes(Floats({1, 1002})));
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));
    ASSERT_EQ(c.ReceiveBytes(1).size(), 1u);
    ASSERT_TRUE(c.SendBytes(Floats({0.5f, 1, 2, 3})));
    ASSERT_EQ(c.ReceiveBytes(1).size(), 1u);
    // Each request, with the scalar and vector the states must hold after it; the state keeps its
    // last taken value whenever a write is refused.
    const struct {
        std::vector<uint8_t> request;
        float scalar;
        std::vector<float> vector;
    } cases[] = {
        {Floats({nan, 4, 5, 6}),
         0.5f,
         {4, 5, 6}},  // the scalar keeps its value, the vector is taken
        {Floats({0.7f, 7, inf, 9}), 0.7f, {4, 5, 6}},  // one bad element keeps the whole vector
        {Floats({-inf, nan, nan, nan}), 0.7f, {4, 5, 6}},
        {Floats({0.9f, 1, 1, 1}), 0.9f, {1, 1, 1}},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.SendBytes(k.request));
        ASSERT_EQ(c.ReceiveBytes(1).size(), 1u) << "the connection goes on";
        EXPECT_EQ(Values(states, server, 1), (std::vector<float>{k.scalar}));
        EXPECT_EQ(Values(states, server, 1002, 3), k.vector);
    }
    server.With([](CZAVOServer& s, RecordingObserver& o) {
        // Four is the count of refused state writes, not of bad floats: one scalar, one vector,
        // then both scalar and vector in the third case, although six floats were not finite.
        EXPECT_EQ(s.RefusedWrites(), 4);
        ASSERT_EQ(o.refused.size(), 1u) << "only the first one of a connection is shown";
        // The first message names the client title and the state that got the NaN.
        EXPECT_NE(o.refused[0].find("W: wrote NaN to state 1;"), std::string::npos) << o.refused[0];
        EXPECT_EQ(o.paneText, "Plugins=1 (non-finite values not taken: 4)");
    });
    c.Close();
    ASSERT_TRUE(
        server.WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 0; }));
    server.With([](CZAVOServer&, RecordingObserver& o) {
        // Closing adds a second message, the end summary, so the shown messages are one per
        // connection plus one at its end.
        ASSERT_EQ(o.refused.size(), 2u);
        EXPECT_NE(o.refused[1].find("(ended) ended; 4 non-finite"), std::string::npos)
            << o.refused[1];
        // The count stays in the pane after the connection is gone.
        EXPECT_EQ(o.paneText, "Plugins=0 (non-finite values not taken: 4)");
    });
}

TEST_F(PluginServerTest, EmptyRequestFromAWritingModelChangesNothingAndGetsAFullReply) {
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("W")));
    ASSERT_TRUE(c.SendBytes(Floats({5})));
    // The read of 5 is answered at once with its initial value 0.5.
    ASSERT_TRUE(c.SendBytes(Floats({-5})));
    EXPECT_EQ(ToFloats(c.ReceiveBytes(4)), (std::vector<float>{0.5f}));
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));
    // The empty first request writes nothing, so the read still sees 0.5.
    EXPECT_EQ(ToFloats(c.ReceiveBytes(4)), (std::vector<float>{0.5f}));
    ASSERT_TRUE(c.SendBytes(Floats({9})));
    // The write of 9 to state 5 is read back in the same reply.
    EXPECT_EQ(ToFloats(c.ReceiveBytes(4)), (std::vector<float>{9}));
    // Later requests carry the values: 2 bytes are only the start of one.
    ASSERT_TRUE(c.SendBytes({0, 0}));
    // No reply within 100 ms: two bytes are not yet a whole request.
    EXPECT_TRUE(c.ReceiveBytes(4, 100).empty());
    // With these two bytes the request makes a whole float, and the state reads 9 again.
    ASSERT_TRUE(c.SendBytes({0x10, 0x41}));
    EXPECT_EQ(ToFloats(c.ReceiveBytes(4)), (std::vector<float>{9}));
    EXPECT_EQ(Values(states, server, 5), (std::vector<float>{9}));
}

// State numbers at the scalar/vector borders, and numbers the table does not list.
TEST_F(PluginServerTest, BorderAndUnlistedNumbers) {
    // -1.9 truncates to state -1, the only listed read here; -999 and -1000 sit on the
    // scalar/vector border, -500 and -1009 are unlisted.
    struct Case {
        float number;
        std::size_t initialBytes;  // answer to the registration
    } reads[] = {{-999, 4}, {-1000, 12}, {-1.9f, 4}, {-500, 4}, {-1009, 12}};
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("B")));
    for (const Case& r : reads) {
        ASSERT_TRUE(c.SendBytes(Floats({r.number})));
        auto bytes = c.ReceiveBytes(r.initialBytes);
        ASSERT_EQ(bytes.size(), r.initialBytes) << r.number;
        // Only the number that truncates to state 1 gets a model value, 0.1.
        if (r.number == -1.9f) {
            EXPECT_EQ(ToFloats(bytes), (std::vector<float>{0.1f}));
        } else {
            // Not listed: zeros, never a model value.
            for (float v : ToFloats(bytes)) EXPECT_EQ(v, 0.0f) << r.number;
        }
    }
    // 0 and 0.5 name no state: neither stored nor answered; 999 and 1000 are
    // unlisted writes that take their floats but change nothing.
    ASSERT_TRUE(c.SendBytes(Floats({0.5f, 0, -0.5f, 999, 1000, 2})));
    // The reply holds 9 floats: -999 (1), -1000 (3), -1.9 (1), -500 (1), -1009 (3).
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));
    EXPECT_EQ(c.ReceiveBytes(4 * 9).size(), 36u);
    // The five write floats go in order to 999 (7), vector 1000 (8, 9, 10) and state 2 (0.25).
    ASSERT_TRUE(c.SendBytes(Floats({7, 8, 9, 10, 0.25f})));
    auto reply = ToFloats(c.ReceiveBytes(36));
    ASSERT_EQ(reply.size(), 9u);
    // Index 4 is the read of -1.9, after the one float of -999 and the three of -1000.
    EXPECT_EQ(reply[4], 0.1f);
    EXPECT_EQ(Values(states, server, 2), (std::vector<float>{0.25f}));
    server.With([&](CZAVOServer& s, RecordingObserver&) {
        // Eight blocks: five reads and the writes 999, 1000 and 2; the three numbers that truncate
        // to 0 are not counted, and the writes take 1 + 3 + 1 = 5 floats.
        EXPECT_EQ(s.Plugin(0)->blockCount, 8);
        EXPECT_EQ(s.Plugin(0)->writeFloats, 5);
        EXPECT_EQ(states.KindOf(999), StateKind::None);
    });
}

TEST_F(PluginServerTest, TakeOverAndRestoreOnDisconnect) {
    // Both orders are run so that either writer leaving first hands state 1 to the other one.
    for (bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "first writer leaves first" : "last writer leaves first");
        std::vector<float> reads;
        std::string error;
        auto a = std::make_unique<PluginSession>(Open({1}));
        ASSERT_TRUE(a->Step({0.3f}, reads, error)) << error;
        auto b = std::make_unique<PluginSession>(Open({1}));
        ASSERT_TRUE(b->Step({0.7f}, reads, error)) << error;
        PluginSession reader = Open({-1});
        ASSERT_TRUE(reader.Step({}, reads, error));
        // The reader sees 0.7, the value of b, the writer that registered and wrote last.
        EXPECT_EQ(reads, (std::vector<float>{0.7f})) << "a reader sees the writer's value";

        auto& leaving = firstLeavesFirst ? a : b;
        const float leftValue = firstLeavesFirst ? 0.3f : 0.7f;
        const float remaining = firstLeavesFirst ? 0.7f : 0.3f;
        leaving->Close();
        leaving.reset();
        // Two clients stay: the reader and the other writer.
        ASSERT_TRUE(CountIs(server, 2));
        server.With([&](CZAVOServer&, RecordingObserver&) {
            // The model's own field holds the leaving writer's last value, while the state read by
            // clients now comes from the remaining writer.
            EXPECT_FLOAT_EQ(states.Own(1), leftValue);
            EXPECT_FLOAT_EQ(states.Value(1), remaining) << "the remaining writer took over";
        });
        (firstLeavesFirst ? b : a)->Close();
        a.reset();
        b.reset();
        reader.Close();
        ASSERT_TRUE(CountIs(server, 0));
        server.With([&](CZAVOServer&, RecordingObserver&) {
            // With everyone gone, the model's own field keeps the last writer's value.
            EXPECT_TRUE(states.AllSlotsAtModel());
            EXPECT_FLOAT_EQ(states.Own(1), remaining);
        });
    }
}

TEST_F(PluginServerTest, DuplicateWritesOnOneConnectionRestoreCleanly) {
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("D")));
    // State 4 is registered for writing twice on one connection, so each request carries two
    // floats for it.
    ASSERT_TRUE(c.SendBytes(Floats({4, 4})));
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));
    ASSERT_EQ(c.ReceiveBytes(1).size(), 1u);
    ASSERT_TRUE(c.SendBytes(Floats({1, 2})));
    ASSERT_EQ(c.ReceiveBytes(1).size(), 1u);
    // Of the two floats, 1 and 2, the later one is what state 4 holds.
    EXPECT_EQ(Values(states, server, 4), (std::vector<float>{2}));
    c.Close();
    ASSERT_TRUE(CountIs(server, 0));
    server.With([&](CZAVOServer&, RecordingObserver&) {
        EXPECT_TRUE(states.AllSlotsAtModel());
        EXPECT_FLOAT_EQ(states.Own(4), 2);
    });
}

TEST_F(PluginServerTest, ClientDyingMidRegistrationIsRestored) {
    {
        RawClient c(server.port());
        ASSERT_TRUE(c.SendBytes(Greeting("Dying")));
        ASSERT_TRUE(c.SendBytes(Floats({3, 1001})));
        ASSERT_TRUE(c.SendBytes({0x00, 0x40}));  // half a registration
        // Waiting for two blocks makes sure both registrations are stored before the client dies.
        ASSERT_TRUE(server.WaitFor([](CZAVOServer& s, RecordingObserver&) {
            return s.Plugin(0) && s.Plugin(0)->blockCount == 2;
        }));
        server.With(
            [&](CZAVOServer&, RecordingObserver&) { EXPECT_FALSE(states.AllSlotsAtModel()); });
    }
    // Leaving the block destroys the RawClient, which drops the connection mid-registration.
    ASSERT_TRUE(CountIs(server, 0));
    server.With([&](CZAVOServer&, RecordingObserver& o) {
        EXPECT_TRUE(states.AllSlotsAtModel());
        EXPECT_FLOAT_EQ(states.Own(3), 0.3f);
        // Slot 0's title reads empty once the dying client is gone.
        EXPECT_EQ(o.titles[0], "");
    });
}

TEST_F(PluginServerTest, ClientThatGreetsLateIsServed) {
    RawClient c(server.port());
    // The connection counts as live before any greeting arrives.
    ASSERT_TRUE(
        server.WaitFor([](CZAVOServer& s, RecordingObserver&) { return s.LiveCount() == 1; }));
    SleepMs(100);
    ASSERT_TRUE(c.SendBytes(Greeting("Late")));
    ASSERT_TRUE(c.SendBytes(Floats({-2})));
    // After a 100 ms wait the greeting and registration are still served, and the read of 2
    // answers 0.2.
    EXPECT_EQ(ToFloats(c.ReceiveBytes(4)), (std::vector<float>{0.2f}));
}

TEST(PluginServerTimeout, SilentClientIsDroppedWhileTheLoopGoesOn) {
    ModelStates states;
    ServerOptions options = ServerThread::TestOptions();
    // 200 ms is how long the server waits for this client to end its registration before it drops
    // the client.
    options.registrationTimeoutMs = 200;
    ServerThread server(states, options);
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("Silent")));
    ASSERT_TRUE(c.SendBytes(Floats({-1})));
    EXPECT_EQ(c.ReceiveBytes(4).size(), 4u);
    // services() counts server loop passes; taking it before the wait shows that the loop kept
    // running while the silent client was waited for.
    const long before = server.services();
    EXPECT_TRUE(c.Closed(5000));
    EXPECT_GT(server.services() - before, 5) << "services went on during the registration";
    EXPECT_TRUE(CountIs(server, 0));
}

TEST_F(PluginServerTest, SixClientsAndARefusedSeventh) {
    std::vector<std::unique_ptr<PluginSession>> sessions;
    // kMaxPlugins clients fill every slot; client i reads state i+1, so its value is (i+1)/10.
    for (int i = 0; i < kMaxPlugins; ++i) {
        sessions.push_back(
            std::make_unique<PluginSession>(Open({-(i + 1)}, "M" + std::to_string(i))));
    }
    ASSERT_TRUE(CountIs(server, 6));
    RawClient seventh(server.port());
    seventh.SendBytes(Greeting("Seventh"));
    // With all six slots taken, the seventh connection is closed.
    EXPECT_TRUE(seventh.Closed());
    for (int i = 0; i < kMaxPlugins; ++i) {
        std::vector<float> reads;
        std::string error;
        ASSERT_TRUE(sessions[static_cast<std::size_t>(i)]->Step({}, reads, error)) << error;
        EXPECT_EQ(reads, (std::vector<float>{static_cast<float>(i + 1) / 10.0f}));
    }
    server.With([](CZAVOServer&, RecordingObserver& o) {
        EXPECT_EQ(o.paneText, "Plugins=6");
        EXPECT_EQ(o.titles[5], "M5");
    });
    // Closing session 2 frees slot 2, and the next client takes that slot, as its title shows.
    sessions[2]->Close();
    ASSERT_TRUE(CountIs(server, 5));
    PluginSession again = Open({-9}, "Again");
    server.With([](CZAVOServer&, RecordingObserver& o) { EXPECT_EQ(o.titles[2], "Again"); });
}

TEST_F(PluginServerTest, RegistrationsBeyondTheLimitsAreAnsweredButNotStored) {
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("Many")));
    // 101 registrations, each answered with one float, though only 100 are stored.
    for (int i = 0; i < 101; ++i) {
        ASSERT_TRUE(c.SendBytes(Floats({-1})));
        ASSERT_EQ(c.ReceiveBytes(4).size(), 4u) << "registration " << i;
    }
    ASSERT_TRUE(c.SendBytes({0, 0, 0}));
    // The reply has 100 floats, 400 bytes, one per stored block; the extra block gives one
    // warning.
    EXPECT_EQ(c.ReceiveBytes(400).size(), 400u);
    server.With([](CZAVOServer& s, RecordingObserver& o) {
        EXPECT_EQ(s.Plugin(0)->blockCount, 100);
        ASSERT_EQ(o.warnings.size(), 1u);
        EXPECT_EQ(o.warnings[0], "ZAVO-VRML Error: Too many blocks ...\n");
    });

    // 84 vector reads would be 252 floats: the 84th is not stored.
    RawClient v(server.port());
    ASSERT_TRUE(v.SendBytes(Greeting("Vectors")));
    for (int i = 0; i < 84; ++i) {
        // Each vector registration is answered with its three floats even when it is not stored.
        ASSERT_TRUE(v.SendBytes(Floats({-1001})));
        ASSERT_EQ(v.ReceiveBytes(12).size(), 12u);
    }
    ASSERT_TRUE(v.SendBytes({0, 0, 0}));
    // 83 stored vectors give 249 floats in the reply; this second client is in slot 1 because the
    // first is still connected.
    EXPECT_EQ(v.ReceiveBytes(4 * 249).size(), 4u * 249);
    server.With(
        [](CZAVOServer& s, RecordingObserver&) { EXPECT_EQ(s.Plugin(1)->readFloats, 249); });
}

// Legal conversations from a client written from the protocol description:
// each lands every written value in its own state and gets one reply per
// request, with a value (or a zero for blocks beyond the hundredth) per read.
TEST_F(PluginServerTest, ConversationsLandEveryValueInItsOwnState) {
    // EmptyGlued sends the end byte with an empty two-byte request; ValuesSeparate sends the end
    // byte alone, then the values; ValuesGlued sends the end byte and the values together.
    enum class First { EmptyGlued, ValuesSeparate, ValuesGlued };
    struct Case {
        const char* name;
        std::vector<int> numbers;
        First first = First::EmptyGlued;
        int pauseMs = 0;  // between the bytes of each request
    };
    // 107 blocks: with 100 stored, writes to 798, 799 and 10 to 14 fall beyond the limit and must
    // change nothing, while still taking their floats.
    std::vector<int> twoReads105Writes = {-3, -7};
    for (int k = 0; k < 100; ++k) twoReads105Writes.push_back(700 + k);
    for (int k = 10; k < 15; ++k) twoReads105Writes.push_back(k);
    std::vector<int> oneWrite105Reads = {700};
    // Reads cycle through states 1 to 19; blocks 100 to 104 are beyond the limit and answer zeros.
    for (int k = 0; k < 105; ++k) oneWrite105Reads.push_back(-(1 + k % 19));
    std::vector<int> alternating256;  // 128 writes (119 scalars, 9 vectors), 128 reads (96, 32)
    for (int k = 0; k < 128; ++k) {
        // Block k writes 700+k for k below 100, then scalars 1 to 19, then vectors 1600 and up.
        alternating256.push_back(k < 100 ? 700 + k : (k < 119 ? k - 99 : 1600 + k - 119));
        // Every fourth read is a vector of 1001 to 1008; the others are scalars of 1 to 19.
        alternating256.push_back(k % 4 ? -(1 + k % 19) : -(1001 + k % 8));
    }
    const std::vector<int> small = {-3, 700, 1002, -1001};
    const Case cases[] = {
        {"2 reads + 105 writes", twoReads105Writes},
        {"1 write + 105 reads", oneWrite105Reads},
        {"256 blocks", alternating256},
        {"first request with values", small, First::ValuesSeparate},
        {"first request with values glued to the end byte", small, First::ValuesGlued},
        {"requests trickled byte by byte", small, First::EmptyGlued, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The states' values before the client connects give what unstored writes must leave and
        // what stored reads must answer.
        std::map<int, std::vector<float>> before;
        int writeFloats = 0, readFloats = 0;
        for (int n : c.numbers) {
            const int floats = IsVectorState(n) ? 3 : 1;
            (n < 0 ? readFloats : writeFloats) += floats;
            before[IndexOf(n)] = Values(states, server, IndexOf(n), floats);
        }
        RawClient client(server.port());
        ASSERT_TRUE(client.SendBytes(Greeting(c.name)));
        for (int n : c.numbers) {
            ASSERT_TRUE(client.SendBytes(Floats({static_cast<float>(n)})));
            const std::size_t initial = IsVectorState(n) ? 12 : 4;
            // Reads are answered at once with their initial values; writes get no answer.
            if (n < 0) {
                ASSERT_EQ(client.ReceiveBytes(initial).size(), initial);
            }
        }
        // Builds one request with a float per written float: base, base+1, and so on, in
        // registration order.
        auto request = [&](float base) {
            std::vector<uint8_t> bytes;
            for (int i = 0; i < writeFloats; ++i) {
                const auto f = Floats({base + static_cast<float>(i)});
                bytes.insert(bytes.end(), f.begin(), f.end());
            }
            return bytes;
        };
        // With a pause set, each byte is sent alone and followed by the pause, so the server must
        // join a request across gaps.
        auto send = [&](const std::vector<uint8_t>& bytes) {
            if (c.pauseMs == 0) return client.SendBytes(bytes);
            for (uint8_t b : bytes) {
                if (!client.SendBytes({b})) return false;
                SleepMs(c.pauseMs);
            }
            return true;
        };
        // A connection with no reads gets one byte per reply; otherwise four bytes per read float,
        // e.g. 16 bytes for the small case's read of 3 and vector 1001.
        const std::size_t replyBytes =
            readFloats == 0 ? 1 : 4 * static_cast<std::size_t>(readFloats);
        std::vector<uint8_t> first = {0};
        if (c.first == First::ValuesSeparate) {
            ASSERT_TRUE(client.SendBytes(first));
            // The pause makes the end byte and the values arrive in separate pieces.
            SleepMs(40);
            first.clear();
        }
        if (c.first == First::EmptyGlued) {
            // End byte plus two zero bytes makes the empty first request.
            first.insert(first.end(), {0, 0});
        } else {
            const auto values = request(100);
            first.insert(first.end(), values.begin(), values.end());
        }
        ASSERT_TRUE(send(first));
        ASSERT_EQ(client.ReceiveBytes(replyBytes).size(), replyBytes);
        // The second request's values start at 5000, so a write at float offset w must land as
        // 5000 + w.
        ASSERT_TRUE(send(request(5000)));
        const std::vector<float> reply = ToFloats(client.ReceiveBytes(replyBytes));
        // No second reply within 100 ms: each request gets exactly one.
        EXPECT_TRUE(client.ReceiveBytes(1, 100).empty()) << "one reply per request";

        // The first 100 blocks are stored; reads beyond them answer zeros,
        // writes beyond them change nothing.
        int written = 0;
        std::map<int, std::vector<float>> expected;
        std::vector<float> expectedReply;
        // Walks blocks in order; each write takes the next floats of the request whether stored or
        // not, so written advances even past the hundredth block.
        for (std::size_t b = 0; b < c.numbers.size(); ++b) {
            const int n = c.numbers[b];
            const int floats = IsVectorState(n) ? 3 : 1;
            const bool stored = b < static_cast<std::size_t>(kServerMaxBlocks);
            if (n > 0) {
                std::vector<float> v;
                for (int i = 0; i < floats; ++i)
                    v.push_back(5000.0f + static_cast<float>(written + i));
                expected[n] = stored ? v : before[n];
                written += floats;
            } else {
                for (int i = 0; i < floats; ++i)
                    expectedReply.push_back(stored ? before[-n][static_cast<std::size_t>(i)]
                                                   : 0.0f);
            }
        }
        for (const auto& [n, v] : expected) {
            EXPECT_EQ(Values(states, server, n, static_cast<int>(v.size())), v) << "state " << n;
        }
        if (readFloats > 0) {
            // A read of a state this connection writes sees the written value.
            for (std::size_t i = 0, at = 0; i < c.numbers.size(); ++i) {
                const int n = c.numbers[i];
                if (n >= 0) continue;
                const int floats = IsVectorState(n) ? 3 : 1;
                if (i < static_cast<std::size_t>(kServerMaxBlocks) && expected.count(-n))
                    for (int k = 0; k < floats; ++k)
                        expectedReply[at + static_cast<std::size_t>(k)] =
                            expected[-n][static_cast<std::size_t>(k)];
                at += static_cast<std::size_t>(floats);
            }
            EXPECT_EQ(reply, expectedReply);
        }
        client.Close();
        // Every case ends with no live client, so the next case starts from a free slot and
        // restored states.
        ASSERT_TRUE(CountIs(server, 0));
    }
}

TEST(PluginServerTimeout, HalfARegistrationFloatIsNoEndAndIsDropped) {
    ModelStates states;
    ServerOptions options = ServerThread::TestOptions();
    // 300 ms is how long the server waits for the registration to end before it drops this client.
    options.registrationTimeoutMs = 300;
    ServerThread server(states, options);
    RawClient c(server.port());
    ASSERT_TRUE(c.SendBytes(Greeting("Half")));
    ASSERT_TRUE(c.SendBytes(Floats({700})));
    // Two bytes of a registration float are not taken as the end byte, so the client stays
    // registering.
    ASSERT_TRUE(c.SendBytes({0x00, 0x40}));
    SleepMs(100);
    server.With([&](CZAVOServer& s, RecordingObserver&) {
        ASSERT_NE(s.Plugin(0), nullptr);
        EXPECT_EQ(s.Plugin(0)->phase, CPlugin::Phase::Registering);
        EXPECT_FALSE(states.AllSlotsAtModel());
    });
    // After the time-out the server drops the client and restores the slot it took.
    EXPECT_TRUE(c.Closed(3000));
    server.With([&](CZAVOServer& s, RecordingObserver&) {
        EXPECT_EQ(s.LiveCount(), 0);
        EXPECT_TRUE(states.AllSlotsAtModel());
    });
}

TEST_F(PluginServerTest, RandomBytesLeaveTheModelAndTheServerSound) {
    // A fixed seed makes the eight rounds of 1 to 3000 random bytes the same on every run.
    std::mt19937 random(1234);
    for (int round = 0; round < 8; ++round) {
        RawClient c(server.port());
        std::vector<uint8_t> bytes(1 + random() % 3000);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        c.SendBytes(bytes);
        SleepMs(30);
        c.Close();
    }
    ASSERT_TRUE(CountIs(server, 0));
    server.With([&](CZAVOServer&, RecordingObserver&) { EXPECT_TRUE(states.AllSlotsAtModel()); });
    // After the noise, a fresh session is served normally and reads 0.2 for state 2.
    PluginSession after = Open({-2});
    EXPECT_EQ(after.initialValues(), (std::vector<float>{0.2f}));
}

TEST(PluginServerAddress, ListensOnTheGivenAddressOnly) {
    ModelStates states;
    RecordingObserver observer;
    ServerOptions bad;
    bad.address = "not-an-address";
    bad.port = 0;
    CZAVOServer refused(states, &observer, bad);
    std::string error;
    // An address that cannot be parsed makes Open fail, and the error names the address.
    EXPECT_FALSE(refused.Open(error));
    EXPECT_NE(error.find("not-an-address"), std::string::npos);

    ServerOptions all;
    all.port = 0;
    CZAVOServer server(states, &observer, all);
    ASSERT_TRUE(server.Open(error)) << error;
    // Port 0 leaves the choice to the system; port() reports the nonzero port actually in use.
    EXPECT_NE(server.port(), 0);
}

// One lock-step run: two clients read state 7, which the "model" advances
// by one per service, and write what they read plus their number into 700/701.
std::vector<std::vector<float>> LockstepRun(ModelStates& states, int steps) {
    // No observer is given; the test drives the services itself on this thread.
    CZAVOServer server(states, nullptr, ServerThread::TestOptions());
    std::string error;
    EXPECT_TRUE(server.Open(error));
    std::vector<std::vector<float>> seen(2);
    std::vector<std::thread> clients;
    for (int c = 0; c < 2; ++c) {
        // Connected one after the other: client c takes slot c.
        if (c == 1) {
            EXPECT_EQ(server.WaitForPlugins(1, 10000), 1);
        }
        clients.emplace_back([&, c] {
            PluginSession s;
            std::string e;
            // Client c reads 7 and the other client's write state, and writes 700+c: client 0
            // reads 701 and writes 700, client 1 reads 700 and writes 701.
            ASSERT_TRUE(s.Open("127.0.0.1", server.port(), "LS", {-7, -700 - (1 - c), 700 + c}, e))
                << e;
            std::vector<float> reads{0, 0};
            for (int k = 0; k < steps; ++k) {
                // Each step writes the last read of state 7 plus the client's number, and appends
                // its two reads to seen, so 40 steps give 80 floats.
                ASSERT_TRUE(s.Step({reads[0] + static_cast<float>(c)}, reads, e)) << e;
                seen[static_cast<std::size_t>(c)].insert(seen[static_cast<std::size_t>(c)].end(),
                                                         reads.begin(), reads.end());
            }
            s.Close();
        });
    }
    EXPECT_EQ(server.WaitForPlugins(2, 10000), 2);
    for (int k = 0; k < steps; ++k) {
        states.Own(7) += 1;  // ten substeps of the "model"
        // Each lock-step service waits up to 5000 ms for every client's request before answering.
        EXPECT_TRUE(server.ServePluginsLockstep(5000)) << k;
    }
    // Clients close after their last step, so joining ends only once every step has been served.
    for (auto& t : clients) t.join();
    return seen;
}

TEST(PluginServerLockstep, EveryServiceAnswersEveryClientOnceAndRunsRepeat) {
    ModelStates first, second;
    const auto a = LockstepRun(first, 40);
    // Two runs on fresh states must see identical values, showing the order of answers does not
    // depend on timing.
    const auto b = LockstepRun(second, 40);
    ASSERT_EQ(a[0].size(), 80u);
    EXPECT_EQ(a, b) << "a lock-step run repeats exactly";
    // Client 0 sees state 7 advance by exactly one per exchange; slot 0 is
    // answered first, so it sees what client 1 wrote one service earlier.
    for (std::size_t k = 2; k < 40; ++k) {
        // Client 0's read of state 7 at step k is one more than at step k-1.
        EXPECT_NEAR(a[0][2 * k] - a[0][2 * k - 2], 1.0f, 1e-4) << k;
        // Client 0's read of 701 at step k is what client 1 wrote at step k-1: client 1's state-7
        // read from step k-2, plus one.
        EXPECT_FLOAT_EQ(a[0][2 * k + 1], a[1][2 * k - 4] + 1) << k;
    }
}

TEST(PluginServerLockstep, GivesUpOnASilentClientAfterTheTimeLimit) {
    ModelStates states;
    RecordingObserver observer;
    CZAVOServer server(states, &observer, ServerThread::TestOptions());
    std::string error;
    ASSERT_TRUE(server.Open(error));
    // A silent stepping client makes the service return false after the limit.
    RawClient silent(server.port());
    silent.SendBytes(Greeting("Silent"));
    silent.SendBytes(Floats({-1}));
    // ServePlugins is pumped by hand until the registration answer arrives, at most 50 tries.
    for (int i = 0; i < 50 && silent.ReceiveBytes(4, 10).empty(); ++i) server.ServePlugins();
    // End byte plus empty request; pumped again until its reply comes, after which the client
    // never sends.
    silent.SendBytes({0, 0, 0});
    for (int i = 0; i < 50 && silent.ReceiveBytes(4, 10).empty(); ++i) server.ServePlugins();
    // The lock-step service gives up after 50 ms and reports false, but the silent client stays
    // connected.
    EXPECT_FALSE(server.ServePluginsLockstep(50));
    EXPECT_EQ(server.LiveCount(), 1);
}

// A registered client that stops sending is waited for a few services, then
// passed over until it sends again; the other client goes on at full pace.
TEST(PluginServerLockstep, SilentClientIsPassedOverUntilItSendsAgain) {
    ModelStates states;
    CZAVOServer server(states, nullptr, ServerThread::TestOptions());
    std::string error;
    ASSERT_TRUE(server.Open(error));
    RawClient active(server.port()), silent(server.port());
    // Each client registers one write, active to 700 and silent to 701, and ends with an empty
    // request.
    for (RawClient* c : {&active, &silent}) {
        c->SendBytes(Greeting("LS"));
        c->SendBytes(Floats({c == &active ? 700.0f : 701.0f}));
        c->SendBytes({0, 0, 0});
    }
    ASSERT_EQ(server.WaitForPlugins(2, 5000), 2);
    ASSERT_EQ(active.ReceiveBytes(1).size(), 1u);
    ASSERT_EQ(silent.ReceiveBytes(1).size(), 1u);
    for (int k = 0; k < 8; ++k) {
        active.SendBytes(Floats({static_cast<float>(k)}));
        // The first kLockstepMissesBeforePassOver services wait for the silent client and time
        // out; after that it is passed over and the service succeeds.
        EXPECT_EQ(server.ServePluginsLockstep(100), k >= kLockstepMissesBeforePassOver) << k;
        // The active client is answered on every service, whether or not the service waited in
        // vain.
        ASSERT_EQ(active.ReceiveBytes(1).size(), 1u) << k;
        EXPECT_EQ(states.Value(700), static_cast<float>(k));
    }
    silent.SendBytes(Floats({42}));
    active.SendBytes(Floats({8}));
    EXPECT_TRUE(server.ServePluginsLockstep(100));
    // The passed-over client that sends again is served in the same service, and its 42 lands in
    // 701.
    EXPECT_EQ(silent.ReceiveBytes(1).size(), 1u);
    EXPECT_EQ(states.Value(701), 42.0f);
    // Having sent again, it is waited for again.
    active.SendBytes(Floats({9}));
    EXPECT_FALSE(server.ServePluginsLockstep(100));
    EXPECT_EQ(server.LiveCount(), 2);
    ASSERT_EQ(active.ReceiveBytes(1).size(), 1u);
    // Without passing over, it is waited for at every service (each one runs out of time).
    for (int k = 0; k < kLockstepMissesBeforePassOver + 2; ++k) {
        active.SendBytes(Floats({static_cast<float>(10 + k)}));
        // With the second argument false, nobody is passed over, so each service waits out its
        // limit.
        EXPECT_FALSE(server.ServePluginsLockstep(50, false)) << k;
        ASSERT_EQ(active.ReceiveBytes(1).size(), 1u) << k;
    }
    silent.SendBytes(Floats({43}));
    active.SendBytes(Floats({20}));
    // Once both clients have sent, the service completes and stores the silent client's 43.
    EXPECT_TRUE(server.ServePluginsLockstep(5000, false));
    EXPECT_EQ(states.Value(701), 43.0f);
}

// Before the run: a client that registers and leaves before its first exchange
// ends the wait at once when asked to, instead of after the whole time-out.
TEST(PluginServerLockstep, WaitEndsWhenTheClientsLeaveBeforeTheirFirstExchange) {
    ModelStates states;
    CZAVOServer server(states, nullptr, ServerThread::TestOptions());
    std::string error;
    ASSERT_TRUE(server.Open(error));
    // With no client at all, the wait runs for its 50 ms and reports zero plugins.
    EXPECT_EQ(server.WaitForPlugins(1, 50, true), 0) << "nobody came: the time-out holds";
    {
        // Leaving the block drops the connection right after one read registration.
        RawClient gone(server.port());
        gone.SendBytes(Greeting("Gone"));
        gone.SendBytes(Floats({-1}));
    }
    // The wait returns zero at once rather than after 600000 ms, since the only client came and
    // left.
    EXPECT_EQ(server.WaitForPlugins(1, 600000, true), 0);
    EXPECT_EQ(server.AdoptedCount(), 1);
    EXPECT_EQ(server.LiveCount(), 0);
}

}  // namespace
}  // namespace plugin::test
