// Differential property of the plug-in link: one legal client conversation
// (greeting, registrations, registration end, step requests), delivered
// message by message, split at random points with random pauses inside the
// messages that have a known length, and with several of the client's turns
// glued into one send, writes the same values into the same states and gets
// the same reply bytes; a conversation of at most 100 blocks gets exactly the
// replies the protocol promises. Afterwards every slot points at the model.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model_states_fixture.h"
#include "plugin_server.h"
#include "protocol.h"

namespace {

using namespace plugin;

// Bytes the client sends before it waits for an answer, and the answer's size.
struct Turn {
    std::vector<std::string> messages;
    size_t replyBytes = 0;
    bool pausesInside = true;  // false where a pause would change the framing
    bool glueAfter = true;     // false where the next turn must not follow at once
};

struct Outcome {
    std::string replies;
    std::vector<float> states;
    bool restored = false;
};

std::string Floats(const std::vector<float>& values) {
    std::string out(values.size() * 4, '\0');
    for (size_t k = 0; k < values.size(); ++k)
        PutFloat(reinterpret_cast<uint8_t*>(out.data()) + 4 * k, values[k]);
    return out;
}

enum class Mode { Whole, Split, Glued };

Outcome Deliver(const std::vector<Turn>& turns, Mode mode, uint32_t seed) {
    test::ModelStates states;
    int64_t now = 1000;
    ServerOptions options;
    options.clock = [&now] { return now; };
    options.registrationSliceMs = 0;
    CZAVOServer server(states, nullptr, options);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) abort();
    for (int fd : pair) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    server.AdoptConnection(Socket(pair[0]));
    Socket peer(pair[1]);

