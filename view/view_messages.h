// Diagnostics of the viewers (unknown nodes, missing files, script errors):
// each distinct message is written once per world, on standard error unless a
// sink is set.
#pragma once

#include <functional>
#include <set>
#include <string>

class ViewMessages {
  public:
    using Sink = std::function<void(const std::string&)>;

    // Replaces standard error for this object's messages (tests, a log pane).
    void SetSink(Sink sink) { sink_ = std::move(sink); }
    // Forgets what was reported, for the next world.
    void Reset() { seen_.clear(); }
    void Report(const std::string& message);

  private:
    Sink sink_;
    std::set<std::string> seen_;
};
