/*
 * Runs the simulator's end of the plug-in link: a listening socket and kMaxPlugins slots, each a
 * CPlugin that holds a PluginStream parser, its registered blocks and a queue of unsent reply
 * bytes. Every service accepts waiting connections into free slots, then drives each connection
 * from registration, where Register answers read blocks at once and write blocks borrow model
 * storage, to stepping, where ExchangeStates takes one request, stores its write values and
 * answers with the read values. Pump, Flush and Send only set `ended` on failure, and the service
 * loops react to that by calling RestoreStates, which hands each borrowed state to another
 * connection or back to the model. ServePlugins never waits, while WaitForPlugins and
 * ServePluginsLockstep poll until enough requests are in or a deadline passes.
 */
#include "plugin_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace plugin {

namespace {

// The sockets one wait watches: the listener and the six connections at most.
struct PollSet {
    // One entry for the listener plus one per slot, so a scan that adds each live connection at
    // most once always fits.
    std::array<pollfd, kMaxPlugins + 1> fds{};
    nfds_t count = 0;
    void Add(int fd) { fds[count++] = {fd, POLLIN, 0}; }
    // Waits for input on one of them, at most `left` ms; short remainders are
    // decided by the quiet interval, so it wakes up for that too.
    void Wait(int64_t left, int quietMs) {
        // The poll result is not inspected, because every caller rescans all connections after
        // waking. For example, with 500 ms left and quietMs 20 it sleeps at most 21 ms, so a short
        // remainder that has gone quiet is re-checked soon after the quiet interval decides it.
        poll(fds.data(), count, static_cast<int>(std::min<int64_t>(left, quietMs + 1)));
    }
};
// Replies queued for a client that does not read them, before it is dropped.
constexpr std::size_t kMaxUnsentBytes = 64 * kBufferBytes;
}  // namespace

CPlugin::CPlugin(int slot, Socket s, int quietMs, int64_t nowMs)
    : slotNumber(slot), socket(std::move(s)), stream(quietMs, nowMs) {}

CZAVOServer::CZAVOServer(PluginStateTable& states, PluginObserver* observer, ServerOptions options)
    : states_(states), observer_(observer), options_(std::move(options)) {}

// Slots are restored in order. A state that a later slot also writes may first be handed to that
// slot, and it returns to the model when that slot is restored in turn. The listener closes
// afterwards, when the members are destroyed.
CZAVOServer::~CZAVOServer() {
    for (int slot = 0; slot < kMaxPlugins; ++slot) {
        if (plugins_[static_cast<std::size_t>(slot)]) RestoreStates(slot);
    }
}

// The backlog is 5. Error is written only on failure, and a listener that is not valid is the
// single sign of that failure.
bool CZAVOServer::Open(std::string& error) {
    std::string reason;
    listener_ = ListenTcp(options_.address, options_.port, 5, reason);
    if (!listener_.valid()) {
        error = "cannot listen on " +
                (options_.address.empty() ? std::string("all addresses") : options_.address) +
                ", port " + std::to_string(options_.port) + ": " + reason;
    }
    return listener_.valid();
}

// Reports the bound port rather than the requested one, which matters when port 0 asked for any
// free port. It is 0 while not listening.
uint16_t CZAVOServer::port() const {
    return listener_.valid() ? LocalPort(listener_.fd()) : 0;
}

int64_t CZAVOServer::Now() const {
    return options_.clock();
}

int CZAVOServer::LiveCount() const {
    return static_cast<int>(std::count_if(plugins_.begin(), plugins_.end(),
                                          [](const auto& p) { return p != nullptr; }));
}

// For example, two live connections with 3 ignored blocks and 1 refused value show "Plugins=2
// (blocks ignored: 3) (non-finite values not taken: 1)". Ignored blocks count only live
// connections, while refused values count every connection since the server opened.
void CZAVOServer::ShowCount() {
    if (!observer_) return;
    std::string text = "Plugins=" + std::to_string(LiveCount());
    int ignored = 0;
    for (const auto& p : plugins_)
        if (p) ignored += p->ignoredBlocks;
    if (ignored > 0) text += " (blocks ignored: " + std::to_string(ignored) + ")";
    if (refusedWrites_ > 0) text += kRefusedCountText + std::to_string(refusedWrites_) + ")";
    observer_->ShowPluginCount(text);
}

