// The viewer component as the simulator sees it: load a world, hear when it
// has loaded, reach its named nodes and their fields, bind viewpoints and read
// the frame rate. Plain C++; the Coin widget and the GUI-free NameIndexViewer
// implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A node of the loaded world, found by its DEF name. Fields are addressed by
// name; every call says whether it succeeded (no such field, wrong type or a
// field that cannot be set all fail and change nothing).
class ViewNode {
  public:
    virtual ~ViewNode() = default;

    virtual bool HasField(const std::string& field) const = 0;
    // Sets x, y, z.
    virtual bool SetSFVec3f(const std::string& field, float x, float y, float z) = 0;
    // Sets axis and angle as one change.
    virtual bool SetSFRotation(const std::string& field, float x, float y, float z,
                               float angle) = 0;
    virtual bool SetSFInt32(const std::string& field, int32_t value) = 0;
    virtual bool SetSFBool(const std::string& field, bool value) = 0;
    virtual bool GetSFFloat(const std::string& field, float& value) const = 0;
    // Light intensities and fog ranges; a node without it fails.
    virtual bool SetSFFloat(const std::string&, float) { return false; }
};

using ViewNodePtr = std::shared_ptr<ViewNode>;

class Viewer {
  public:
    // Called once per LoadWorld, after LoadWorld has returned (from the owner's
    // event loop or pump). `loaded` is false when the world could not be read.
    using WorldLoadedHandler = std::function<void(bool loaded)>;

    virtual ~Viewer() = default;

    // The ZAVO_HOME folder: relative addresses that the world's own folder
    // does not resolve are looked up there.
    virtual void SetHomeFolder(const std::string& folder) = 0;
    // Starts loading a VRML 2.0 world; the handler reports the outcome.
    virtual void LoadWorld(const std::string& path) = 0;
    virtual void SetWorldLoadedHandler(WorldLoadedHandler handler) = 0;

    // A node of the current world by DEF name, or null. A node stays valid
    // (and keeps addressing its world) after another world is loaded.
    virtual ViewNodePtr FindNode(const std::string& defName) = 0;
    // Binds the Viewpoint of that DEF name; false when there is none.
    virtual bool BindViewpoint(const std::string& defName) = 0;
    // Frames per second of the drawing, 0 when nothing is drawn.
    virtual float FrameRate() const = 0;
};
