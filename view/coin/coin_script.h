// JavaScript for the world's Script nodes, run by QJSEngine: the script's
// fields and eventOuts are globals of its own engine, SFNode fields reach the
// fields of the node they name, each eventIn calls the function of its name,
// and initialize() runs when the world is set up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "view/view_messages.h"

class SoNode;
struct ScriptInstance;
class ScriptWatchdog;

class ScriptHost {
  public:
    explicit ScriptHost(ViewMessages& messages);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Compiles every Script node under root and runs its initialize(). A url
    // that is no "javascript:" text names a script file, found like the world's
    // other files: absolute, or relative to worldFolder and then homeFolder.
    // Scripts attached before (from an inlined file under root) stay as they are.
    void Attach(SoNode* root, const std::string& worldFolder = {},
                const std::string& homeFolder = {});
    // Folders of the prototype files the world reads: a script file not found
    // beside its own file is looked for there before the home folder (Coin does
    // not tell which prototype file a script came from).
    void SetOtherFolders(std::vector<std::string> folders) { otherFolders_ = std::move(folders); }
    // The world clock, for the time stamps handed to event functions.
    void SetTime(double seconds) { time_ = seconds; }
    double Time() const { return time_; }
    ViewMessages& Messages() { return messages_; }
    ScriptWatchdog& Watchdog() { return *watchdog_; }

  private:
    ViewMessages& messages_;
    std::unique_ptr<ScriptWatchdog> watchdog_;
    std::vector<std::unique_ptr<ScriptInstance>> scripts_;
    std::vector<std::string> otherFolders_;
    double time_ = 0;
};
