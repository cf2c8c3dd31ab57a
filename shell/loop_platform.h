#pragma once

#include <cstdint>
#include <string>

#include "pluginlink/plugin_ports.h"  // StatusPanes, PluginService

// The platform operations the simulation loop needs. The desktop window and the
// headless host each supply their own versions.

class PeriodicTimer {
  public:
    virtual ~PeriodicTimer() = default;
    // Starts (or restarts, replacing the running timer) with the period in ms.
    virtual void start(int periodMs) = 0;
    virtual void stop() = 0;
};

class MillisecondClock {
  public:
    virtual ~MillisecondClock() = default;
    virtual int64_t nowMs() = 0;
};

// Controls of the timing dialog (CStats).
class StatsTextSink {
  public:
    virtual ~StatsTextSink() = default;
    static constexpr int kFrameRate = 1049;
    static constexpr int kTime = 1050;
    static constexpr int kX = 1051, kY = 1052, kZ = 1053, kHeading = 1054;
    virtual void setStatsText(int controlId, const std::string& text) = 0;
};

// Controls and marker of the powertrain dialog (CMapsDlg).
class PowertrainTextSink {
  public:
    virtual ~PowertrainTextSink() = default;
    static constexpr int kEngineRpm = 1130;
    static constexpr int kDriveshaftRpm = 1131;
    static constexpr int kGear = 1132;
    virtual void setMapsText(int controlId, const std::string& text) = 0;
    // Sets the marker (throttle and speed coordinates), raises the marker flag and
    // repaints at once without erasing.
    virtual void showMarker(int throttleCoordinate, int speedCoordinate) = 0;
};

// One view of the scene: the main view or an extra view (SceneBinding on a viewer).
class SceneView {
  public:
    virtual ~SceneView() = default;
    // The world has reported loaded and holds the node "CAR0".
    virtual bool hasCar0() const = 0;
    // Reads the "Scale" field of car vehicleIndex into the model's geometry scale.
    virtual void readScale(int vehicleIndex) = 0;
    virtual float frameRate() = 0;
    // The pose and wheels of car vehicleIndex from the model (through its slots).
    virtual void updateVehiclePose(int vehicleIndex) = 0;
    virtual void updateWheels(const float scaledSuspension[4], int vehicleIndex) = 0;
};

// The table of ten extra view windows.
class ExtraViewHost {
  public:
    virtual ~ExtraViewHost() = default;
    static constexpr int kSlots = 10;
    // Creates and shows a view in the first free slot; the slot, or -1 when all are taken.
    virtual int createView() = 0;
    // Places the window at (left, top) with size (right-left) x (bottom-top), in front.
    virtual void placeView(int slot, int left, int top, int right, int bottom) = 0;
    // Gives the viewer of every occupied slot the world to load.
    virtual void loadWorldInAll(const std::string& sceneryPath) = 0;
    // The view in slot, when its window still exists and its world has been bound.
    virtual SceneView* readyView(int slot) = 0;
};

// The engine-sound program.
class EngineSoundLink {
  public:
    virtual ~EngineSoundLink() = default;
    virtual bool connected() const = 0;
    virtual void sendPosition(int position) = 0;
};

// Stand-ins until a real service is attached.
class NoExtraViews : public ExtraViewHost {
  public:
    int createView() override { return -1; }
    void placeView(int, int, int, int, int) override {}
    void loadWorldInAll(const std::string&) override {}
    SceneView* readyView(int) override { return nullptr; }
};

// Without a server no plug-in can be live: the count stays 0.
class NoPluginService : public PluginService {
  public:
    explicit NoPluginService(StatusPanes& panes) : panes_(panes) {}
    void servePlugins() override { panes_.setPaneText(1, "Plugins=0"); }

  private:
    StatusPanes& panes_;
};

class NoEngineSound : public EngineSoundLink {
  public:
    bool connected() const override { return false; }
    void sendPosition(int) override {}
};
