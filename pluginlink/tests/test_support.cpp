/*
 * Runs a CZAVOServer on a background thread that calls ServePlugins about once a millisecond under
 * a mutex, so With and WaitFor inspect the server and its RecordingObserver only between services.
 * RawClient talks to that server over loopback TCP. It loops over partial sends and receives and
 * waits on the socket whenever an operation would block. Floats, Greeting and ToFloats build and
 * decode the byte payloads these conversations use.
 */
#include "test_support.h"

#include <gtest/gtest.h>

namespace plugin::test {

ServerOptions ServerThread::TestOptions() {
    ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system choose a free port; the chosen one is read back after Open.
    o.port = 0;
    return o;
}

ServerThread::ServerThread(PluginStateTable& states, ServerOptions options)
    : server_(states, &observer_, std::move(options)) {
    std::string error;
    // A failed Open is recorded as a test failure, but construction goes on and the thread still
    // starts.
    if (!server_.Open(error)) ADD_FAILURE() << "server did not open: " << error;
    port_ = server_.port();
    // The sleep sits outside the locked block so that With, which takes the same mutex, can get in
    // between services.
    thread_ = std::thread([this] {
        while (running_) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                server_.ServePlugins();
                ++services_;
            }
            SleepMs(1);
        }
    });
}

void ServerThread::Stop() {
    running_ = false;
    // After a join the thread is no longer joinable, so a second Stop, as the destructor makes
    // after an explicit one, does nothing.
    if (thread_.joinable()) thread_.join();
}

void ServerThread::With(const std::function<void(CZAVOServer&, RecordingObserver&)>& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(server_, observer_);
}

bool ServerThread::WaitFor(const std::function<bool(CZAVOServer&, RecordingObserver&)>& pred,
                           int timeoutMs) {
    // Polls every 2 ms with pred run under the mutex; with timeoutMs 0 the loop never runs and the
    // result is false.
    const int64_t end = MonotonicMs() + timeoutMs;
    while (MonotonicMs() < end) {
        bool done = false;
        With([&](CZAVOServer& s, RecordingObserver& o) { done = pred(s, o); });
        if (done) return true;
        SleepMs(2);
    }
    return false;
}

RawClient::RawClient(uint16_t port) {
    std::string error;
    socket_ = ConnectTcp("127.0.0.1", port, error);
    EXPECT_TRUE(socket_.valid()) << error;
    // Waits up to 2000 ms for the socket to become writable before any send is tried.
    WaitWritable(socket_.fd(), 2000);
}

bool RawClient::SendBytes(const std::vector<uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        IoResult r = SendSome(socket_.fd(), bytes.data() + sent, bytes.size() - sent);
        if (r.status == IoStatus::Done) {
            sent += r.bytes;
        } else if (r.status == IoStatus::WouldBlock) {
            // A WouldBlock sends nothing, so the loop retries from the same offset after waiting.
            WaitWritable(socket_.fd(), 100);
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> RawClient::ReceiveBytes(std::size_t n, int timeoutMs) {
    std::vector<uint8_t> out(n);
    std::size_t got = 0;
    const int64_t end = MonotonicMs() + timeoutMs;
    while (got < n && MonotonicMs() < end) {
        IoResult r = ReceiveSome(socket_.fd(), out.data() + got, n - got);
        if (r.status == IoStatus::Done) {
            got += r.bytes;
        } else if (r.status == IoStatus::WouldBlock) {
            WaitReadable(socket_.fd(), 20);
        } else {
            break;
        }
    }
    // A short read, from a timeout or a closed socket, yields an empty vector rather than the
    // partial data.
    if (got < n) out.clear();
    return out;
}

bool RawClient::Closed(int timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    uint8_t byte;
    while (MonotonicMs() < end) {
        IoResult r = ReceiveSome(socket_.fd(), &byte, 1);
        // Bytes that still arrive are discarded; only a close or a failure counts as closed.
        if (r.status == IoStatus::Closed || r.status == IoStatus::Failed) return true;
        if (r.status == IoStatus::WouldBlock) WaitReadable(socket_.fd(), 20);
    }
    return false;
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::size_t i = 0;
    // Four bytes per value: {1, 2} gives 8 bytes.
    for (float v : values) PutFloat(out.data() + 4 * i++, v);
    return out;
}

std::vector<uint8_t> Greeting(const std::string& title) {
    std::vector<uint8_t> out(title.begin(), title.end());
    // The title is followed by a single carriage return.
    out.push_back('\r');
    return out;
}

std::vector<float> ToFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> out;
    // Trailing bytes short of a whole float are ignored: 10 bytes give 2 values.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        out.push_back(GetFloat(bytes.data() + i));
    return out;
}

}  // namespace plugin::test