    Outcome out;
    auto serve = [&] {
        server.ServePlugins();
        char sink[4096];
        ssize_t n;
        while ((n = read(peer.fd(), sink, sizeof sink)) > 0) out.replies.append(sink, n);
    };
    auto send = [&](const std::string& bytes) {
        if (!bytes.empty() &&
            ::send(peer.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            abort();
        serve();
    };
    // The client waits for its answers; the server's time goes on meanwhile.
    size_t expected = 0;
    auto await = [&] {
        // Until the answers are in, or nothing more comes for a while.
        for (int idle = 0; idle < 8 && out.replies.size() < expected;) {
            const size_t before = out.replies.size();
            now += 25;
            serve();
            idle = out.replies.size() == before ? idle + 1 : 0;
        }
        now += 25;
        serve();
    };

    std::minstd_rand rng(seed);
    for (size_t t = 0; t < turns.size(); ++t) {
        const Turn& turn = turns[t];
        std::string bytes;
        for (const std::string& m : turn.messages) bytes += m;
        expected += turn.replyBytes;
        switch (mode) {
            case Mode::Whole:
                for (const std::string& m : turn.messages) send(m);
                await();
                break;
            case Mode::Split:
                for (size_t at = 0; at < bytes.size();) {
                    const size_t piece = 1 + rng() % std::min<size_t>(bytes.size() - at, 9);
                    send(bytes.substr(at, piece));
                    at += piece;
                    if (turn.pausesInside) now += rng() % 40;
                }
                await();
                break;
            case Mode::Glued:
                // This turn and the next ones that may follow it at once, in one send.
                while (turn.glueAfter && t + 1 < turns.size() && rng() % 3 != 0) {
                    ++t;
                    for (const std::string& m : turns[t].messages) bytes += m;
                    expected += turns[t].replyBytes;
                    if (!turns[t].glueAfter) break;
                }
                send(bytes);
                await();
                break;
        }
    }
    for (int i : ListedStateIndices()) {
        float v[3] = {0, 0, 0};
        states.Read(i, v);
        out.states.insert(out.states.end(), v, v + 3);
    }
    peer.Close();
    for (int i = 0; i < 64 && server.LiveCount() != 0; ++i) {
        now += 1000;
        server.ServePlugins();
    }
    out.restored = server.LiveCount() == 0 && states.AllSlotsAtModel();
    return out;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const float kNumbers[] = {
        -1,        -2,     -5,    -9,   -19,   -1001, -1008,          1,
        2,         5,      9,     19,   1001,  1004,  1008,           -25,
        25,        -500,   -1500, 1500, -3.7f, 4.2f,  -999.99999999f, 999.5f,
        -1000.25f, 1003.9f};
    FuzzedDataProvider fdp(data, size);
    std::vector<Turn> turns;

    std::string title = fdp.ConsumeRandomLengthString(kMaxTitle);
    for (char& c : title)
        if (c == kTitleEnd) c = ' ';
    Turn pending;
    pending.messages.push_back(title + kTitleEnd);

    // Registrations: one per block, each number written at most once; the
    // client waits for the initial value of each read block.
    const int blocks = fdp.ConsumeIntegralInRange(1, kServerMaxBlocks + 10);
    std::vector<bool> written(2000, false);
    int readFloats = 0, writeFloats = 0;
    for (int b = 0; b < blocks; ++b) {
        float f = kNumbers[fdp.ConsumeIntegralInRange<size_t>(0, std::size(kNumbers) - 1)];
        int n = StateNumberFromFloat(f);
        if (n > 0 && written[n]) f = -f, n = -n;
        if (n > 0) written[n] = true;
        pending.messages.push_back(Floats({f}));
        if (n < 0) {
            readFloats += FloatsOf(n);
            pending.replyBytes += 4 * FloatsOf(n);
            turns.push_back(pending);
            pending = Turn{};
        } else {
            writeFloats += FloatsOf(n);
        }
    }
    const bool fits =
        blocks <= kServerMaxBlocks && writeFloats <= kMaxFloats && readFloats <= kMaxFloats;
    const size_t replyBytes = readFloats ? 4 * readFloats : kEmptyReplyBytes;

    // Registration end with the first request: empty, or carrying values.
    const bool firstWithValues = writeFloats > 0 && fdp.ConsumeBool();
    auto values = [&] {
        std::vector<float> v(writeFloats);
        for (float& x : v) x = fdp.ConsumeIntegralInRange(-2000, 2000) / 8.0f;
        return v;
    };
    pending.messages.push_back(std::string(1, '\x01'));
    pending.messages.push_back(firstWithValues ? Floats(values()) : std::string(2, '\0'));
    pending.replyBytes += replyBytes;
    // An empty first request of a writing client is told from a full one only
    // by the quiet after it; the registration end is told from a registration
    // only by what follows it. The client waits for the first reply.
    pending.pausesInside = false;
    pending.glueAfter = false;
    turns.push_back(pending);

    const int requests = fdp.ConsumeIntegralInRange(0, 6);
    for (int r = 0; r < requests; ++r) {
        Turn step;
        step.messages.push_back(writeFloats ? Floats(values()) : std::string(2, '\0'));
        step.replyBytes = replyBytes;
        turns.push_back(step);
    }
    const uint32_t seed = fdp.ConsumeIntegral<uint32_t>();

    const Outcome whole = Deliver(turns, Mode::Whole, seed);
    const Outcome split = Deliver(turns, Mode::Split, seed);
    const Outcome glued = Deliver(turns, Mode::Glued, seed);
    if (!whole.restored || !split.restored || !glued.restored) abort();
    const bool sameReplies = split.replies == whole.replies && glued.replies == whole.replies;
    if (!sameReplies || !SameBits(split.states, whole.states) ||
        !SameBits(glued.states, whole.states)) {
        fprintf(stderr,
                "deliveries differ: %s; reply bytes whole %zu, split %zu, glued %zu (%d blocks, "
                "%d floats written, first request %s)\n",
                sameReplies ? "state values" : "replies", whole.replies.size(),
                split.replies.size(), glued.replies.size(), blocks, writeFloats,
                firstWithValues ? "with values" : "empty");
        abort();
    }
    size_t promised = 0;
    for (const Turn& t : turns) promised += t.replyBytes;
    if (fits && whole.replies.size() != promised) {
        fprintf(stderr,
                "%zu reply bytes where the protocol promises %zu (%d blocks, %d floats written, "
                "first request %s)\n",
                whole.replies.size(), promised, blocks, writeFloats,
                firstWithValues ? "with values" : "empty");
        abort();
    }
    return 0;
}
