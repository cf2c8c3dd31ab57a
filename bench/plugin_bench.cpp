// Plug-in link figures: lock-step exchanges per second between the server,
// driven by a loop as the simulation would, and one client with 10 read and
// 10 write blocks over loopback; the same exchange as a raw loopback
// ping-pong of the same message sizes (the ceiling the link is measured
// against); and the cost of one ServePlugins with six idle connections.

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "model_states_fixture.h"
#include "plugin_client.h"
#include "plugin_server.h"
#include "socket_io.h"

namespace {

using plugin::CZAVOServer;
using plugin::PluginSession;

plugin::ServerOptions LoopbackOptions() {
    plugin::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    return o;
}

// withDynamics: ten substeps (subplug = 10) of the vehicle model between exchanges,
// as the simulation loop runs them; without: the exchange alone.
void LockstepExchange(benchmark::State& state, bool withDynamics) {
    plugin::test::ModelStates states;
    VehicleModel& model = states.vehicle();
    model.PlaceVehicle(StartPose{});
    CZAVOServer server(states, nullptr, LoopbackOptions());
    std::string error;
    if (!server.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::thread client([&] {
        std::vector<int> numbers;
        for (int i = 0; i < 10; ++i) numbers.push_back(-(i + 1));
        for (int i = 0; i < 10; ++i) numbers.push_back(700 + i);
        PluginSession s;
        std::string e;
        if (!s.Open("127.0.0.1", server.port(), "bench", numbers, e)) return;
        std::vector<float> writes(10, 1.0f), reads;
        while (!stop && s.Step(writes, reads, e)) writes[0] += 1.0f;
        s.Close();
    });
    server.WaitForPlugins(1, 10000);
    const int reverse = 0;
    for (auto _ : state) {
        if (withDynamics) {
            for (int k = 0; k < 10; ++k) model.StepDynamics(0.004f, 0.0f, -0.3f, &reverse);
            model.UpdateRoadMeasures();
        }
        benchmark::DoNotOptimize(server.ServePluginsLockstep(1000));
    }
    state.SetItemsProcessed(state.iterations());
    stop = true;
    for (int i = 0; i < 50 && server.LiveCount() > 0; ++i) server.ServePluginsLockstep(20);
    client.join();
}

void BM_LockstepExchange(benchmark::State& state) {
    LockstepExchange(state, false);
}
BENCHMARK(BM_LockstepExchange)->UseRealTime()->MinTime(2.0);

void BM_LockstepExchangeWithDynamics(benchmark::State& state) {
    LockstepExchange(state, true);
}
BENCHMARK(BM_LockstepExchangeWithDynamics)->UseRealTime()->MinTime(2.0);

// Both ends polled and non-blocking, as the link's are: the client sends 40
// bytes and waits for 40 bytes back.
bool MoveAll(int fd, uint8_t* bytes, std::size_t size, bool sending) {
    std::size_t done = 0;
    while (done < size) {
        plugin::IoResult r = sending ? plugin::SendSome(fd, bytes + done, size - done)
                                     : plugin::ReceiveSome(fd, bytes + done, size - done);
        if (r.status == plugin::IoStatus::Done) {
            done += r.bytes;
        } else if (r.status == plugin::IoStatus::WouldBlock) {
            sending ? plugin::WaitWritable(fd, 1000) : plugin::WaitReadable(fd, 1000);
        } else {
            return false;
        }
    }
    return true;
}

void BM_RawPingPong(benchmark::State& state) {
    constexpr std::size_t kRequest = 40, kReply = 40;
    std::string error;
    plugin::Socket listener = plugin::ListenTcp("127.0.0.1", 0, 1, error);
    if (!listener.valid()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::thread client([&] {
        plugin::Socket s = plugin::ConnectTcp("127.0.0.1", plugin::LocalPort(listener.fd()), error);
        plugin::WaitWritable(s.fd(), 1000);
        uint8_t bytes[kRequest] = {};
        while (!stop && MoveAll(s.fd(), bytes, kRequest, true) &&
               MoveAll(s.fd(), bytes, kReply, false)) {
        }
    });
    plugin::WaitReadable(listener.fd(), 10000);
    plugin::Socket peer = plugin::AcceptConnection(listener.fd());
    uint8_t bytes[kRequest] = {};
    for (auto _ : state) {
        if (!MoveAll(peer.fd(), bytes, kRequest, false) ||
            !MoveAll(peer.fd(), bytes, kReply, true)) {
            state.SkipWithError("ping-pong broke off");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    stop = true;
    peer.Shutdown(SHUT_RDWR);
    client.join();
}
BENCHMARK(BM_RawPingPong)->UseRealTime()->MinTime(2.0);

void BM_ServeSixIdle(benchmark::State& state) {
    plugin::test::ModelStates states;
    CZAVOServer server(states, nullptr, LoopbackOptions());
    std::string error;
    if (!server.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 6; ++i) {
        clients.emplace_back([&] {
            PluginSession s;
            std::string e;
            std::vector<float> reads;
            if (s.Open("127.0.0.1", server.port(), "idle", {-1, 700}, e) && s.Step({}, reads, e))
                ++ready;
            while (!stop) plugin::SleepMs(5);
            s.Close();
        });
    }
    while (ready < 6) server.ServePlugins();
    for (int i = 0; i < 5; ++i) server.ServePlugins();  // answer what is left
    for (auto _ : state) server.ServePlugins();
    stop = true;
    for (auto& c : clients) c.join();
}
BENCHMARK(BM_ServeSixIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