// For example, 1e30 passes, while 1e39 fails because it exceeds the largest float, even though it
// is finite as a double.
bool StateCanTake(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// For example, 1e300 written to "state 4" reads "wrote 1e+300 (beyond a state's range) to state 4;
// ...". NaN and infinities are named instead of being formatted.
std::string RefusedWriteText(double value, const std::string& target) {
    std::string what;
    if (std::isnan(value)) {
        what = "NaN";
    } else if (std::isinf(value)) {
        what = value > 0 ? "+infinity" : "-infinity";
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        what = std::string(text) + " (beyond a state's range)";
    }
    return "wrote " + what + " to " + target +
           "; non-finite values are not taken (the state keeps its value)";
}

// The server total counts every refused value. The post-increment test passes only on the
// connection's first refusal, so the observer hears once per connection, and RestoreStates reports
// the full count later.
void CZAVOServer::RefuseWrite(CPlugin& plugin, int stateNumber, float value) {
    ++refusedWrites_;
    if (plugin.refusedWrites++ > 0 || !observer_) return;
    observer_->ShowRefusedWrite(plugin.slotNumber, plugin.titleText,
                                RefusedWriteText(value, "state " + std::to_string(stateNumber)),
                                false);
}

// For example, 100 stored blocks and 5 ignored show "title - 5 of 105 blocks ignored (at most
// 100)" on the slot. Nothing is shown when none were ignored.
void CZAVOServer::ShowIgnored(const CPlugin& plugin) {
    if (!observer_ || plugin.ignoredBlocks == 0) return;
    const int registered = plugin.blockCount + plugin.ignoredBlocks;
    observer_->ShowSlot(plugin.slotNumber, true,
                        plugin.titleText + " - " + std::to_string(plugin.ignoredBlocks) + " of " +
                            std::to_string(registered) + " blocks ignored (at most " +
                            std::to_string(kServerMaxBlocks) + ")");
}

// Drains the accept queue until AcceptConnection returns an invalid socket. Connections that
// arrive while all slots are busy are adopted only to be shut down.
void CZAVOServer::AcceptWaiting() {
    if (!listener_.valid()) return;
    for (;;) {
        Socket s = AcceptConnection(listener_.fd());
        if (!s.valid()) return;
        AdoptConnection(std::move(s));
    }
}

// The lowest free index is taken, and that index is the slot number every observer call uses.
int CZAVOServer::AdoptConnection(Socket s) {
    auto free = std::find(plugins_.begin(), plugins_.end(), nullptr);
    if (free == plugins_.end()) {
        // All six slots are busy: refuse by closing at once.
        s.Shutdown(SHUT_RDWR);
        return -1;
    }
    int slot = static_cast<int>(free - plugins_.begin());
    *free = std::make_unique<CPlugin>(slot, std::move(s), options_.quietMs, Now());
    ++adopted_;
    if (observer_) observer_->ShowSlot(slot, true, "");
    ShowCount();
    return slot;
}

// Partial sends leave the unsent tail at the front of the queue. WouldBlock changes nothing, so
// the next Pump or Send retries.
void CZAVOServer::Flush(CPlugin& plugin) {
    IoResult r = SendSome(plugin.socket.fd(), plugin.outgoing.data(), plugin.outgoing.size());
    if (r.status == IoStatus::Done) plugin.outgoing.erase(0, r.bytes);
    if (r.status == IoStatus::Failed) plugin.ended = true;  // reset or gone
}

// Queued replies go out before anything is read. Reading stops when the stream has no room, so a
// client that sends faster than its requests are consumed is held back by the socket rather than
// buffered without limit. A failed receive sets ended, which ends the loop.
void CZAVOServer::Pump(CPlugin& plugin) {
    if (!plugin.outgoing.empty() && !plugin.ended) Flush(plugin);
    uint8_t chunk[kBufferBytes];
    while (!plugin.ended && plugin.stream.Room() > 0) {
        const std::size_t asked = std::min(sizeof chunk, plugin.stream.Room());
        IoResult r = ReceiveSome(plugin.socket.fd(), chunk, asked);
        if (r.status == IoStatus::Done) {
            plugin.stream.Feed(chunk, r.bytes, Now());
            if (r.bytes < asked) break;  // the socket is drained: spare the receive that says so
        } else if (r.status == IoStatus::WouldBlock) {
            break;
        } else {
            plugin.ended = true;
        }
    }
}

// The bound is checked before appending, so an overflowing reply is discarded whole and the
// connection is marked to be dropped. Otherwise the bytes join the queue behind any older ones,
// which keeps the replies in order.
void CZAVOServer::Send(CPlugin& plugin, const uint8_t* data, std::size_t size) {
    if (plugin.outgoing.size() + size > kMaxUnsentBytes) {
        plugin.ended = true;  // a client that takes no replies is let go
        return;
    }
    plugin.outgoing.append(reinterpret_cast<const char*>(data), size);
    Flush(plugin);
}

// A negative state number registers a read and a positive one a write. The block is listed only
// when the table's kind for the index matches the vector or scalar form of the number, and
// unlisted blocks read as zeros and write nowhere.
void CZAVOServer::Register(CPlugin& plugin, float number, bool fits) {
    const int n = StateNumberFromFloat(number);
    if (n == 0) return;  // names no state: nothing to store or answer
    const int floats = FloatsOf(n);
    const int index = IndexOf(n);
    const StateKind kind = states_.KindOf(index);
    const bool listed = kind == (IsVectorState(n) ? StateKind::Vector : StateKind::Scalar);

    // Three floats of four bytes each: the largest block.
    uint8_t reply[12] = {};
    // The warning shows once per connection. A registration that carries no floats (fits false)
    // also takes this path, but it is not counted as ignored.
    if (plugin.blockCount >= kServerMaxBlocks || !fits) {
        // Not stored; a read still gets an (empty) initial value so the client
        // goes on. Blocks beyond the hundredth keep their place in requests
        // and replies, so the stored ones stay in step.
        if (!plugin.warnedTooMany && observer_) {
            observer_->ShowWarning(kTooManyBlocksText, kTooManyBlocksCaption);
        }
        plugin.warnedTooMany = true;
        if (fits) ++plugin.ignoredBlocks;
        if (n < 0) Send(plugin, reply, 4 * static_cast<std::size_t>(floats));
        return;
    }

    // The sequence number is global across connections, so RestoreStates can find the newest
    // surviving writer of a state.
    PluginBlock& block = plugin.blocks[static_cast<std::size_t>(plugin.blockCount++)];
    block.stateNumber = n;
    block.listed = listed;
    block.sequence = nextSequence_++;
    if (n < 0) {
        plugin.readFloats += floats;
        float values[3] = {0, 0, 0};
        if (listed) states_.Read(index, values);
        for (int i = 0; i < floats; ++i) PutFloat(reply + 4 * i, values[i]);
        Send(plugin, reply, 4 * static_cast<std::size_t>(floats));
    } else {
        plugin.writeFloats += floats;
        // Write blocks only borrow storage when the state is listed. An unlisted write keeps its
        // place in requests without storing anything.
        if (listed) {
            block.lent = states_.Lend(index);
            if (block.lent) block.lent->PointSlotHere();
        }
    }
}

// Processes every buffered event, then decides whether to loop. It loops only when a read
// registration was answered, because the client waits for that reply before sending the next, and
// only while the slice lasts, blocking at most a second per wait. With sliceEndMs equal to Now()
// it makes exactly one pass. It returns false only when the connection ended or fell silent past
// the timeout.
bool CZAVOServer::RegisterBlocks(CPlugin& plugin, int64_t sliceEndMs) {
    for (;;) {
        Pump(plugin);
        bool answered = false;  // a read registration was answered: the next one follows soon
        for (;;) {
            PluginStream::Event e = plugin.stream.Next(Now());
            using Kind = PluginStream::Event::Kind;
            if (e.kind == Kind::None) break;
            if (e.kind == Kind::Greeting) {
                plugin.titleText = e.title;
                if (observer_) observer_->ShowSlot(plugin.slotNumber, true, plugin.titleText);
            } else if (e.kind == Kind::Registration) {
                Register(plugin, e.number, e.floats > 0);
                answered = answered || e.number < 0;
            } else if (e.kind == Kind::RegistrationEnd) {
                plugin.phase = CPlugin::Phase::Stepping;
                ShowIgnored(plugin);
                return true;
            }
        }
        if (plugin.ended) return false;
        // For example, with the default of 15000 ms, 15001 ms without input drops the connection.
        if (plugin.stream.QuietFor(Now()) > options_.registrationTimeoutMs) return false;
        int64_t left = sliceEndMs - Now();
        if (!answered || left <= 0 ||
            !WaitReadable(plugin.socket.fd(), static_cast<int>(std::min<int64_t>(left, 1000))))
            return true;
    }
}

// Returns Nothing when no complete request is waiting, Answered after replying, and Ended when the
// connection should be restored.
CZAVOServer::Exchange CZAVOServer::ExchangeStates(CPlugin& plugin, bool pump) {
    if (pump) Pump(plugin);
    const PluginStream::Event e = plugin.stream.Next(Now());
    if (e.kind != PluginStream::Event::Kind::Request) {
        // A request that stays incomplete as long as a registration may take ends it.
        if (plugin.stream.Incomplete(Now()) &&
            plugin.stream.QuietFor(Now()) > options_.registrationTimeoutMs)
            plugin.ended = true;
        return plugin.ended ? Exchange::Ended : Exchange::Nothing;
    }

    // Write values are taken in registration order. For a scalar write followed by a vector write
    // and a 4-float request, the first takes value 0 and the second takes values 1 to 3. Taken
    // advances for unlisted blocks too, so the later blocks stay aligned. A non-finite value
    // discards its whole block, but only the first bad value is reported.
    int taken = 0;
    for (int b = 0; b < plugin.blockCount; ++b) {
        PluginBlock& block = plugin.blocks[static_cast<std::size_t>(b)];
        if (block.stateNumber <= 0) continue;
        const int floats = FloatsOf(block.stateNumber);
        if (taken + floats > e.floats) break;  // the first request may hold no values
        float values[3];
        bool finite = true;
        for (int i = 0; i < floats; ++i) {
            values[i] = GetFloat(e.values + 4 * (taken + i));
            if (!std::isfinite(values[i])) {
                if (finite) RefuseWrite(plugin, block.stateNumber, values[i]);
                finite = false;
            }
        }
        taken += floats;
        if (block.lent && finite) block.lent->Write(values);
    }

    uint8_t reply[kBufferBytes] = {};
    std::size_t count = 0;
    for (int b = 0; b < plugin.blockCount; ++b) {
        const PluginBlock& block = plugin.blocks[static_cast<std::size_t>(b)];
        if (block.stateNumber >= 0) continue;
        float values[3] = {0, 0, 0};
        if (block.listed) states_.Read(IndexOf(block.stateNumber), values);
        for (int i = 0; i < FloatsOf(block.stateNumber); ++i)
            PutFloat(reply + 4 * count++, values[i]);
    }
    // Zeros for the read blocks that were not stored (the reply buffer is zeroed).
    count = static_cast<std::size_t>(plugin.stream.readFloats());
    // The reply length follows the client's count of all its read floats, so reads that were not
    // stored get zeros. For example, 4 stored floats out of 6 give 24 bytes, the last 8 of them
    // zero. With no read floats, a short empty reply still answers the request.
    if (count == 0) {
        reply[0] = 0;
        Send(plugin, reply, kEmptyReplyBytes);
    } else {
        Send(plugin, reply, 4 * count);
    }
    // WaitForPlugins uses this to tell whether a first request has been answered.
    ++plugin.exchanges;
    // A client that has gone gets no further requests served.
    return plugin.ended ? Exchange::Ended : Exchange::Answered;
}

void CZAVOServer::RestoreStates(int slot) {
    // Moving the connection out empties the slot first, so the search for an heir below never
    // picks this connection's own blocks. The connection is destroyed when the function returns.
    std::unique_ptr<CPlugin> plugin = std::move(plugins_[static_cast<std::size_t>(slot)]);
    plugin->socket.Shutdown(SHUT_RDWR);
    plugin->socket.Close();
    if (observer_ && plugin->refusedWrites > 0)
        observer_->ShowRefusedWrite(slot, plugin->titleText,
                                    "ended; " + std::to_string(plugin->refusedWrites) +
                                        " non-finite value(s) it wrote were not taken",
                                    true);
    if (observer_) observer_->ShowSlot(slot, false, "");

    for (int b = 0; b < plugin->blockCount; ++b) {
        PluginBlock& block = plugin->blocks[static_cast<std::size_t>(b)];
        if (!block.lent) continue;
        // The model goes on from this block's last value.
        block.lent->StoreIntoModel();
        // Another live connection that writes the same state takes over.
        PluginBlock* heir = nullptr;
        // Set when some surviving writer of the state already has the slot pointed at it, in which
        // case nothing is repointed. Otherwise the block with the highest sequence, the newest
        // registration, takes over.
        bool slotWithLiveWriter = false;
        for (auto& other : plugins_) {
            if (!other) continue;
            for (int k = 0; k < other->blockCount; ++k) {
                PluginBlock& candidate = other->blocks[static_cast<std::size_t>(k)];
                if (!candidate.lent || candidate.stateNumber != block.stateNumber) continue;
                if (candidate.lent->SlotPointsHere()) slotWithLiveWriter = true;
                if (!heir || candidate.sequence > heir->sequence) heir = &candidate;
            }
        }
        if (!heir) {
            block.lent->PointSlotAtModel();
        } else if (!slotWithLiveWriter) {
            heir->lent->PointSlotHere();
        }
    }
}

// An out-of-range or already free slot makes this a no-op.
void CZAVOServer::Disconnect(int slot) {
    if (slot < 0 || slot >= kMaxPlugins || !plugins_[static_cast<std::size_t>(slot)]) return;
    RestoreStates(slot);
    ShowCount();
}

// One deadline is shared by all slots, so registering connections in later slots get whatever
// earlier ones left over. With a 2 ms slice that slot 0 used up, slot 1 gets a single pass. A
// connection that finishes registering here is exchanged in the same call.
void CZAVOServer::ServePlugins() {
    AcceptWaiting();
    const int64_t sliceEnd = Now() + options_.registrationSliceMs;
    for (int slot = 0; slot < kMaxPlugins; ++slot) {
        CPlugin* plugin = plugins_[static_cast<std::size_t>(slot)].get();
        if (!plugin) continue;
        bool alive = true;
        if (plugin->phase == CPlugin::Phase::Registering) alive = RegisterBlocks(*plugin, sliceEnd);
        if (alive && plugin->phase == CPlugin::Phase::Stepping)
            alive = ExchangeStates(*plugin) != Exchange::Ended;
        if (!alive) RestoreStates(slot);
    }
    ShowCount();
}

// Only each connection's first request is answered, and answered connections are no longer polled,
// so their later requests wait for the run's services. Registration gets one pass per round
// because its slice ends immediately.
int CZAVOServer::WaitForPlugins(int count, int timeoutMs, bool untilAllLeft) {
    const int64_t deadline = Now() + timeoutMs;
    for (;;) {
        AcceptWaiting();
        int answered = 0;
        PollSet waiting;
        if (listener_.valid()) waiting.Add(listener_.fd());
        for (int slot = 0; slot < kMaxPlugins; ++slot) {
            CPlugin* plugin = plugins_[static_cast<std::size_t>(slot)].get();
            if (!plugin) continue;
            bool alive = true;
            if (plugin->phase == CPlugin::Phase::Registering)
                alive = RegisterBlocks(*plugin, Now());
            if (alive && plugin->phase == CPlugin::Phase::Stepping && plugin->exchanges == 0)
                alive = ExchangeStates(*plugin) != Exchange::Ended;
            if (!alive) {
                RestoreStates(slot);
                continue;
            }
            if (plugin->exchanges > 0) {
                ++answered;
            } else {
                waiting.Add(plugin->socket.fd());
            }
        }
        ShowCount();
        const int64_t left = deadline - Now();
        if (answered >= count || left <= 0 || Interrupted()) return answered;
        // Adopted_ must be positive so that the wait does not return before any connection has
        // arrived.
        if (untilAllLeft && adopted_ > 0 && LiveCount() == 0) return answered;
        waiting.Wait(left, options_.quietMs);
    }
}

// Phase one polls until every counted connection's request is complete, the deadline passes or the
// run is interrupted. With passOver, a connection that has reached kLockstepMissesBeforePassOver
// misses is neither counted nor waited for. Phase two then serves all stepping connections in slot
// order.
bool CZAVOServer::ServePluginsLockstep(int timeoutMs, bool passOver) {
    AcceptWaiting();
    const int64_t deadline = Now() + timeoutMs;
    // First wait until every stepping connection's request is complete, then
    // answer them all in slot order, so the answers do not depend on which
    // request happened to arrive first.
    int unready = 0;
    for (;;) {
        PollSet waiting;
        unready = 0;
        for (int slot = 0; slot < kMaxPlugins; ++slot) {
            CPlugin* plugin = plugins_[static_cast<std::size_t>(slot)].get();
            if (!plugin) continue;
            bool alive = true;
            if (plugin->phase == CPlugin::Phase::Registering) {
                // Registering connections are served meanwhile but not waited for.
                alive = RegisterBlocks(*plugin, Now());
                if (alive && plugin->phase == CPlugin::Phase::Registering)
                    waiting.Add(plugin->socket.fd());
            }
            if (alive && plugin->phase == CPlugin::Phase::Stepping) {
                Pump(*plugin);
                if (!plugin->stream.Ready(Now())) {
                    if (plugin->ended) {
                        alive = false;
                    } else if (!passOver ||
                               plugin->missedLockstep < kLockstepMissesBeforePassOver) {
                        ++unready;
                        waiting.Add(plugin->socket.fd());
                    }
                }
            }
            if (!alive) RestoreStates(slot);
        }
        const int64_t left = deadline - Now();
        if (unready == 0 || left <= 0 || Interrupted()) break;
        waiting.Wait(left, options_.quietMs);
    }
    for (int slot = 0; slot < kMaxPlugins; ++slot) {
        CPlugin* plugin = plugins_[static_cast<std::size_t>(slot)].get();
        if (!plugin || plugin->phase != CPlugin::Phase::Stepping) continue;
        // Served or not, a request stays incomplete only as long as a registration
        // may take. A ready request was read just now.
        const Exchange result = ExchangeStates(*plugin, !plugin->stream.Ready(Now()));
        // An answer resets the miss count. A service without a request adds one miss, capped at
        // the pass-over limit, so once passed over a connection is waited for again as soon as it
        // answers.
        if (result == Exchange::Ended) {
            RestoreStates(slot);
        } else if (result == Exchange::Answered) {
            plugin->missedLockstep = 0;
        } else if (plugin->missedLockstep < kLockstepMissesBeforePassOver) {
            ++plugin->missedLockstep;
        }
    }
    ShowCount();
    // True when phase one ended with every counted request complete rather than by timeout or
    // interruption.
    return unready == 0;
}

}  // namespace plugin
