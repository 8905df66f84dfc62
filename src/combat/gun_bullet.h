// The player's gun bullets. A gun makes one `WeaponSystem::Bullet` from its bullet template
// per pellet and destroys it 7 s later at the latest; bullets are never pooled (unlike the
// towers' Bullet). A bullet flies straight: pushed by its body (`Physics`), stepped exactly
// onto its aimed point (`Calculated`) or put there at once (`Teleport`). Each fixed step a
// line back to where it was guards against passing through thin colliders. On impact it
// hurts what it hit through its body part (layer 27) or plain health (layer 22), lets the
// zombie play its bullet-hit sound, spawns a pooled impact effect chosen by the surface's
// tag, reports to the crosshair's hit marker when the player shot it, and ricochets or is
// destroyed. `CustomBulletExplosion` is the area variant: any contact hurts (and may slow)
// every enemy around it. `HitBox` is a trigger listing the health components inside it.
//
// Assumes: the bullet entity carries a RigidBody (dynamic) and one collider; impact pools
// return their effects themselves (PooledLifetime or the like); the gun hands each new
// bullet its shot through TakeShot from its per-bullet step, before the bullet's first
// frame (without it the bullet has no aimed point, owner or ignore list: it flies by its
// body and reports no hit to the marker).
// Guarantees:
//  - One impact per bullet: once it has asked for its destruction it handles no further
//    contact, and an area bullet explodes once, however many contacts one step brings.
//  - The backward line check sees only what the bullet could really touch: it skips
//    triggers, the bullet's own collider, colliders it ignores and layers its own layer
//    does not collide with. Snapping onto one of those would hold it on their surface.
//    It looks along the last step from where the step began, so a step that ended inside
//    a zombie's collider still finds the surface it went in by.
//  - A `Calculated` bullet carries no velocity: it is placed, so the physics step cannot
//    carry it past the point it was put on. An undisturbed bullet turns `Physics` on its
//    aimed point and flies on.
//  - The body's rotation is frozen when the bullet starts: the forward is the flight
//    direction, and a contact spinning the body would turn every later step off its line.
//  - A ricochet tests the count before raising it, so it happens up to MaxRicochets + 1
//    times; the next fixed step gives the body its velocity along the reflected forward.
//  - Missing parts (body, collider, effect pools, hit marker, sound service) skip only
//    their own step. A bullet without a body or collider, and an impact entry without a
//    pool, warn once per bullet template name (bullets are made per shot: a warning per
//    shot would drown the log); a missing hit marker or sound service is silent.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Collider;
class RigidBody;
struct Collision;
struct ShotInfo;
}  // namespace bh

namespace barnhold {

class JUHealth;

enum class BulletMovementType : int { Physics = 0, Calculated = 1, Teleport = 2 };

struct SurfaceFX {
    std::string SurfaceTag;
    bh::PoolRef ParticleFXTemplate;

    // Whether the last InstantiateParticleFX call spawned an effect.
    static bool Instantiated;

    // Every entry whose tag matches exactly spawns its effect at the pose; when nothing
    // matched, entry 0 is the fallback. `parent` and `TimeToDestroy` are kept for callers:
    // pooled effects are neither parented nor destroyed here.
    static void InstantiateParticleFX(const std::vector<SurfaceFX>& SurfaceFx, const std::string& SurfaceTag,
                                      const bh::Vec3& Postion, const bh::Quat& Rotation, bh::Transform* parent,
                                      float TimeToDestroy);
    // Fills the pool without forcing a top-up.
    void InitializePool();
};

namespace WeaponSystem {

class Bullet : public bh::Component {
public:
    bh::Handle<bh::Entity> Owner;
    bh::Vec3 OldPosition{0, 0, 0};
    bh::Handle<bh::RigidBody> rb;
    float BulletVelocity = 0;
    float BulletDamage = 20;
    float DestroyTime = 0;
    bool HightPrecisionCollisionDetection = true;
    bool ImpactAddForce = true;  // kept for templates; nothing reads it
    bool Ricochet = false;
    float RicochetAngle = 45;
    int MaxRicochets = 1;
    int RicochetsCount = 0;
    BulletMovementType MovementType = BulletMovementType::Physics;
    bh::Vec3 FinalPoint{0, 0, 0};
    bh::Vec3 FinalPointNormal{0, 0, 0};
    std::string CollidedTag;
    std::vector<SurfaceFX> ImpactFX;

    static constexpr int kBodyPartLayer = 27;
    static constexpr int kHealthLayer = 22;
    static constexpr int kMarkerLayerA = 15;
    static constexpr int kMarkerLayerB = 9;

    // What the gun gives a new bullet of its shot: aimed point and normal, shooter, the
    // colliders to pass through, and the gun's damage unless that is 0.
    void TakeShot(const bh::ShotInfo& shot, float gunDamage);
    void SetOwner(bh::Entity* owner);
    // The shooter, or the bullet's own entity when it has none.
    bh::Entity* GetOwner();
    void Ignore(const std::vector<bh::Collider*>& colliders);
    void Ignore(const std::vector<bh::Handle<bh::Collider>>& colliders);
    void DestroyBullet(float destroyTime);
    void RicochetBullet(bh::Vec3 WallNormal);
    bool IsDestinationAHead() const;
    void MovePhysically();
    void MoveToFinalPoint();
    void MoveForward();

    // Whether the bullet has asked for its destruction (it then ignores every contact).
    bool destroyRequested() const { return destroyRequested_; }

    void OnFirstFrame() override;
    void OnFixedStep() override;
    void OnCollisionEnter(const bh::Collision& collision) override;

protected:
    bool destroyRequested_ = false;

private:
    void CheckBackwards();
};

}  // namespace WeaponSystem

class CustomBulletExplosion : public WeaponSystem::Bullet {
public:
    bh::PoolRef _explosionVFXPool;
    float explosionRadius = 0;
    bool hasSlowEffect = false;
    float slowDuration = 0;
    float speedReduce = 0.8f;
    std::shared_ptr<bh::AudioClip> explosionSound;

    void OnCollisionEnter(const bh::Collision& collision) override;
    void Explode();

private:
    bool exploded_ = false;
};

class HitBox : public bh::Component {
public:
    uint32_t targetLayers = 0;
    bh::Vec3 triggerScale{1, 1, 1};
    std::vector<bh::Handle<JUHealth>> healthsInside;

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;
    void OnTriggerExit(bh::Collider& other) override;
    // The editor's guide: the box in translucent red.
    void DrawGuides() const;

private:
    JUHealth* TargetOf(bh::Collider& other) const;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::SurfaceFX)
