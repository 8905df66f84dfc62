// Particle systems as a counting model: which effects play and how many particles live,
// so that game code can wait for an effect to end and a front end can draw it.
//
// The model (ParticleModel, shared with the UI's particle images):
//  - Play starts emission: `burstCount` particles at once at the start of every cycle,
//    then `emissionRate` per second. A cycle lasts `duration`; a looping system starts a
//    new cycle at once, a non-looping one stops emitting at the end of its first cycle.
//    `startDelay` postpones the first cycle. At most `maxParticles` live at a time.
//    Play while emitting changes nothing; on a switched-off system it is ignored.
//  - Every particle lives exactly `startLifetime` seconds from its emission, so a system
//    is alive while it emits and for `startLifetime` after its last emission.
//  - Stop ends emission; with `clear` the living particles go at once as well.
//  - Time: the system's frame time (scaled), or real time with `useUnscaledTime`.
// States: isPlaying from Play until Stop or until a non-looping system has nothing left;
// isEmitting while it emits; isStopped when it neither emits nor has particles.
// IsAlive: emitting or any particle living.
//
// ParticleSystem (component): plays when enabled if `playOnEnable` (so deactivating and
// reactivating an entity restarts its effect); being disabled clears it silently. When a
// system that was alive becomes stopped (its particles ran out after the end of emission
// or a Stop), `stopped` is raised, but only with `notifyOnStop` set, as effects that
// return themselves to a pool expect to be configured. Play, Stop and IsAlive include the
// systems in the entity's children by default.
//
// DestroyAfter (component): destroys its entity `seconds` after it is created (scaled
// time), for fire-and-forget effects; SpawnEffect does the same for a copy in one call.
//
// Assumes: advanced once per frame from OnFrame; a counting model, no particle positions.
// Guarantees: no allocation per frame once the batch list has grown to its working size.
// Settings without meaning read as the nearest sane one: a duration below 1 ms (or NaN)
// as 1 ms, a negative or NaN delay, rate or lifetime as 0. A frame longer than 16 cycles
// emits the bursts of its last 16 cycles only.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/registry.h"

#include <vector>

namespace bh {

class World;

struct ParticleSettings {
    float duration = 5;
    bool looping = true;
    float startDelay = 0;
    float startLifetime = 5;
    float emissionRate = 10;  // particles per second
    int burstCount = 0;       // particles at the start of every cycle
    int maxParticles = 1000;
    bool useUnscaledTime = false;
};

class ParticleModel {
public:
    // What an Advance or Stop changed: the model went from alive to stopped.
    enum class Change { None, Stopped };

    void Play(const ParticleSettings& s);
    Change Stop(bool clear);
    // Removes the living particles; emission goes on.
    Change ClearParticles();
    // Clears everything without reporting (the owner was switched off).
    void Reset();
    Change Advance(const ParticleSettings& s, float dt);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isStopped() const { return !emitting_ && alive_ == 0; }
    bool IsAlive() const { return emitting_ || alive_ > 0; }
    int particleCount() const { return alive_; }
    // Seconds since Play (0 when stopped).
    double playTime() const { return playing_ || emitting_ ? clock_ - playStart_ : 0; }

private:
    struct Batch {
        double born;
        int count;
    };
    void Emit(const ParticleSettings& s, int count);
    void Expire(const ParticleSettings& s);

    std::vector<Batch> batches_;  // oldest first, from head_
    size_t head_ = 0;
    int alive_ = 0;
    double clock_ = 0;
    double playStart_ = 0;
    double emitted_ = 0;     // fractional emission carried between frames
    long long cycle_ = -1;   // the last cycle whose burst went out
    bool playing_ = false;
    bool emitting_ = false;
};

// The settings are the component's own fields ("duration", "looping", "startDelay",
// "startLifetime", "emissionRate", "burstCount", "maxParticles", "useUnscaledTime",
// "playOnEnable", "notifyOnStop").
class ParticleSystem : public Component, public ParticleSettings {
public:
    bool playOnEnable = true;
    bool notifyOnStop = false;

    // Raised when the system stops (see the header note); needs notifyOnStop.
    Event<> stopped;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, bool clear = false);
    // Removes the living particles; emission goes on.
    void Clear(bool withChildren = true);
    bool IsAlive(bool withChildren = true) const;

    bool isPlaying() const { return model_.isPlaying(); }
    bool isEmitting() const { return model_.isEmitting(); }
    bool isStopped() const { return model_.isStopped(); }
    int particleCount() const { return model_.particleCount(); }
    const ParticleModel& model() const { return model_; }
    const ParticleSettings& settings() const { return *this; }

    // For scene wiring: Play() and Stop() with their defaults.
    void PlayOp() { Play(); }
    void StopOp() { Stop(); }

    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

private:
    void Report(ParticleModel::Change change);
    template <class F>
    void ForEachSystem(bool withChildren, F&& f);
    ParticleModel model_;
};

// Registers the settings as fields of a component type that derives from ParticleSettings.
template <class T>
void RegisterParticleSettings(TypeBuilder<T>& r) {
    r.Field("duration", static_cast<float T::*>(&ParticleSettings::duration));
    r.Field("looping", static_cast<bool T::*>(&ParticleSettings::looping));
    r.Field("startDelay", static_cast<float T::*>(&ParticleSettings::startDelay));
    r.Field("startLifetime", static_cast<float T::*>(&ParticleSettings::startLifetime));
    r.Field("emissionRate", static_cast<float T::*>(&ParticleSettings::emissionRate));
    r.Field("burstCount", static_cast<int T::*>(&ParticleSettings::burstCount));
    r.Field("maxParticles", static_cast<int T::*>(&ParticleSettings::maxParticles));
    r.Field("useUnscaledTime", static_cast<bool T::*>(&ParticleSettings::useUnscaledTime));
}

class DestroyAfter : public Component {
public:
    float seconds = 2;
    void OnCreate() override;
};

// A copy of `original` at a pose, destroyed `destroyAfter` seconds later (scaled time;
// never when negative). Null when the copy could not be made.
Entity* SpawnEffect(World& world, const Entity& original, const Vec3& position, const Quat& rotation,
                    float destroyAfter);

}  // namespace bh
