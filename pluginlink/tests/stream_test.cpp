/*
 * Tests PluginStream, which frames bytes fed in any chunking, each with a timestamp, into events:
 * a greeting, registrations, a registration end and requests, plus the state number and float
 * helpers from protocol.h. FeedSegments plays a client: it feeds each segment in chunks, then lets
 * more than the quiet interval pass, as a client waiting for a reply would, and collects the
 * described events. Tests compare these descriptions across whole, single-byte, random and glued
 * chunkings, which must all give the same messages. Expected lists show a request's length follows
 * from the registered writes, e.g. four floats for writes 5 and 1001.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "plugin_stream.h"
#include "protocol.h"
#include "test_support.h"

namespace plugin {
namespace {

using Kind = PluginStream::Event::Kind;
using test::Floats;

// Joins byte vectors in order into one.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a client sends before it waits for an answer, segment by segment:
// greeting with write registrations up to a read one; the next registrations;
// the registration end with the first (empty) request; full requests.
std::vector<std::vector<uint8_t>> Conversation() {
    // The first segment runs up to the read of -9, which is where a client first waits for an
    // answer.
    return {
        Cat({test::Greeting("Simulink Console"), Floats({5, 1001, -9})}),
        Floats({-1002}),
        Cat({{0}, {0, 0}}),  // end + empty request
        Floats({0.25f, 1, 2, 3}),
        Floats({0.5f, 4, 5, 6}),
    };
}

// Gives one text per event; request values are decoded four bytes per float with GetFloat.
std::string Describe(const PluginStream::Event& e) {
    std::ostringstream out;
    switch (e.kind) {
        case Kind::None:
            out << "none";
            break;
        case Kind::Greeting:
            out << "greeting '" << e.title << "'";
            break;
        case Kind::Registration:
            out << "reg " << e.number;
            break;
        case Kind::RegistrationEnd:
            out << "end";
            break;
        case Kind::Request:
            out << "request";
            for (int i = 0; i < e.floats; ++i) out << " " << GetFloat(e.values + 4 * i);
            break;
    }
    return out.str();
}

// Feeds each segment in chunks of the given sizes (0 = the whole segment),
// letting the quiet interval pass after each segment as a waiting client does.
std::vector<std::string> FeedSegments(const std::vector<std::vector<uint8_t>>& segments,
                                      const std::function<std::size_t()>& chunk) {
    // The stream is built with 20, the quiet interval that the 25-tick wait after each segment
    // exceeds.
    PluginStream stream(20);
    std::vector<std::string> events;
    int64_t now = 1000;
    auto drain = [&] {
        // Drains every event the stream can give at time now, stopping at the first None.
        for (auto e = stream.Next(now); e.kind != Kind::None; e = stream.Next(now)) {
            events.push_back(Describe(e));
        }
    };
    for (const auto& segment : segments) {
        std::size_t at = 0;
        while (at < segment.size()) {
            std::size_t n = chunk();
            // A chunk size of 0 takes the rest of the segment; others are clamped to what is left.
            n = n == 0 ? segment.size() - at : std::min(n, segment.size() - at);
            stream.Feed(segment.data() + at, n, now);
            at += n;
            drain();
            now += 1;  // bytes of one segment follow each other closely
        }
        // 25 ticks pass the quiet interval of 20, so a waiting client's silence is visible to the
        // stream.
        now += 25;
        drain();
    }
    return events;
}

TEST(PluginStream, SplitAndCoalescedChunksGiveTheSameMessages) {
    const std::vector<std::string> expected = {"greeting 'Simulink Console'",
                                               "reg 5",
                                               "reg 1001",
                                               "reg -9",
                                               "reg -1002",
                                               "end",
                                               "request",
                                               "request 0.25 1 2 3",
                                               "request 0.5 4 5 6"};
    EXPECT_EQ(FeedSegments(Conversation(), [] { return std::size_t{0}; }), expected)
        << "whole segments";
    // Single-byte chunks must frame exactly the same messages.
    EXPECT_EQ(FeedSegments(Conversation(), [] { return std::size_t{1}; }), expected)
        << "single bytes";
    std::mt19937 random(7);
    EXPECT_EQ(FeedSegments(Conversation(), [&] { return std::size_t(1 + random() % 6); }), expected)
        << "random chunks";
    // All segments glued into one chunk up to each wait.
    auto glued = Conversation();
    // The read registration segment is glued onto the first one: framing must not depend on where
    // the waits fall.
    EXPECT_EQ(FeedSegments({Cat({glued[0], glued[1]}), glued[2], glued[3], glued[4]},
                           [] { return std::size_t{0}; }),
              expected);
}

// What a stream makes of the bytes a client sends before it waits, for
// clients that register two writes (4 floats) and one read.
TEST(PluginStream, FramesEveryMessageByItsExpectedLength) {
    const auto writes = Floats({5, 1001});
    const auto read = Floats({-9});
    const auto values = Floats({0.25f, 1, 2, 3});
    // The request's first byte and the rest are split to test a request whose first byte arrives
    // alone.
    const std::vector<uint8_t> firstByte(values.begin(), values.begin() + 1);
    const std::vector<uint8_t> rest(values.begin() + 1, values.end());
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> segments;
        std::vector<std::string> expected;
    } cases[] = {
        {"end and empty first request glued",
         {Cat({writes, read}), {0, 0, 0}, values},
         {"reg 5", "reg 1001", "reg -9", "end", "request", "request 0.25 1 2 3"}},
        {"first request with values, separate",
         {Cat({writes, read}), {0}, values, values},
         {"reg 5", "reg 1001", "reg -9", "end", "request 0.25 1 2 3", "request 0.25 1 2 3"}},
        {"first request with values glued to the end byte",
         {Cat({writes, read}), Cat({{0}, values}), values},
         {"reg 5", "reg 1001", "reg -9", "end", "request 0.25 1 2 3", "request 0.25 1 2 3"}},
        {"registrations, end and first request in one go",
         {Cat({writes, {0, 0, 0}}), values},
         {"reg 5", "reg 1001", "end", "request", "request 0.25 1 2 3"}},
        {"half a registration float is no registration end",
         {Cat({writes, {0, 0}})},
         {"reg 5", "reg 1001"}},
        {"a request whose first byte comes alone",
         {Cat({writes, {0, 0, 0}}), firstByte, rest},
         {"reg 5", "reg 1001", "end", "request", "request 0.25 1 2 3"}},
    };
    for (const Case& c : cases) {
        // Every case starts with the same greeting, which is added to both the segments and the
        // expected list.
        std::vector<std::vector<uint8_t>> segments = {test::Greeting("T")};
        segments.insert(segments.end(), c.segments.begin(), c.segments.end());
        std::vector<std::string> expected = {"greeting 'T'"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(FeedSegments(segments, [] { return std::size_t{0}; }), expected) << c.name;
        EXPECT_EQ(FeedSegments(segments, [] { return std::size_t{1}; }), expected)
            << c.name << ", byte by byte";
    }
}

// Pauses longer than the quiet interval inside a request do not split it.
TEST(PluginStream, TrickledRequestWaitsForItsLastByte) {
    PluginStream stream(20);
    const auto head = Cat({test::Greeting("T"), Floats({5, -3}), {0, 0, 0}});
    // Greeting, write 5, read 3, end and empty request arrive together at time 0 and are drained
    // at time 100.
    stream.Feed(head.data(), head.size(), 0);
    int64_t now = 100;
    std::vector<std::string> events;
    for (auto e = stream.Next(now); e.kind != Kind::None; e = stream.Next(now))
        events.push_back(Describe(e));
    EXPECT_EQ(events,
              (std::vector<std::string>{"greeting 'T'", "reg 5", "reg -3", "end", "request"}));
    const auto request = Floats({0.5f});
    // Each request byte arrives 30 ticks after the last, longer than the quiet interval, yet Next
    // gives nothing and Incomplete stays true until the fourth byte.
    for (std::size_t i = 0; i < request.size(); ++i) {
        EXPECT_EQ(stream.Next(now).kind, Kind::None);
        stream.Feed(request.data() + i, 1, now);
        now += 30;
        EXPECT_EQ(stream.Incomplete(now), i + 1 < request.size());
    }
    EXPECT_EQ(Describe(stream.Next(now)), "request 0.5");
}

TEST(PluginStream, GreetingWithoutCarriageReturnIsCutAtTheBufferSize) {
    PluginStream stream(20);
    std::vector<uint8_t> text(1500, 'x');
    stream.Feed(text.data(), text.size(), 0);
    // A greeting without its end is cut at the buffer size: 1000 of the 1500 bytes are taken, the
    // title keeps one fewer, and 500 stay pending as registration bytes.
    auto e = stream.Next(0);
    ASSERT_EQ(e.kind, Kind::Greeting);
    EXPECT_EQ(e.title.size(), kBufferBytes - 1);
    EXPECT_EQ(stream.pending(), 500u);
    EXPECT_EQ(stream.phase(), PluginStream::Phase::Registering);
}

TEST(PluginStream, HoldsAtMostItsCapacity) {
    PluginStream stream(20);
    std::vector<uint8_t> bytes(100, 1);
    while (stream.Room() > 0) stream.Feed(bytes.data(), std::min(bytes.size(), stream.Room()), 0);
    EXPECT_EQ(stream.Room(), 0u);
    EXPECT_LE(stream.pending(), 4 * kBufferBytes);
}

TEST(StateNumbers, TruncateTowardZeroAndRejectNonNumbers) {
    struct Case {
        double in;
        int out;
    } cases[] = {{0.5, 0},       {-0.5, 0}, {999.9, 999}, {-1000.7, -1000},  {1000.0, 1000},
                 {-999.0, -999}, {1e12, 0}, {-1e12, 0},   {std::nan(""), 0}, {INFINITY, 0}};
    // Numbers truncate toward zero; huge, NaN and infinite values give 0.
    for (const Case& c : cases) EXPECT_EQ(StateNumberFromDouble(c.in), c.out) << c.in;
    // The border between one and three floats lies between 999 and 1000 in magnitude, for reads
    // and writes alike; 0 has no floats.
    EXPECT_EQ(FloatsOf(-1000), 3);
    EXPECT_EQ(FloatsOf(-999), 1);
    EXPECT_EQ(FloatsOf(999), 1);
    EXPECT_EQ(FloatsOf(1000), 3);
    EXPECT_EQ(FloatsOf(0), 0);
}

TEST(Protocol, FloatsAreLittleEndian) {
    uint8_t bytes[4];
    PutFloat(bytes, -1001.0f);
    // PutFloat writes bytes in little-endian order, and GetFloat reads the same value back.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4),
              (std::vector<uint8_t>{0x00, 0x40, 0x7a, 0xc4}));
    EXPECT_EQ(GetFloat(bytes), -1001.0f);
}

}  // namespace
}  // namespace plugin
