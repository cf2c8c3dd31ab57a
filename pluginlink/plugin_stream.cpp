#include "plugin_stream.h"

#include <algorithm>

#include "protocol.h"

namespace plugin {

namespace {
// Bytes held before reading stops: several full messages.
constexpr std::size_t kStreamCapacity = 4 * kBufferBytes;
// The registration end followed by the first request without values.
constexpr std::size_t kEndWithEmptyRequest = kRegistrationEndBytes + kEmptyRequestBytes;
}  // namespace

std::size_t PluginStream::Room() const {
    std::size_t held = pending();
    return held >= kStreamCapacity ? 0 : kStreamCapacity - held;
}

void PluginStream::Feed(const uint8_t* data, std::size_t size, int64_t nowMs) {
    if (size == 0) return;
    if (start_ > kStreamCapacity) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    lastFeedMs_ = nowMs;
}

bool PluginStream::Ready(int64_t nowMs) const {
    return Decide(nowMs).kind != Event::Kind::None;
}

PluginStream::Frame PluginStream::DecideRegistering(std::size_t held, bool quiet) const {
    using Kind = Event::Kind;
    const std::size_t valuesRequest = 4 * static_cast<std::size_t>(writeFloats_);
    // The end with the first request is at most this long; the client sends
    // nothing more before its reply, so longer holdings start with a registration.
    const std::size_t endWithRequest =
        std::max(kEndWithEmptyRequest, kRegistrationEndBytes + valuesRequest);
    if (held >= kRegistrationBytes && held > endWithRequest) return {Kind::Registration, 4, 0};
    if (!quiet) return {};
    // The client waits: what is held ends with a read registration or a request.
    if (held == kRegistrationEndBytes || held == kEndWithEmptyRequest ||
        (writeFloats_ > 0 && held == kRegistrationEndBytes + valuesRequest))
        return {Kind::RegistrationEnd, kRegistrationEndBytes, 0};
    if (held >= kRegistrationBytes) return {Kind::Registration, 4, 0};
    return {};  // part of a registration float
}

PluginStream::Frame PluginStream::DecideStepping(std::size_t held, bool quiet) const {
    using Kind = Event::Kind;
    if (writeFloats_ == 0) {
        if (held >= kEmptyRequestBytes) return {Kind::Request, kEmptyRequestBytes, 0};
        return {};
    }
    const std::size_t full = 4 * static_cast<std::size_t>(writeFloats_);
    if (held >= full) return {Kind::Request, full, writeFloats_};
    // The first request may come without values (2 or 3 bytes); the client
    // then waits for its reply.
    if (firstRequest_ && quiet && held >= kEmptyRequestBytes && held < kRegistrationBytes)
        return {Kind::Request, held, 0};
    return {};
}

PluginStream::Frame PluginStream::Decide(int64_t nowMs) const {
    const std::size_t held = pending();
    if (held == 0) return {};
    const bool quiet = Quiet(nowMs);
    switch (phase_) {
        case Phase::Greeting: {
            const uint8_t* data = buffer_.data() + start_;
            const uint8_t* end = std::find(data, data + held, static_cast<uint8_t>(kTitleEnd));
            if (end != data + held) return {Event::Kind::Greeting, std::size_t(end - data) + 1, 0};
            if (held >= kBufferBytes) return {Event::Kind::Greeting, kBufferBytes, 0};
            return {};
        }
        case Phase::Registering:
            return DecideRegistering(held, quiet);
        case Phase::Stepping:
            return DecideStepping(held, quiet);
    }
    return {};
}

void PluginStream::Consume(std::size_t n) {
    start_ += n;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

PluginStream::Event PluginStream::Next(int64_t nowMs) {
    Event event;
    const Frame frame = Decide(nowMs);
    if (frame.kind == Event::Kind::None) return event;
    const uint8_t* data = buffer_.data() + start_;
    event.kind = frame.kind;
    switch (frame.kind) {
        case Event::Kind::None:
            break;
        case Event::Kind::Greeting: {
            std::size_t length = frame.bytes;
            if (length > 0 && data[length - 1] == static_cast<uint8_t>(kTitleEnd)) --length;
            length = std::min(length, kBufferBytes - 1);
            event.title.assign(reinterpret_cast<const char*>(data), length);
            phase_ = Phase::Registering;
            break;
        }
        case Event::Kind::Registration: {
            event.number = GetFloat(data);
            const int n = StateNumberFromFloat(event.number);
            // Counted as the client counts it; no message carries more than kMaxFloats.
            int& count = n < 0 ? readFloats_ : writeFloats_;
            if (count + FloatsOf(n) <= kMaxFloats) {
                count += FloatsOf(n);
                event.floats = FloatsOf(n);
            }
            break;
        }
        case Event::Kind::RegistrationEnd:
            phase_ = Phase::Stepping;
            firstRequest_ = true;
            break;
        case Event::Kind::Request:
            request_.assign(data, data + 4 * static_cast<std::size_t>(frame.floats));
            event.values = request_.data();
            event.floats = frame.floats;
            firstRequest_ = false;
            break;
    }
    Consume(frame.bytes);
    return event;
}

}  // namespace plugin
