// A VRML97 world read by Coin, with what Coin leaves to the browser: the
// viewpoint bind stack and the camera, NavigationInfo with the headlight and
// the navigation, the world clock and JavaScript Script nodes. No window
// here: CoinRenderer draws a scene into whatever GL context is current.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "view/view_messages.h"
#include "view/viewer.h"

class SoNode;
class SoSeparator;
class SoPerspectiveCamera;
class SoDirectionalLight;
class SoRenderManager;
struct CoinWorld;

// Process-wide Coin set-up (idempotent); the scene does it itself.
void InitCoin();

enum class NavigationMode { Examine, Walk, Fly, None };

struct ViewpointInfo {
    std::string name;         // DEF name, may be empty
    std::string description;  // the Viewpoint's description
};

class CoinScene {
  public:
    CoinScene();
    ~CoinScene();
    CoinScene(const CoinScene&) = delete;
    CoinScene& operator=(const CoinScene&) = delete;

    void SetHomeFolder(const std::string& folder) { home_ = folder; }
    // Reads the world now. False with a message when it cannot be shown; the
    // previous world is then gone too.
    bool Load(const std::string& path, std::string& error);
    bool HasWorld() const { return world_ != nullptr; }

    ViewNodePtr FindNode(const std::string& defName);
    bool BindViewpoint(const std::string& defName);
    // Binds the viewpoint of that DEF name, or else the first of that description.
    bool BindViewpointNamed(const std::string& nameOrDescription);
    // Binds the i-th viewpoint of Viewpoints() (also those without a name).
    bool BindViewpointAt(size_t index);
    std::vector<ViewpointInfo> Viewpoints() const;
    std::string BoundViewpointName() const;

    // The world clock in seconds: TimeSensors, interpolators and the scripts
    // they drive run up to this time.
    void SetTime(double seconds);
    double Time() const { return time_; }

    // Navigation, in the bound NavigationInfo's mode.
    NavigationMode Mode() const;
    float Speed() const;
    void Orbit(float yaw, float pitch);        // examine: around the point looked at
    void Move(float forward, float sideways);  // metres along the view (walk keeps the height)
    void Turn(float yaw, float pitch);         // walk and fly: turn the view
    void ResetNavigation();
    // A camera of the program's own instead of the bound viewpoint and the user's
    // navigation: at `position`, looking at `target`, the world's y up. Kept until
    // cleared, across worlds.
    void SetCameraOverride(const float position[3], const float target[3]);
    void ClearCameraOverride();
    bool HasCameraOverride() const { return override_; }

    // The pointer at (x, y) pixels from the top left of a width x height view,
    // with the button down or up: TouchSensors report over, active, hit point
    // and touch time; a click on an Anchor binds its "#viewpoint" here, or
    // returns the world file it names for the caller to load (else "").
    std::string Pointer(int x, int y, int width, int height, bool pressed);

    // True when something was changed since the last call.
    bool TakeChanged();

    ViewMessages& Messages() { return messages_; }

    // For the renderer.
    SoSeparator* RenderRoot() const { return renderRoot_; }
    SoPerspectiveCamera* Camera() const { return camera_; }
    void UpdateCamera(float aspect);

  private:
    friend struct CoinWorld;
    void ClearWorld();

    std::string home_;
    std::shared_ptr<CoinWorld> world_;
    SoSeparator* renderRoot_ = nullptr;
    SoPerspectiveCamera* camera_ = nullptr;
    SoDirectionalLight* headlight_ = nullptr;
    // Camera, headlight and the default background come before the world.
    static constexpr int kFixedChildren = 3;
    double time_ = 0;
    bool override_ = false;
    float overridePosition_[3] = {}, overrideTarget_[3] = {};
    ViewMessages messages_;
    std::vector<std::string> searchDirs_;
    std::string worldFolder_;
    // Pointer state: the sensor under the pointer, the one held down, the
    // Anchor the press began on, each referenced while kept.
    void HoldNode(SoNode*& slot, SoNode* node);
    SoNode* overSensor_ = nullptr;
    SoNode* activeSensor_ = nullptr;
    SoNode* pressedAnchor_ = nullptr;
    bool pressed_ = false;
};

// Draws a scene with its own Coin render manager into the GL context that is
// current when Render is called (one renderer per context).
class CoinRenderer {
  public:
    CoinRenderer();
    ~CoinRenderer();
    CoinRenderer(const CoinRenderer&) = delete;
    CoinRenderer& operator=(const CoinRenderer&) = delete;
    void Render(CoinScene& scene, int width, int height);

  private:
    SoRenderManager* manager_;
};
