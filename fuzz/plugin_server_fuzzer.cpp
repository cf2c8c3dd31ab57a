// Feeds random byte streams, in random chunks and at random pauses, to one
// connection of the plug-in server: no crash, no hang, and after the client
// has gone every state slot points back at the model.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "model_states_fixture.h"
#include "plugin_server.h"

namespace {

void NonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

void Drain(int fd) {
    uint8_t sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plugin::test::ModelStates states;
    int64_t now = 1000;
    plugin::ServerOptions options;
    options.clock = [&now] { return now; };
    options.registrationSliceMs = 0;
    options.registrationTimeoutMs = 500;
    plugin::CZAVOServer server(states, nullptr, options);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    NonBlocking(pair[0]);
    NonBlocking(pair[1]);
    server.AdoptConnection(plugin::Socket(pair[0]));
    plugin::Socket peer(pair[1]);

    // Each chunk: a header byte (length 1..64, pause 0..45 ms), then its bytes.
    std::size_t at = 0;
    while (at < size) {
        const uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>((header & 0x3f) + 1u, size - at);
        if (send(peer.fd(), data + at, length, MSG_NOSIGNAL) < 0) break;
        at += length;
        now += (header >> 6) * 15;
        server.ServePlugins();
        Drain(peer.fd());
    }
    peer.Close();
    // A service reads a bounded amount; bytes still queued before the end of
    // the stream take a few more services to drain.
    for (int i = 0; i < 64 && server.LiveCount() != 0; ++i) {
        now += 1000;
        server.ServePlugins();
    }
    if (server.LiveCount() != 0 || !states.AllSlotsAtModel()) std::abort();
    return 0;
}
