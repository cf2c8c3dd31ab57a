#pragma once

// The simulation loop's plug-in service over the plug-in server: status pane
// 1, the warning through the model's notifier, and the lock-step mode of the
// headless host.

#include <functional>
#include <string>

#include "model_states.h"
#include "notifier.h"
#include "plugin_ports.h"
#include "plugin_server.h"

namespace plugin {

// Server options for the simulator: the listening address from the setting
// "PluginAddress" (empty = all local addresses) and the port from the
// environment variable ZAVO_PLUGIN_PORT (0 = any free port; default 9001).
// A malformed port or address sets error and keeps the default.
ServerOptions PluginServerOptions(const std::string& addressSetting, std::string& error);

// What a window says when its plug-in server could not open (error from Open): the
// cause and what the user can do about it.
std::string PluginServerProblemText(const std::string& error, int port);

class ServerPluginService : public PluginService, private PluginObserver {
  public:
    ServerPluginService(StatusPanes& panes, Notifier& notifier, const StateIndexTable& table,
                        ServerOptions options = {});

    // Opens the listening socket. When that fails the simulator goes on
    // without plug-ins (the service still writes "Plugins=0").
    bool Open(std::string& error) { return server_.Open(error); }

    // With lock-step on, each service waits (up to timeoutMs) until every
    // registered connection has sent its request. With passOver a connection
    // that keeps missing is passed over (see CZAVOServer::ServePluginsLockstep).
    void SetLockstep(bool on, int timeoutMs = 2000, bool passOver = true) {
        lockstep_ = on;
        lockstepTimeoutMs_ = timeoutMs;
        passOver_ = passOver;
    }
    // A lock-step service ran out of time with a connection unanswered.
    bool lockstepTimedOut() const { return timedOut_; }

    void servePlugins() override;

    // Before a lock-step run: waits until `count` connections are registered
    // and answered once (see CZAVOServer::WaitForPlugins).
    int WaitForPlugins(int count, int timeoutMs, bool untilAllLeft = false) {
        return server_.WaitForPlugins(count, timeoutMs, untilAllLeft);
    }

    // The plug-in panel: called when a slot is taken (title once greeted) or freed.
    std::function<void(int slot, bool occupied, const std::string& title)> onSlot;
    // A connection's non-finite write ("title: text"), besides the panel slot's text.
    std::function<void(const std::string& text)> onRefusedWrite;

    CZAVOServer& server() { return server_; }
    int port() const { return server_.port(); }

  private:
    void ShowPluginCount(const std::string& paneText) override { panes_.setPaneText(1, paneText); }
    void ShowSlot(int slot, bool occupied, const std::string& title) override {
        if (onSlot) onSlot(slot, occupied, title);
    }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        notifier_.ShowMessage(text, caption, MessageIcon::Exclamation);
    }
    void ShowRefusedWrite(int slot, const std::string& title, const std::string& text,
                          bool ended) override;

    StatusPanes& panes_;
    Notifier& notifier_;
    ModelStateTable states_;
    CZAVOServer server_;
    bool lockstep_ = false;
    int lockstepTimeoutMs_ = 2000;
    bool passOver_ = true;
    bool timedOut_ = false;
};

}  // namespace plugin
