/*
 * Runs small per-object effects from component callbacks. First-frame hooks find the camera,
 * renderers or sibling component an effect needs, then frame hooks move a glow, a scale, a
 * rotation or a countdown on the world's time. Glow colours go through one helper that gives the
 * renderers their own materials before it writes to them. The pooled particle objects do not poll:
 * they subscribe to their system's stop at creation, act when it comes and unsubscribe at
 * destruction. The registrations at the end tie fields and operations to their names.
 */
#include "feedback/visual_components.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/gizmos.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "session/game.h"

#include <cmath>

namespace barnhold {

using namespace bh;

namespace {
// Lands exactly on the target once it is within maxDelta, so a caller may test for the end value:
// from 0.95 toward 1 with a step of 0.08 it returns 1, not 1.03.
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
}  // namespace

// ---- GlowBlink ----

void GlowBlink::SetEmissionColor(const Color& color) {
    for (const Handle<Renderer>& handle : Meshes) {
        Renderer* r = handle.Get();
        if (!r) continue;
        const int count = r->materialCount();
        // Stops at the first filled slot that still holds a shared material. Once all filled slots
        // are the renderer's own, later frames find none and go straight to writing the colour.
        for (int i = 0; i < count; ++i) {
            // An empty slot has nothing to copy.
            if (r->sharedMaterials()[static_cast<size_t>(i)] && !r->HasOwnMaterial(i)) {
                r->materials();  // copies every slot at once
                break;
            }
        }
        // The list is read afresh here because the copy above may have replaced its entries.
        for (const MaterialRef& m : r->sharedMaterials())
            if (m) m->SetColor(Material::kEmissionColor, color);
    }
}

void GlowBlink::DisableEmission() {
    for (const Handle<Renderer>& handle : Meshes) {
        Renderer* r = handle.Get();
        if (!r) continue;
        for (const MaterialRef& m : r->materials())
            if (m) m->DisableKeyword(Material::kEmissionKeyword);
    }
    SetEmissionColor(Color(0, 0, 0, 0));
}

void GlowBlink::OnEnabled() { DisableEmission(); }

// Replaces whatever list the scene gave with the renderers found now, and switches the emission
// keyword on once. After this the blink only has to change the colour.
void GlowBlink::OnFirstFrame() {
    Meshes.clear();
    for (Renderer* r : GetComponentsInChildren<Renderer>()) Meshes.emplace_back(r);
    for (const Handle<Renderer>& handle : Meshes)
        for (const MaterialRef& m : handle->materials())
            if (m) m->EnableKeyword(Material::kEmissionKeyword);
}

// IsBlinking is the direction of the level: true climbs to 1, false falls to 0. With Interval 2
// and Speed 5 a blink rises for about 0.2 s, falls for about 0.2 s and stays dark until currentime
// reaches 2 again.
void GlowBlink::OnFrame() {
    const float dt = world().time().deltaTime;
    EmissiveValue = MoveTowards(EmissiveValue, IsBlinking ? 1.0f : 0.0f, Speed * dt);
    if (currentime < Interval) {
        currentime += dt;
        if (EmissiveValue >= 1) IsBlinking = false;
    } else {
        IsBlinking = true;
        currentime = 0;
    }
    // All four channels are scaled, alpha too: the default white at full level and intensity 0.5
    // is written as 0.5 in each.
    const float glow = EmissiveValue * EmissiveIntensity;
    SetEmissionColor(Color(EmissiveColor.r * glow, EmissiveColor.g * glow, EmissiveColor.b * glow,
                           EmissiveColor.a * glow));
}

void GlowBlink::OnDestroyed() { DisableEmission(); }

// ---- LookAtCamera ----

void LookAtCamera::OnFirstFrame() {
    // The session's camera replaces one wired in the scene; without a session the wired one stays.
    if (Game* game = Game::Instance()) mainCamera = game->MainCamera;
}

void LookAtCamera::OnLateFrame() {
    const Camera* camera = mainCamera.Get();
    if (!camera) return;
    const Transform& view = camera->transform();
    // Copies the camera's own directions instead of aiming at its position, so objects at the edge
    // of the view stay parallel to the screen rather than turning inward.
    transform().SetRotation(LookRotation(view.forward(), view.up()));
}

// ---- LoopScale ----

float LoopScale::PingPong(double time, float speed) {
    // Worked out in double, so the pulse stays smooth when the elapsed time is large.
    const double t = time * static_cast<double>(speed);
    // Floored, so a negative speed runs the same cycle backwards instead of leaving 0..1.
    const double m = t - 2.0 * std::floor(t / 2.0);
    // m runs from 0 to 2 and is folded around 1: t = 1.25 gives 0.75 on the way back, t = 2.5
    // gives m = 0.5 and so 0.5 on the way up.
    return static_cast<float>(1.0 - std::fabs(m - 1.0));
}

void LoopScale::OnFrame() {
    const float p = PingPong(world().time().time - world().time().sceneStart, speed);
    transform().SetLocalScale(startScale + (endScale - startScale) * p);
}

// ---- Rotator ----

void Rotator::OnFrame() {
    // RotationDir is not normalised, so its length multiplies the speed: (0, 2, 0) turns twice as
    // fast as (0, 1, 0).
    transform().Rotate(RotationDir * (RotationSpeed * world().time().deltaTime), Space::Self);
}

// ---- ParticleDestroyer ----

void ParticleDestroyer::OnFirstFrame() {
    // A system on the object itself wins over a wired one, which serves only as the fallback.
    if (ParticleSystem* own = GetComponent<ParticleSystem>()) particles = own;
    if (!particles) {
        missing_ = true;
        Log::Warning("ParticleDestroyer on \"{}\": there is no ParticleSystem on its object; it destroys nothing",
                     name());
    }
}

void ParticleDestroyer::OnFrame() {
    // The pending check keeps Destroy from being asked for again while the object waits to go.
    if (missing_ || entity().IsPendingDestroy()) return;
    const ParticleSystem* system = particles.Get();
    if (system && !system->IsAlive(true)) world().Destroy(entity());
}

// ---- ParticleSystemPool, Despawn ----

void ParticleStopRelease::OnCreate() {
    ParticleSystem* system = GetComponent<ParticleSystem>();
    if (!system) {
        Log::Warning("{} on \"{}\": there is no ParticleSystem on its object; the object is never returned",
                     TypeName(), name());
        return;
    }
    // Only a warning: the subscription below is made all the same.
    if (!system->notifyOnStop)
        Log::Warning("{} on \"{}\": its ParticleSystem does not report its stop (notifyOnStop); the object is "
                     "never returned",
                     TypeName(), name());
    system_ = system;
    // The handle keeps a late call from reaching a component that is gone, and `this` is the key
    // OnDestroyed uses to take the subscription back.
    system->stopped.Subscribe(
        [self = Handle<ParticleStopRelease>(this)] {
            if (ParticleStopRelease* c = self.Get()) c->EffectStopped();
        },
        this);
}

void ParticleStopRelease::OnDestroyed() {
    if (ParticleSystem* system = system_.Get()) system->stopped.UnsubscribeKey(this);
}

void ParticleStopRelease::EffectStopped() {
    // A stop that arrives while the object is already being destroyed must not hand it back to the
    // pool.
    if (entity().IsPendingDestroy()) return;
    if (pool()) {
        ReleaseToPool();
        return;
    }
    Log::Warning("{} on \"{}\": the object came from no pool; it is destroyed now that its effect stopped",
                 TypeName(), name());
    world().Destroy(entity());
}

// ---- SpriteScaler ----

float SpriteScaler::ScaleFor(float orthographicSize, float screenAspect, float spriteWidth) {
    // orthographicSize is half the view's height. Size 5 at aspect 1.6 gives a width of 16, and a
    // sprite 8 wide then gets the scale 2 * 16 / 8 = 4.
    const float screenWidth = 2 * orthographicSize * screenAspect;
    if (!std::isfinite(spriteWidth) || spriteWidth == 0) return 0;
    return 2 * screenWidth / spriteWidth;
}

void SpriteScaler::OnFirstFrame() {
    if (SpriteRenderer* own = GetComponent<SpriteRenderer>()) spriteRenderer = own;
    const SpriteRenderer* sprite = spriteRenderer.Get();
    if (!sprite) {
        Log::Warning("SpriteScaler on \"{}\": there is no SpriteRenderer on its object; it scales nothing", name());
        return;
    }
    const Camera* camera = Camera::MainOf(world());
    const float x = camera ? ScaleFor(camera->orthographicSize, Screen::aspect(), sprite->spriteSize.x) : 0;
    if (!camera)
        Log::Warning("SpriteScaler on \"{}\": there is no main camera; the scale is kept", name());
    else if (x == 0)
        Log::Warning("SpriteScaler on \"{}\": the sprite has no width; the scale is kept", name());
    Transform& t = transform();
    // Only x is replaced; the object's y and z scale stay as they were.
    if (x != 0) {
        Vec3 s = t.localScale();
        s.x = x;
        t.SetLocalScale(s);
    }
    t.SetPosition(Vec3(0, 0, 0));
}

// ---- Timer ----

void Timer::OnCreate() { cachedTime = currentTime; }

// Goes on from the present currentTime; Restart is the one that rewinds it first.
void Timer::Run() { isRunning = true; }

void Timer::Restart() {
    currentTime = cachedTime;
    Run();
}

void Timer::OnFrame() {
    if (!isRunning) return;
    currentTime -= world().time().deltaTime;
    if (currentTime >= 0) return;
    // Cleared before the event, so a listener that calls Run or Restart leaves the timer running
    // instead of being overruled here.
    isRunning = false;
    event.Invoke();
    if (autoRestart) {
        currentTime = cachedTime;
        Run();
    }
}

// ---- Aids ----

void GizmoWireSphereDrawer::DrawGuides() const { Gizmos::WireSphere(transform().position(), radius); }

void WhoIsEnablingThis::OnEnabled() { Log::Info("{} (\"{}\")", kEnabledText, name()); }

void WhoIsEnablingThis::OnDisabled() { Log::Info("{} (\"{}\")", kDisabledText, name()); }

// ---- Registration ----

BH_REGISTER_COMPONENT(GlowBlink, "GlowBlink") {
    // The running state (EmissiveValue, IsBlinking, currentime) is registered too, so an object
    // can start part way through a blink.
    r.Field("Meshes", &GlowBlink::Meshes);
    r.Field("EmissiveColor", &GlowBlink::EmissiveColor);
    r.Field("EmissiveIntensity", &GlowBlink::EmissiveIntensity);
    r.Field("Interval", &GlowBlink::Interval);
    r.Field("Speed", &GlowBlink::Speed);
    r.Field("EmissiveValue", &GlowBlink::EmissiveValue);
    r.Field("IsBlinking", &GlowBlink::IsBlinking);
    r.Field("currentime", &GlowBlink::currentime);
    r.Op("DisableEmission", &GlowBlink::DisableEmission);
}

BH_REGISTER_COMPONENT(LookAtCamera, "LookAtCamera") { r.Field("mainCamera", &LookAtCamera::mainCamera); }

BH_REGISTER_COMPONENT(LoopScale, "LoopScale") {
    r.Field("startScale", &LoopScale::startScale);
    r.Field("endScale", &LoopScale::endScale);
    r.Field("speed", &LoopScale::speed);
}

BH_REGISTER_COMPONENT(Rotator, "Rotator") {
    r.Field("RotationSpeed", &Rotator::RotationSpeed);
    r.Field("RotationDir", &Rotator::RotationDir);
}

BH_REGISTER_COMPONENT(ParticleDestroyer, "ParticleDestroyer") {
    r.Field("particles", &ParticleDestroyer::particles);
}

BH_REGISTER_COMPONENT(ParticleSystemPool, "ParticleSystemPool") { r.Base<Poolable>(); }

BH_REGISTER_COMPONENT(Despawn, "Despawn") { r.Base<Poolable>(); }

BH_REGISTER_COMPONENT(SpriteScaler, "SpriteScaler") {
    r.Field("spriteRenderer", &SpriteScaler::spriteRenderer);
}

BH_REGISTER_COMPONENT(Timer, "Timer") {
    r.Field("event", &Timer::event);
    r.Field("isRunning", &Timer::isRunning);
    r.Field("autoRestart", &Timer::autoRestart);
    r.Field("currentTime", &Timer::currentTime);
    r.Field("cachedTime", &Timer::cachedTime);
    r.Op("Run", &Timer::Run);
    r.Op("Restart", &Timer::Restart);
}

BH_REGISTER_COMPONENT(GizmoWireSphereDrawer, "GizmoWireSphereDrawer") {
    r.Field("radius", &GizmoWireSphereDrawer::radius);
}

BH_REGISTER_COMPONENT(WhoIsEnablingThis, "WhoIsEnablingThis") {}

}  // namespace barnhold
