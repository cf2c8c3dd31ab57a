// A viewer without a picture: it reads the world's DEF names and field values
// and answers the field operations from them. The headless host uses it, so a
// world without the nodes the simulation needs behaves as in the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view/view_messages.h"
#include "view/viewer.h"
#include "view/vrml_index.h"

class NameIndexViewer : public Viewer {
  public:
    void SetHomeFolder(const std::string& folder) override { home_ = folder; }
    // Reads the world at once; the handler runs at the next Pump().
    void LoadWorld(const std::string& path) override;
    // The same from the file's bytes as ReadWorldBytes read them.
    void LoadWorldBytes(const std::string& path, std::string bytes);
    void SetWorldLoadedHandler(WorldLoadedHandler handler) override {
        handler_ = std::move(handler);
    }
    ViewNodePtr FindNode(const std::string& defName) override;
    bool BindViewpoint(const std::string& defName) override;
    float FrameRate() const override { return 0.0f; }

    // Delivers the pending world-loaded event, if any. The host calls this
    // from its loop; returns true when an event was delivered.
    bool Pump();

    // For tests and diagnostics: the current numeric value of a field, the
    // last bound viewpoint and the reason the last load failed.
    std::optional<std::vector<double>> FieldValues(const std::string& defName,
                                                   const std::string& field) const;
    const std::string& BoundViewpoint() const { return boundViewpoint_; }
    const std::string& LoadError() const { return loadError_; }
    ViewMessages& Messages() { return messages_; }

  private:
    void Loaded(std::shared_ptr<IndexedWorld> world, const std::string& error);

    std::string home_;
    WorldLoadedHandler handler_;
    std::shared_ptr<IndexedWorld> world_;
    std::vector<bool> pending_;  // outcomes of loads not yet announced
    std::string boundViewpoint_;
    std::string loadError_;
    ViewMessages messages_;
};
