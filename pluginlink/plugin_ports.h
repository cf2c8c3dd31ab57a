#pragma once

#include <string>

// What the plug-in service and the simulation loop share: the status panes the
// service writes its count into and the service the loop calls. The shell's
// platform operations (shell/loop_platform.h) take them from here.

// The five panes of the status bar.
class StatusPanes {
  public:
    virtual ~StatusPanes() = default;
    virtual void setPaneText(int pane, const std::string& text) = 0;
};

// The plug-in server's periodic service (accept, exchange, drop, "Plugins=" pane).
class PluginService {
  public:
    virtual ~PluginService() = default;
    virtual void servePlugins() = 0;
};
