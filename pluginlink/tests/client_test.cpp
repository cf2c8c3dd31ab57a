/*
 * Tests PluginSession, the client side, against hosts built from the socket layer: one that never
 * answers, one that closes after registration, and none at all when numbers are refused before
 * connecting. It also checks the text helpers SplitHostPort, SocketErrorText and GreetingFor.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "plugin_client.h"
#include "test_support.h"

namespace plugin::test {
namespace {

TEST(PluginClient, GivesUpAfterTheWouldBlockLimit) {
    // A host that accepts (through its backlog) but never answers.
    std::string error;
    // Nothing calls accept, yet the backlog lets the client's connect complete, so the session
    // reaches the point of waiting for a reply.
    Socket listener = ListenTcp("127.0.0.1", 0, 5, error);
    ASSERT_TRUE(listener.valid()) << error;
    ClientTiming timing;
    timing.pollIntervalMs = 2;
    timing.maxWouldBlock = 20;
    PluginSession session(timing);
    const int64_t start = MonotonicMs();
    EXPECT_FALSE(session.Open("127.0.0.1", LocalPort(listener.fd()), "T", {-1}, error));
    EXPECT_EQ(error, kNoResponseText);
    // The small interval and limit keep the test short; the 5 s bound checks that the would-block
    // limit, not some longer wait, ended it.
    EXPECT_LT(MonotonicMs() - start, 5000);
}

TEST(PluginClient, ReportsAClosedHost) {
    std::string error;
    Socket listener = ListenTcp("127.0.0.1", 0, 5, error);
    ASSERT_TRUE(listener.valid());
    std::thread host([&] {
        WaitReadable(listener.fd(), 2000);
        Socket c = AcceptConnection(listener.fd());
        // Take the greeting and the registration, then end the connection.
        uint8_t bytes[64];
        // Six bytes are the greeting "T\r" (2) plus one 4-byte registration float. When the thread
        // ends, c is destroyed and closes the connection.
        for (int got = 0; got < 6 && WaitReadable(c.fd(), 2000);) {
            IoResult r = ReceiveSome(c.fd(), bytes, sizeof bytes);
            if (r.status != IoStatus::Done) break;
            got += static_cast<int>(r.bytes);
        }
    });
    PluginSession session;
    EXPECT_FALSE(session.Open("127.0.0.1", LocalPort(listener.fd()), "T", {-1}, error));
    EXPECT_EQ(error, kClosedText);
    host.join();
}

std::vector<int> ManyVectorWrites(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(1001 + i);
    return numbers;
}

TEST(PluginClient, RefusesWhatTheProtocolCannotCarry) {
    struct Case {
        std::vector<int> numbers;
        std::string error;
    } cases[] = {
        {{5, -5, 5}, kDuplicateText},
        {std::vector<int>(84, -1001), kTooManyValuesText},
        {ManyVectorWrites(84), kTooManyValuesText},
        {{0}, "State number 0 names no state."},
        {std::vector<int>(257, -1), "Too many ZAVO blocks: at most 256."},
    };
    // Every case is refused by Open's own checks, so no connection is made.
    for (const Case& c : cases) {
        PluginSession session;
        std::string error;
        // Port 1 is never reached: the numbers are refused before connecting.
        EXPECT_FALSE(session.Open("127.0.0.1", 1, "T", c.numbers, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(PluginClient, HostPortAndErrorTexts) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        uint16_t port;
    } cases[] = {{"localhost", true, "localhost", 9001},
                 {"10.0.0.2:9100", true, "10.0.0.2", 9100},
                 {"h:0", false, "", 0},
                 {"h:70000", false, "", 0},
                 {":9001", false, "", 0},
                 {"h:x1", false, "", 0}};
    for (const Case& c : cases) {
        std::string host;
        uint16_t port;
        EXPECT_EQ(SplitHostPort(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    EXPECT_EQ(SocketErrorText(ECONNRESET), "The virtual circuit was reset by the remote side. ");
    // A 60-character title is cut to 48 characters before the terminating "\r".
    EXPECT_EQ(GreetingFor(std::string(60, 'a')), std::string(48, 'a') + "\r");
}

}  // namespace
}  // namespace plugin::test
