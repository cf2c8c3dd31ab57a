#pragma once

// Reassembles the plug-in messages that a client sends from the TCP byte
// stream. TCP keeps no message boundaries, so every message is framed by the
// length the conversation expects: the greeting up to its carriage return,
// 4-byte registrations, then step requests of 4 x w bytes (w = the floats of
// every write block the client registered), or 2 bytes when w = 0.
//
// Two boundaries can only be told by the client falling silent for the quiet
// interval, because it waits for an answer there (a read registration's
// initial value, a request's reply):
// - the 1-byte registration end, sent with the first request right after it:
//   what is held when the client waits is registrations followed by the end
//   and the first request (1 + 2 or 1 + 4 x w bytes);
// - the first request, which is 2 bytes or already 4 x w bytes with values.
// A message that stays incomplete never counts as anything (see Incomplete).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugin {

class PluginStream {
  public:
    enum class Phase { Greeting, Registering, Stepping };

    struct Event {
        enum class Kind { None, Greeting, Registration, RegistrationEnd, Request };
        Kind kind = Kind::None;
        std::string title;                // Greeting: text before the carriage return
        float number = 0;                 // Registration: the state number as sent
        const uint8_t* values = nullptr;  // Request: written floats, valid until the next call
        // Request: count of written floats in values. Registration: the floats
        // the block exchanges per step, 0 when they do not fit a message.
        int floats = 0;
    };

    // nowMs: when the connection began (a client that sends nothing is quiet since then).
    explicit PluginStream(int quietMs = 20, int64_t nowMs = 0)
        : quietMs_(quietMs), lastFeedMs_(nowMs) {}

    // Bytes the stream still accepts before the client must wait.
    std::size_t Room() const;
    void Feed(const uint8_t* data, std::size_t size, int64_t nowMs);
    // The next complete message, or Kind::None when more bytes are needed.
    Event Next(int64_t nowMs);

    // True when Next would return a message now.
    bool Ready(int64_t nowMs) const;

    // True when bytes are held that form no message yet.
    bool Incomplete(int64_t nowMs) const { return pending() > 0 && !Ready(nowMs); }

    // Floats of a full request: those of every write registration the client
    // sent (as the client counts them, up to the 250 a message carries).
    int writeFloats() const { return writeFloats_; }
    // Floats of a full reply, counted the same way.
    int readFloats() const { return readFloats_; }
    Phase phase() const { return phase_; }
    std::size_t pending() const { return buffer_.size() - start_; }
    // Milliseconds since the last byte arrived.
    int64_t QuietFor(int64_t nowMs) const { return nowMs - lastFeedMs_; }

  private:
    // The next message at the front of the held bytes: its kind, its length
    // and, for a request, its count of floats. Kind::None: not complete yet.
    struct Frame {
        Event::Kind kind = Event::Kind::None;
        std::size_t bytes = 0;
        int floats = 0;
    };
    Frame Decide(int64_t nowMs) const;
    Frame DecideRegistering(std::size_t held, bool quiet) const;
    Frame DecideStepping(std::size_t held, bool quiet) const;
    void Consume(std::size_t n);
    bool Quiet(int64_t nowMs) const { return nowMs - lastFeedMs_ >= quietMs_; }

    int quietMs_;
    int64_t lastFeedMs_;
    Phase phase_ = Phase::Greeting;
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;
    std::vector<uint8_t> request_;
    int writeFloats_ = 0;
    int readFloats_ = 0;
    bool firstRequest_ = true;
};

}  // namespace plugin
