/*
 * Builds the simulator's plug-in server settings and its user-facing error text, and adapts
 * CZAVOServer to the simulation loop. ServerPluginService owns a ModelStateTable and the server,
 * and the server reports back through the service's private observer overrides to status pane 1,
 * the notifier and the optional onSlot and onRefusedWrite callbacks. Each servePlugins call picks
 * the lock-step or the non-waiting service.
 */
#include "plugin_service.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plugin {

ServerOptions PluginServerOptions(const std::string& addressSetting, std::string& error) {
    ServerOptions options;
    options.address = addressSetting;
    // A bad address returns before the port is read, so ZAVO_PLUGIN_PORT is then ignored. For a
    // port value like "80x", strtol stops at the x, which triggers the error.
    if (!addressSetting.empty() && !IsIPv4Address(addressSetting)) {
        error = "the plug-in address \"" + addressSetting +
                "\" is not an IPv4 address (for example 127.0.0.1)";
        options.address.clear();
        return options;
    }
    if (const char* text = std::getenv("ZAVO_PLUGIN_PORT"); text && *text) {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        if (*end != '\0' || port < 0 || port > 65535) {
            error = std::string("ZAVO_PLUGIN_PORT is not a port number: ") + text;
        } else {
            options.port = static_cast<uint16_t>(port);
        }
    }
    return options;
}

std::string PluginServerProblemText(const std::string& error, int port) {
    const std::string change =
        "start the simulator with the environment variable ZAVO_PLUGIN_PORT set to a free "
        "port (0 for any)";
    // Port-in-use is recognised by finding the system's EADDRINUSE text inside error. Any other
    // error is quoted as it stands.
    if (error.find(std::strerror(EADDRINUSE)) != std::string::npos)
        return "Plug-ins cannot connect to this simulator: port " + std::to_string(port) +
               " is in use by another program (perhaps another simulator). Close that program "
               "and start again, or " +
               change + ".";
    return "Plug-ins cannot connect to this simulator: " + error +
           ". Check PluginAddress in the "
           "settings, or " +
           change + ".";
}

ServerPluginService::ServerPluginService(StatusPanes& panes, Notifier& notifier,
                                         const StateIndexTable& table, ServerOptions options)
    : panes_(panes),
      notifier_(notifier),
      states_(table),
      server_(states_, this, std::move(options)) {}

void ServerPluginService::servePlugins() {
    if (lockstep_) {
        // The flag latches: nothing here clears it once set.
        if (!server_.ServePluginsLockstep(lockstepTimeoutMs_, passOver_)) timedOut_ = true;
    } else {
        server_.ServePlugins();
    }
}

void ServerPluginService::ShowRefusedWrite(int slot, const std::string& title,
                                           const std::string& text, bool ended) {
    // Slots are shown counted from 1, as in "plug-in 1 (title) wrote NaN to state 3; ...". The
    // panel slot hears only a connection's first refusal, while the end-of-connection summary goes
    // only to onRefusedWrite.
    const std::string who = "plug-in " + std::to_string(slot + 1) +
                            (title.empty() ? std::string() : " (" + title + ")");
    if (onSlot && !ended) onSlot(slot, true, title + " - " + text);
    if (onRefusedWrite) onRefusedWrite(who + " " + text);
}

}  // namespace plugin
