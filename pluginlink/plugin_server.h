#pragma once

// The simulator's side of the plug-in link: the listening socket CZAVOServer
// and its table of six CPlugin connections, served from the simulation loop.
// Nothing here blocks: registration runs as a state machine across services.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin_states.h"
#include "plugin_stream.h"
#include "protocol.h"
#include "socket_io.h"

namespace plugin {

struct ServerOptions {
    // Listening address: "" listens on all local addresses, else one IPv4 address.
    std::string address;
    uint16_t port = kDefaultPort;
    // A connection that sends nothing for this long while registering, or whose
    // message stays incomplete this long, is dropped.
    int registrationTimeoutMs = 15000;
    // A short remainder alone for this long is taken as it stands (see PluginStream).
    int quietMs = 20;
    // Time one service may spend on registering connections (read registrations
    // are answered at once and the client's next one is waited for briefly).
    int registrationSliceMs = 2;
    // Milliseconds of a monotonic clock; replaceable for deterministic runs.
    std::function<int64_t()> clock = MonotonicMs;
    // When set and true, the waits for plug-ins give up at once (the run is being stopped).
    std::function<bool()> interrupted;
};

// What the server shows: status pane 1, the panel's slot buttons, the warning.
class PluginObserver {
  public:
    virtual ~PluginObserver() = default;
    virtual void ShowPluginCount(const std::string& paneText) = 0;
    virtual void ShowSlot(int /*slot*/, bool /*occupied*/, const std::string& /*title*/) {}
    virtual void ShowWarning(const std::string& /*text*/, const std::string& /*caption*/) {}
    // A connection's write that was not taken (a non-finite value): the first one of the
    // connection, and its count when the connection ends.
    virtual void ShowRefusedWrite(int /*slot*/, const std::string& /*title*/,
                                  const std::string& /*text*/, bool /*ended*/) {}
};

inline constexpr const char* kTooManyBlocksText = "Too many blocks ...\n";

// Status pane 1's count of write values not taken, followed by the count and ")".
inline constexpr const char* kRefusedCountText = " (non-finite values not taken: ";
// What a write that is not taken says: "wrote NaN to state 3; non-finite values are not
// taken (the state keeps its value)". A finite value beyond a state's (float) range is
// refused as well and shown as it is.
std::string RefusedWriteText(double value, const std::string& target);
// Whether a state can take the value: finite and within float range.
bool StateCanTake(double value);
inline constexpr const char* kTooManyBlocksCaption = "ZAVO-VRML Error";
inline constexpr int kLockstepMissesBeforePassOver = 3;

struct PluginBlock {
    int stateNumber = 0;
    bool listed = false;              // the table names this state
    std::unique_ptr<LentState> lent;  // storage lent to the model by a write block
    uint64_t sequence = 0;            // registration order across connections
};

class CPlugin {
  public:
    enum class Phase { Registering, Stepping };

    CPlugin(int slot, Socket socket, int quietMs, int64_t nowMs);

    int slotNumber;
    Socket socket;
    PluginStream stream;
    std::string titleText;
    int blockCount = 0;
    std::array<PluginBlock, kServerMaxBlocks> blocks;
    // Floats of the stored blocks; requests and replies are as long as the
    // client's count of all its blocks (stream.writeFloats(), readFloats()).
    int readFloats = 0;
    int writeFloats = 0;
    int ignoredBlocks = 0;   // registrations beyond the stored blocks
    int missedLockstep = 0;  // lock-step services in a row without its request
    Phase phase = Phase::Registering;
    long exchanges = 0;    // requests answered
    std::string outgoing;  // reply bytes not yet taken by the socket
    bool ended = false;    // the peer closed or the socket failed
    bool warnedTooMany = false;
    long refusedWrites = 0;  // non-finite write values not taken
};

class CZAVOServer {
  public:
    CZAVOServer(PluginStateTable& states, PluginObserver* observer, ServerOptions options = {});
    // Destroys every connection (restoring its states), then the listening socket.
    ~CZAVOServer();
    CZAVOServer(const CZAVOServer&) = delete;
    CZAVOServer& operator=(const CZAVOServer&) = delete;

    // Creates the listening socket; false (and error) when that fails.
    bool Open(std::string& error);
    bool IsOpen() const { return listener_.valid(); }
    uint16_t port() const;

    // One service of the simulation loop: accepts waiting connections, advances
    // registrations, exchanges with each stepping connection that has sent its
    // request, drops ended ones and writes "Plugins=N". Never waits.
    void ServePlugins();
    // As ServePlugins, but waits up to timeoutMs until every stepping connection
    // has sent its request and been answered (lock-step co-simulation).
    // Returns false when the time ran out with a connection still unanswered.
    // With passOver, a connection that has missed kLockstepMissesBeforePassOver
    // services in a row is passed over (served without being waited for) until
    // it sends again; without, every connection is waited for each time.
    bool ServePluginsLockstep(int timeoutMs, bool passOver = true);
    // Before a lock-step run: accepts and registers connections and answers
    // only their first request, until `count` connections have been answered
    // once or timeoutMs has passed. Returns the count reached. Later requests
    // wait for the run's services, so the run repeats exactly. With
    // untilAllLeft it also returns once connections came and all have gone.
    int WaitForPlugins(int count, int timeoutMs, bool untilAllLeft = false);

    // Takes a connected stream socket into the first free slot (accepted
    // connections go this way); returns the slot, or -1 when all are busy and
    // the socket was closed.
    int AdoptConnection(Socket socket);

    // Ends the connection in slot (as if it had closed), restoring its states.
    void Disconnect(int slot);

    int LiveCount() const;
    // The port asked for (0: any free one).
    uint16_t requestedPort() const { return options_.port; }
    // Connections taken since the server opened.
    long AdoptedCount() const { return adopted_; }
    // Non-finite write values not taken, over all connections so far.
    long RefusedWrites() const { return refusedWrites_; }
    const CPlugin* Plugin(int slot) const { return plugins_[static_cast<std::size_t>(slot)].get(); }

  private:
    enum class Exchange { Nothing, Answered, Ended };

    void AcceptWaiting();
    // One step of a connection's registration; false when it ended.
    bool RegisterBlocks(CPlugin& plugin, int64_t sliceEndMs);
    void Register(CPlugin& plugin, float number, bool fits);
    // Shows a connection that holds fewer blocks than it registered on its panel slot.
    void ShowIgnored(const CPlugin& plugin);
    // pump: read what the socket holds first.
    Exchange ExchangeStates(CPlugin& plugin, bool pump = true);
    // Destroys the connection in slot, restoring what its blocks took over.
    void RestoreStates(int slot);
    // Reads what the socket holds into the stream and sends queued bytes.
    void Pump(CPlugin& plugin);
    // Sends what the connection has queued, as far as the socket takes it.
    void Flush(CPlugin& plugin);
    void Send(CPlugin& plugin, const uint8_t* data, std::size_t size);
    void ShowCount();
    // Counts a write value that is not a finite number; the first one of a connection is shown.
    void RefuseWrite(CPlugin& plugin, int stateNumber, float value);
    int64_t Now() const;
    bool Interrupted() const { return options_.interrupted && options_.interrupted(); }

    PluginStateTable& states_;
    PluginObserver* observer_;
    ServerOptions options_;
    Socket listener_;
    std::array<std::unique_ptr<CPlugin>, kMaxPlugins> plugins_;
    uint64_t nextSequence_ = 1;
    long adopted_ = 0;
    long refusedWrites_ = 0;
};

}  // namespace plugin
