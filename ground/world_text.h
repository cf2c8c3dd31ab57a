// Text scanning shared by the ground and road readers: the world file as one
// text, searches for fixed key texts, brace matching, the enclosing Transform
// and numbers read the way the C library's "%f" reads them.
//
// Every search and walk here is linear in the text over a whole read, even on
// hostile input: brace pairs are matched once up front, searches from
// increasing positions reuse their last answer, and each Transform's own
// field text is collected once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reads a whole file as text, cut at its first zero byte; nullopt when it
// cannot be read.
std::optional<std::string> ReadWorldText(const std::string& path);

// Reads up to n numbers from text[pos, min(pos + window, end)) as
// sscanf("%f %f %f") does (sep == ' ') or as sscanf("%f, %f, %f") does
// (sep == ','): each number may be preceded by white space; with ',' a comma
// must follow the previous number directly. Returns how many were read.
// Texts that are not finite in T ("inf", "nan", 1e39 for float) do not count
// as numbers.
int ScanNumbers(std::string_view text, size_t pos, size_t window, char sep, float* out, int n);
int ScanNumbers(std::string_view text, size_t pos, size_t window, char sep, double* out, int n);

// Translation, scale and quaternion rotation of a Transform, applied to a
// point as: R transposed times the point, then scale, then translation.
struct WorldTransform {
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    std::array<std::array<float, 3>, 3> rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

    std::array<float, 3> Apply(float x, float y, float z) const;
};

// First occurrence of a key at or after a position; remembers its last answer
// so that searches from increasing positions cost one pass over the text.
class KeyFinder {
  public:
    KeyFinder(std::string_view text, std::string_view key) : text_(text), key_(key) {}
    size_t Next(size_t from);

  private:
    size_t Find(size_t from) const;

    std::string_view text_, key_;
    size_t lastFrom_ = std::string_view::npos;
    size_t lastFound_ = std::string_view::npos;
};

// Last occurrence of a key that starts before a position; linear over
// increasing positions.
class LastKeyFinder {
  public:
    LastKeyFinder(std::string_view text, std::string_view key) : next_(text, key) {}
    size_t Before(size_t pos);

  private:
    KeyFinder next_;
    size_t scanned_ = 0;
    size_t last_ = std::string_view::npos;
    size_t lastPos_ = 0;
};

class WorldText {
  public:
    explicit WorldText(std::string_view text);

    std::string_view Text() const { return text_; }
    // Position of the first "{" at or after from, or npos.
    size_t NextOpen(size_t from) const;
    // Position of the "}" matching the "{" at open, or the text's size when
    // the brace is never closed.
    size_t MatchingClose(size_t open) const;
    // The transform of the Transform whose key word starts at transformPos for
    // a node at target: its fields when target lies before the Transform's
    // closing brace, otherwise the identity.
    WorldTransform TransformFor(size_t transformPos, size_t target);

  private:
    struct Fields {
        size_t close;
        WorldTransform transform;
    };
    std::string_view text_;
    std::vector<size_t> opens_, closes_;
    std::unordered_map<size_t, Fields> transforms_;  // by position of the opening brace
};
