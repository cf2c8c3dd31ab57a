#include "plugin_service.h"

namespace plugin {

ServerPluginService::ServerPluginService(StatusPanes& panes, Notifier& notifier,
                                         const StateIndexTable& table, ServerOptions options)
    : panes_(panes),
      notifier_(notifier),
      states_(table),
      server_(states_, this, std::move(options)) {}

void ServerPluginService::servePlugins() {
    if (lockstep_) {
        server_.ServePluginsLockstep(lockstepTimeoutMs_);
    } else {
        server_.ServePlugins();
    }
}

}  // namespace plugin
