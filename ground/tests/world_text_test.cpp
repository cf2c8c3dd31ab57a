/*
 * Checks the text helpers shared by the world readers. These are ScanNumbers, which reads like
 * scanf's %f; WorldText's brace matching; KeyFinder, which finds forward; and LastKeyFinder, which
 * finds the last occurrence before a position. Each finder is compared against
 * std::string_view::find.
 */
#include "ground/world_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScanNumbers, ReadsAsPercentF) {
    struct Case {
        const char* text;
        char sep;
        int read;
        double first, last;
    };
    // With a separator other than a space, the separator must come right after the number.
    // Infinities, NaN, overflow and a bare '.' or doubled sign stop the scan. An underflow such as
    // 1e-999 reads as 0.
    const Case cases[] = {
        {" 1 2 3", ' ', 3, 1, 3},
        {"\r\n-1.5e1\t+2 .5,", ' ', 3, -15, 0.5},
        {"1,2, 3", ',', 3, 1, 3},
        {"1 , 2, 3", ',', 1, 1, 1},  // the comma must follow the number
        {"1 2 x", ' ', 2, 1, 2},
        {"inf 1 2", ' ', 0, 0, 0},
        {"nan", ' ', 0, 0, 0},
        {"1e999 2 3", ' ', 0, 0, 0},
        {"1e-999 2 3", ' ', 3, 0, 3},
        {"--1 2 3", ' ', 0, 0, 0},
        {". 2 3", ' ', 0, 0, 0},
        {"", ' ', 0, 0, 0},
    };
    for (const Case& c : cases) {
        double v[3] = {0, 0, 0};
        EXPECT_EQ(ScanNumbers(c.text, 0, 99, c.sep, v, 3), c.read) << c.text;
        if (c.read > 0) {
            EXPECT_EQ(v[0], c.first) << c.text;
            EXPECT_EQ(v[c.read - 1], c.last) << c.text;
        }
    }
    float f[3];
    // 1e39 fits a double but overflows a float, so the float scan rejects it.
    EXPECT_EQ(ScanNumbers("1e39 1 1", 0, 99, ' ', f, 3), 0);  // not finite as a float
    EXPECT_EQ(ScanNumbers("0.1", 0, 99, ' ', f, 1), 1);
    EXPECT_EQ(f[0], 0.1f);
}

TEST(ScanNumbers, StaysInsideItsWindowAndText) {
    const std::string text = "123456 7";
    double v[2];
    // A window of 3 lets only "123" be seen. A start at or past the text's end reads nothing.
    ASSERT_EQ(ScanNumbers(text, 0, 3, ' ', v, 2), 1);
    EXPECT_EQ(v[0], 123);
    EXPECT_EQ(ScanNumbers(text, 6, 99, ' ', v, 2), 1);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(ScanNumbers(text, 8, 99, ' ', v, 2), 0);
    EXPECT_EQ(ScanNumbers(text, 1000, 99, ' ', v, 2), 0);
}

TEST(WorldText, MatchesBracesAndFindsKeys) {
    // Braces sit at 2, 6, 8, 10, 12 and 14. The '}' at 12 has no open brace and is ignored.
    WorldText world("a { b { } } } { ");
    EXPECT_EQ(world.NextOpen(0), 2u);
    EXPECT_EQ(world.MatchingClose(2), 10u);
    EXPECT_EQ(world.MatchingClose(6), 8u);
    EXPECT_EQ(world.MatchingClose(14), 16u);  // never closed: the text's end
    EXPECT_EQ(world.NextOpen(15), std::string_view::npos);

    const std::string text = "ab ab ab";
    KeyFinder next(text, "ab");
    EXPECT_EQ(next.Next(0), 0u);
    EXPECT_EQ(next.Next(1), 3u);
    // From 2 the answer is the 3 found for 1, and no search runs again.
    EXPECT_EQ(next.Next(2), 3u);
    EXPECT_EQ(next.Next(7), std::string_view::npos);
    EXPECT_EQ(next.Next(0), 0u);  // backwards still answers
    LastKeyFinder last(text, "ab");
    // Before(p) gives the last occurrence that starts before p. Asking for 1 after 100 makes it
    // scan again from the start.
    EXPECT_EQ(last.Before(0), std::string_view::npos);
    EXPECT_EQ(last.Before(4), 3u);
    EXPECT_EQ(last.Before(100), 6u);
    EXPECT_EQ(last.Before(1), 0u);
}

// Every answer as the library's search gives it: keys at the very end, longer
// than the text, overlapping their own first character, from every position.
TEST(WorldText, KeyFinderAnswersAsTheLibrarySearch) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--1, 2, -1,-1,", "-1,"},
        {"1, 2 ]", "]"},
        {"-1", "-1,"},
        {"", ","},
        {"a,b,,c,", ","},
        {"aab aaab", "aab"},
        {"point [ 1", "point ["},
        {"x", ""},
    };
    for (const auto& [text, key] : cases) {
        for (size_t from = 0; from <= text.size(); ++from) {
            KeyFinder fresh(text, key);
            EXPECT_EQ(fresh.Next(from), text.find(key, from))
                << text << " / " << key << " @" << from;
        }
        // A single finder, asked at rising positions, exercises the cached answers that the fresh
        // finders never reach.
        KeyFinder walking(text, key);
        for (size_t from = 0; from <= text.size(); ++from)
            EXPECT_EQ(walking.Next(from), text.find(key, from))
                << text << " / " << key << " @" << from;
    }
}

}  // namespace
