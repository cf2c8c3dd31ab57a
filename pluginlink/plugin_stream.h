#pragma once

// Reassembles the plug-in messages that a client sends from the TCP byte
// stream. TCP keeps no message boundaries, so each phase takes what it allows:
// the greeting up to its carriage return, then 4-byte registrations or the
// 1-byte registration end, then step requests of 2 bytes or 4 x w bytes.
// A short remainder that stays alone for the quiet interval is taken as it
// stands (the registration end, an empty request, an ignored byte).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugin {

class PluginStream {
  public:
    enum class Phase { Greeting, Registering, Stepping };

    struct Event {
        enum class Kind { None, Greeting, Registration, RegistrationEnd, Request, Ignored };
        Kind kind = Kind::None;
        std::string title;                // Greeting: text before the carriage return
        float number = 0;                 // Registration: the state number as sent
        const uint8_t* values = nullptr;  // Request: written floats, valid until the next call
        int floats = 0;                   // Request: count of written floats in values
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

    // Written floats per full request, known once the registration has ended.
    void SetWriteFloats(int floats) { writeFloats_ = floats; }
    Phase phase() const { return phase_; }
    std::size_t pending() const { return buffer_.size() - start_; }
    // Milliseconds since the last byte arrived.
    int64_t QuietFor(int64_t nowMs) const { return nowMs - lastFeedMs_; }

  private:
    void Consume(std::size_t n);
    // Whether the next request carries the written values (not the first, and
    // some block writes), and its size in bytes.
    bool WithValues() const;
    std::size_t FullRequestBytes() const;
    bool Quiet(int64_t nowMs) const { return nowMs - lastFeedMs_ >= quietMs_; }

    int quietMs_;
    int64_t lastFeedMs_;
    Phase phase_ = Phase::Greeting;
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;
    std::vector<uint8_t> request_;
    int writeFloats_ = 0;
    bool firstRequest_ = true;
};

}  // namespace plugin
