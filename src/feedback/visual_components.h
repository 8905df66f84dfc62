// Small visual components that scenes and templates put on objects for their upkeep; no
// other code calls them.
//   GlowBlink              an emissive blink of a model's renderers
//   LookAtCamera           a billboard: always the same face toward the session's camera
//   LoopScale              a ping-pong between two local scales on the scene's game time
//   Rotator                a constant spin about the object's own axes
//   ParticleDestroyer      destroys its object once its effect (children included) is over
//   ParticleSystemPool,    send their object back to its pool when its particle system
//   Despawn                reports its stop (the system needs `notifyOnStop`)
//   SpriteScaler           stretches a background sprite to twice the screen's width
//   Timer                  a countdown that raises a wired event
//   GizmoWireSphereDrawer  an editor aid; nothing in the running game
//   WhoIsEnablingThis      logs its own enabling and disabling
//
// Assumes: the session (Game::Instance) holds the player's camera for LookAtCamera.
// Guarantees:
//  - GlowBlink writes only the renderers' own material copies, so objects sharing a
//    material are never tinted. Its glow level moves by at most `Speed` x frame time a
//    frame; a blink begins every `Interval` seconds, the first one `Interval` after it
//    starts; enabling it again clears the glow of the renderers it found.
//  - LookAtCamera turns in the late frame, after the cameras have moved, so the face
//    shown never lags a frame; without a camera it leaves the object alone.
//  - A component whose sibling (particle system, sprite renderer) is missing does nothing,
//    with one warning.
//  - ParticleSystemPool and Despawn on an object that came from no pool destroy it when
//    its effect stops, with a warning: switched off it would linger for ever.
//  - SpriteScaler takes the sprite's width at scale 1 (`spriteSize.x`), so the result does
//    not depend on the scale the object starts with. A sprite of width 0 or no main camera
//    keeps the scale, with a warning; the object still moves to the world origin.
//  - Timer counts on scaled time and fires in the first frame its remaining time goes
//    below 0; an automatic restart starts again from the start value (no carry-over).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <vector>

namespace bh {
class Camera;
class ParticleSystem;
class Renderer;
class SpriteRenderer;
}  // namespace bh

namespace barnhold {

class GlowBlink : public bh::Component {
public:
    std::vector<bh::Handle<bh::Renderer>> Meshes;
    bh::Color EmissiveColor{1, 1, 1, 1};
    float EmissiveIntensity = 0.5f;
    float Interval = 2;
    float Speed = 5;
    float EmissiveValue = 0;
    bool IsBlinking = false;
    float currentime = 0;

    // Emission off and its colour transparent black on every material of `Meshes`.
    void DisableEmission();

    void OnEnabled() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    // Sets the colour on every material the renderers hold, making their own copies first
    // where a slot still holds a shared material.
    void SetEmissionColor(const bh::Color& color);
};

class LookAtCamera : public bh::Component {
public:
    bh::Handle<bh::Camera> mainCamera;

    void OnFirstFrame() override;
    void OnLateFrame() override;
};

class LoopScale : public bh::Component {
public:
    bh::Vec3 startScale{1, 1, 1};
    bh::Vec3 endScale{2, 2, 2};
    float speed = 1;

    // The elapsed game time is counted from the scene's load (TimeState::sceneStart), not
    // from the process start: every pulse of a scene keeps one phase, and a level's pulses
    // do not depend on how long the menu or an earlier level ran.
    // 0 to 1 and back over 2 / speed seconds of game time.
    static float PingPong(double time, float speed);

    void OnFrame() override;
};

class Rotator : public bh::Component {
public:
    float RotationSpeed = 0;
    bh::Vec3 RotationDir{0, 0, 0};

    void OnFrame() override;
};

class ParticleDestroyer : public bh::Component {
public:
    bh::Handle<bh::ParticleSystem> particles;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    bool missing_ = false;
};

// What ParticleSystemPool and Despawn share: back to the pool when the effect stops.
class ParticleStopRelease : public bh::Poolable {
public:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void EffectStopped();
    bh::Handle<bh::ParticleSystem> system_;
};

class ParticleSystemPool : public ParticleStopRelease {};
class Despawn : public ParticleStopRelease {};

class SpriteScaler : public bh::Component {
public:
    bh::Handle<bh::SpriteRenderer> spriteRenderer;

    // 2 x the screen's world width over the sprite's; 0 when either is unknown.
    static float ScaleFor(float orthographicSize, float screenAspect, float spriteWidth);

    void OnFirstFrame() override;
};

class Timer : public bh::Component {
public:
    bh::WiredEvent event;
    bool isRunning = false;
    bool autoRestart = false;
    float currentTime = 0;
    float cachedTime = 0;

    void Run();
    void Restart();

    void OnCreate() override;
    void OnFrame() override;
};

class GizmoWireSphereDrawer : public bh::Component {
public:
    float radius = 0;

    // The editor's scene view hook; the running game draws nothing.
    void DrawGuides() const;
};

class WhoIsEnablingThis : public bh::Component {
public:
    static constexpr const char* kEnabledText = "I just got enabled!";
    static constexpr const char* kDisabledText = "I just got disabled!";

    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace barnhold
