#pragma once

// Helpers for the plug-in tests: a server served from its own thread, as the
// simulation loop would, and raw client sockets for byte-level conversations.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_server.h"
#include "plugin_states.h"
#include "socket_io.h"

namespace plugin::test {

// Records what the server shows.
class RecordingObserver : public PluginObserver {
  public:
    void ShowPluginCount(const std::string& text) override { paneText = text; }
    void ShowSlot(int slot, bool occupied, const std::string& title) override {
        titles[static_cast<std::size_t>(slot)] = occupied ? title : "";
    }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        warnings.push_back(caption + ": " + text);
    }
    void ShowRefusedWrite(int slot, const std::string& title, const std::string& text,
                          bool ended) override {
        refused.push_back(std::to_string(slot) + " " + title + (ended ? " (ended) " : ": ") + text);
    }
    std::string paneText;
    std::vector<std::string> refused;
    std::array<std::string, kMaxPlugins> titles;
    std::vector<std::string> warnings;
};

// Runs ServePlugins every periodMs on a thread; With() runs code between services.
class ServerThread {
  public:
    ServerThread(PluginStateTable& states, ServerOptions options = TestOptions());
    ~ServerThread() { Stop(); }
    static ServerOptions TestOptions();

    uint16_t port() const { return port_; }
    void Stop();
    void With(const std::function<void(CZAVOServer&, RecordingObserver&)>& fn);
    // Waits until pred (checked between services) holds; false after timeoutMs.
    bool WaitFor(const std::function<bool(CZAVOServer&, RecordingObserver&)>& pred,
                 int timeoutMs = 5000);
    long services() const { return services_; }

  private:
    RecordingObserver observer_;
    CZAVOServer server_;
    std::mutex mutex_;
    std::atomic<bool> running_{true};
    std::atomic<long> services_{0};
    uint16_t port_ = 0;
    std::thread thread_;
};

// A blocking raw client for byte-level tests.
class RawClient {
  public:
    explicit RawClient(uint16_t port);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // Receives exactly n bytes (empty on close or after timeoutMs).
    std::vector<uint8_t> ReceiveBytes(std::size_t n, int timeoutMs = 3000);
    // True when the server closed the connection within timeoutMs.
    bool Closed(int timeoutMs = 3000);
    void Close() { socket_.Close(); }

  private:
    Socket socket_;
};

std::vector<uint8_t> Floats(std::initializer_list<float> values);
std::vector<uint8_t> Greeting(const std::string& title);
std::vector<float> ToFloats(const std::vector<uint8_t>& bytes);

}  // namespace plugin::test
