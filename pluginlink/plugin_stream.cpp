#include "plugin_stream.h"

#include <algorithm>

#include "protocol.h"

namespace plugin {

namespace {
// Bytes held before reading stops: several full messages.
constexpr std::size_t kStreamCapacity = 4 * kBufferBytes;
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
    const std::size_t held = pending();
    if (held == 0) return false;
    if (Quiet(nowMs)) return true;
    const uint8_t* data = buffer_.data() + start_;
    switch (phase_) {
        case Phase::Greeting:
            return held >= kBufferBytes ||
                   std::find(data, data + held, static_cast<uint8_t>(kTitleEnd)) != data + held;
        case Phase::Registering:
            return held >= kRegistrationBytes;
        case Phase::Stepping:
            return held >= FullRequestBytes();
    }
    return false;
}

bool PluginStream::WithValues() const {
    return !firstRequest_ && writeFloats_ > 0;
}

std::size_t PluginStream::FullRequestBytes() const {
    return WithValues() ? 4 * static_cast<std::size_t>(writeFloats_) : kEmptyRequestBytes;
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
    const std::size_t held = pending();
    if (held == 0) return event;
    const uint8_t* data = buffer_.data() + start_;

    switch (phase_) {
        case Phase::Greeting: {
            const uint8_t* end = std::find(data, data + held, static_cast<uint8_t>(kTitleEnd));
            std::size_t length = static_cast<std::size_t>(end - data);
            std::size_t used;
            if (end != data + held) {
                used = length + 1;
            } else if (held >= kBufferBytes) {
                length = used = kBufferBytes;
            } else if (Quiet(nowMs)) {
                length = used = held;
            } else {
                return event;
            }
            length = std::min(length, kBufferBytes - 1);
            event.kind = Event::Kind::Greeting;
            event.title.assign(reinterpret_cast<const char*>(data), length);
            Consume(used);
            phase_ = Phase::Registering;
            return event;
        }
        case Phase::Registering:
            if (held >= kRegistrationBytes) {
                event.kind = Event::Kind::Registration;
                event.number = GetFloat(data);
                Consume(kRegistrationBytes);
            } else if (Quiet(nowMs)) {
                event.kind = Event::Kind::RegistrationEnd;
                Consume(kRegistrationEndBytes);
                phase_ = Phase::Stepping;
                firstRequest_ = true;
            }
            return event;
        case Phase::Stepping: {
            const bool withValues = WithValues();
            const std::size_t full = FullRequestBytes();
            std::size_t used;
            int floats = 0;
            if (held >= full) {
                used = full;
                floats = withValues ? writeFloats_ : 0;
            } else if (Quiet(nowMs)) {
                used = held;
                if (held == 1) {
                    Consume(1);
                    event.kind = Event::Kind::Ignored;
                    return event;
                }
                floats = withValues ? static_cast<int>(held / 4) : 0;
            } else {
                return event;
            }
            request_.assign(data, data + 4 * static_cast<std::size_t>(floats));
            Consume(used);
            firstRequest_ = false;
            event.kind = Event::Kind::Request;
            event.values = request_.data();
            event.floats = floats;
            return event;
        }
    }
    return event;
}

}  // namespace plugin
