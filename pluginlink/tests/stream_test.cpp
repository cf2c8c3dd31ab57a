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

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a client sends before it waits for an answer, segment by segment:
// greeting with write registrations up to a read one; the next registrations;
// the registration end with the first (empty) request; full requests.
std::vector<std::vector<uint8_t>> Conversation() {
    return {
        Cat({test::Greeting("Simulink Console"), Floats({5, 1001, -9})}),
        Floats({-1002}),
        Cat({{0}, {0, 0}}),  // end + empty request
        Floats({0.25f, 1, 2, 3}),
        Floats({0.5f, 4, 5, 6}),
    };
}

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
        case Kind::Ignored:
            out << "ignored";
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
    PluginStream stream(20);
    std::vector<std::string> events;
    int64_t now = 1000;
    auto drain = [&] {
        for (auto e = stream.Next(now); e.kind != Kind::None; e = stream.Next(now)) {
            events.push_back(Describe(e));
            if (e.kind == Kind::RegistrationEnd) stream.SetWriteFloats(4);
        }
    };
    for (const auto& segment : segments) {
        std::size_t at = 0;
        while (at < segment.size()) {
            std::size_t n = chunk();
            n = n == 0 ? segment.size() - at : std::min(n, segment.size() - at);
            stream.Feed(segment.data() + at, n, now);
            at += n;
            drain();
            now += 1;  // bytes of one segment follow each other closely
        }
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
    EXPECT_EQ(FeedSegments(Conversation(), [] { return std::size_t{1}; }), expected)
        << "single bytes";
    std::mt19937 random(7);
    EXPECT_EQ(FeedSegments(Conversation(), [&] { return std::size_t(1 + random() % 6); }), expected)
        << "random chunks";
    // All segments glued into one chunk up to each wait.
    auto glued = Conversation();
    EXPECT_EQ(FeedSegments({Cat({glued[0], glued[1]}), glued[2], glued[3], glued[4]},
                           [] { return std::size_t{0}; }),
              expected);
}

TEST(PluginStream, ShortRemaindersWaitForTheQuietInterval) {
    PluginStream stream(20);
    const auto greeting = test::Greeting("T");
    stream.Feed(greeting.data(), greeting.size(), 0);
    EXPECT_EQ(stream.Next(0).kind, Kind::Greeting);

    // Three bytes of a registration are not yet the registration end.
    const auto reg = Floats({-1001});
    stream.Feed(reg.data(), 3, 1);
    EXPECT_EQ(stream.Next(10).kind, Kind::None);
    stream.Feed(reg.data() + 3, 1, 12);
    EXPECT_EQ(stream.Next(12).kind, Kind::Registration);

    // The end byte alone is taken once nothing follows for the quiet interval.
    const uint8_t end = 0;
    stream.Feed(&end, 1, 100);
    EXPECT_EQ(stream.Next(110).kind, Kind::None);
    EXPECT_EQ(stream.Next(120).kind, Kind::RegistrationEnd);
    stream.SetWriteFloats(2);

    // The first request is 2 bytes even with write blocks.
    const uint8_t empty[2] = {0, 0};
    stream.Feed(empty, 2, 130);
    auto first = stream.Next(130);
    EXPECT_EQ(first.kind, Kind::Request);
    EXPECT_EQ(first.floats, 0);

    // Later, 2 bytes may start a full request: taken as empty only after the quiet interval.
    stream.Feed(empty, 2, 200);
    EXPECT_EQ(stream.Next(205).kind, Kind::None);
    auto late = stream.Next(221);
    EXPECT_EQ(late.kind, Kind::Request);
    EXPECT_EQ(late.floats, 0);

    // A lone byte between requests is ignored.
    stream.Feed(&end, 1, 300);
    EXPECT_EQ(stream.Next(330).kind, Kind::Ignored);
}

TEST(PluginStream, GreetingWithoutCarriageReturnIsCutAtTheBufferSize) {
    PluginStream stream(20);
    std::vector<uint8_t> text(1500, 'x');
    stream.Feed(text.data(), text.size(), 0);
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
    for (const Case& c : cases) EXPECT_EQ(StateNumberFromDouble(c.in), c.out) << c.in;
    EXPECT_EQ(FloatsOf(-1000), 3);
    EXPECT_EQ(FloatsOf(-999), 1);
    EXPECT_EQ(FloatsOf(999), 1);
    EXPECT_EQ(FloatsOf(1000), 3);
    EXPECT_EQ(FloatsOf(0), 0);
}

TEST(Protocol, FloatsAreLittleEndian) {
    uint8_t bytes[4];
    PutFloat(bytes, -1001.0f);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4),
              (std::vector<uint8_t>{0x00, 0x40, 0x7a, 0xc4}));
    EXPECT_EQ(GetFloat(bytes), -1001.0f);
}

}  // namespace
}  // namespace plugin
