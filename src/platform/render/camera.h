// Cameras: where the game is seen from, and the conversions between the world, the
// viewport and the screen that game code uses to place UI and to aim.
//
// A camera looks along its entity's forward axis (+Z, left-handed, Y up) from the
// entity's world position; the entity's scale is ignored. It covers the whole screen.
//  - Screen points are pixels with the origin at the bottom-left corner; viewport points
//    run from (0, 0) to (1, 1) over the same area. In both, z is the depth: the distance
//    in world units along the camera's forward axis, negative behind the camera.
//  - Perspective: `fieldOfView` is the vertical angle in degrees; the horizontal one
//    follows from the screen's aspect ratio. A point behind the camera projects through
//    the camera (mirrored), as a plain projection does; callers that place things on
//    screen look at z. A point exactly on the camera plane is treated as a depth of 1e-6.
//  - Orthographic: `orthographicSize` is half the view's height in world units.
//  - A field of view outside (0, 180) degrees is held just inside it (60 for NaN).
//  - Rays through a screen point start on the near plane and point away from the camera
//    (normalised); for an orthographic camera they are parallel to the forward axis.
// The main camera is the first enabled camera (in creation order) whose entity is active
// and tagged "MainCamera"; `Camera::Main()` finds it in World::Current().
// Several cameras may carry the tag (a level with a cutscene camera and a scripted camera
// beside the player's rig): content keeps exactly one of them active at a time, and
// whatever is active is the main camera for everything that looks through the screen:
// the window front end draws from it, and the screen-centre, aim and placement rays, the
// world-to-screen placement of HUD parts and taps on the world all ask Camera::Main()
// (or MainOf) at the moment they need it rather than keeping the camera they saw first.
// A component that means one particular camera (the session's `Game.MainCamera`, the
// player's: the first tagged camera when the scene is created, so the player's rig comes
// first in the scene) holds its own handle to it.
//
// Assumes: Screen holds the current size (screen.h).
// Guarantees: WorldToScreen and ScreenToWorld are inverses for points off the camera
// plane; finding the main camera looks only at enabled cameras, not at every entity.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/world.h"

#include <vector>

namespace bh {

struct ViewRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
    Vec3 PointAt(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    static constexpr const char* kMainCameraTag = "MainCamera";

    float fieldOfView = 60;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5;
    float nearClip = 0.3f;
    float farClip = 1000;

    // The main camera of World::Current(), or null.
    static Camera* Main();
    static Camera* MainOf(World& world);

    float aspect() const;
    Vec3 position() const { return transform().position(); }
    Quat rotation() const { return transform().rotation(); }
    Vec3 forward() const { return transform().forward(); }

    Vec3 WorldToViewport(const Vec3& world) const;
    Vec3 ViewportToWorld(const Vec3& viewport) const;
    Vec3 WorldToScreen(const Vec3& world) const;
    Vec3 ScreenToWorld(const Vec3& screen) const;
    static Vec3 ViewportToScreen(const Vec3& viewport);
    static Vec3 ScreenToViewport(const Vec3& screen);

    ViewRay RayThroughScreen(const Vec2& screen) const;
    ViewRay RayThroughViewport(const Vec2& viewport) const;

    void OnEnabled() override;
    void OnDisabled() override;
};

// The enabled cameras of a world, kept by the cameras themselves.
class CameraRegistry : public WorldService {
public:
    void Add(Camera& c);
    void Remove(Camera& c);
    const std::vector<Camera*>& cameras() const { return cameras_; }
    Camera* Main() const;

private:
    std::vector<Camera*> cameras_;  // creation order
};

}  // namespace bh
