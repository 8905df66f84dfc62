/*
 * Flies a bullet and turns its contacts into damage, effects and then a bounce or its destruction.
 * The shot data sets the aim, OnFirstFrame settles the flight mode, and each fixed step checks the
 * path already covered before moving on. MovementType and FinalPoint carry the state between
 * these: a path check that finds a surface rewrites both, and a contact may rewrite FinalPoint and
 * its normal. destroyRequested_ closes the bullet to later steps and contacts. The area variant
 * replaces the contact handling with a sphere query, while the hit box separately tracks which
 * healths are inside it.
 */
#include "combat/gun_bullet.h"

#include "audio/audio_manager.h"
#include "audio/emitters.h"
#include "combat/body_parts.h"
#include "combat/health.h"
#include "feedback/hit_marker.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/kit/firearm.h"
#include "platform/math/color.h"
#include "platform/physics/physics.h"
#include "platform/render/gizmos.h"
#include "zombies/enemy.h"

#include <unordered_set>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kImpactProbe = 1.0f;
// Compared with squared lengths, so anything shorter than about 0.00001 counts as zero. A zero
// FinalPoint means that there is no aimed point.
constexpr float kZeroSqr = 1e-10f;

bool IsZero(const Vec3& v) { return SqrMagnitude(v) < kZeroSqr; }

// Once per bullet name and problem for the life of the program.
void WarnOnce(const std::string& bullet, const char* problem) {
    static std::unordered_set<std::string> told;
    // insert reports false for a key already present. The line break keeps name and problem apart
    // within the key.
    if (!told.insert(bullet + '\n' + problem).second) return;
    Log::Warning("Bullet \"{}\": {}", bullet, problem);
}

void SpawnEffect(const SurfaceFX& entry, const Vec3& position, const Quat& rotation) {
    ObjectPool* pool = entry.ParticleFXTemplate.Get();
    if (!pool) {
        static std::unordered_set<std::string> told;
        if (told.insert(entry.SurfaceTag).second)
            Log::Warning("Impact effect for surface \"{}\" has no pool; no effect", entry.SurfaceTag);
        return;
    }
    // The flag rises only when the pool really hands something out, so a failed take still lets
    // the caller fall back.
    if (pool->Take(position, rotation)) SurfaceFX::Instantiated = true;
}

}  // namespace

// ---- Surface effects ----

bool SurfaceFX::Instantiated = false;

void SurfaceFX::InstantiateParticleFX(const std::vector<SurfaceFX>& SurfaceFx, const std::string& SurfaceTag,
                                      const Vec3& Postion, const Quat& Rotation, Transform* /*parent*/,
                                      float /*TimeToDestroy*/) {
    // The flag is shared by all callers, so it is cleared before each run.
    Instantiated = false;
    for (const SurfaceFX& entry : SurfaceFx)
        if (entry.SurfaceTag == SurfaceTag) SpawnEffect(entry, Postion, Rotation);
    // Entry 0 also steps in when a matching entry had no pool or its pool gave nothing.
    if (!SurfaceFx.empty() && !Instantiated) SpawnEffect(SurfaceFx.front(), Postion, Rotation);
}

void SurfaceFX::InitializePool() {
    if (ObjectPool* pool = ParticleFXTemplate.Get()) pool->Initialize(false);
}

namespace WeaponSystem {

// ---- Set-up by the gun ----

void Bullet::TakeShot(const ShotInfo& shot, float gunDamage) {
    FinalPoint = shot.aimedPoint;
    FinalPointNormal = shot.normal;
    SetOwner(shot.owner.Get());
    Ignore(shot.ignore);
    // With a template damage of 20, a gun damage of 35 gives 35 and a gun damage of 0 leaves 20.
    if (gunDamage != 0) BulletDamage = gunDamage;
}

void Bullet::SetOwner(Entity* owner) { Owner = owner; }

Entity* Bullet::GetOwner() {
    Entity* owner = Owner.Get();
    return owner ? owner : &entity();
}

void Bullet::Ignore(const std::vector<Collider*>& colliders) {
    Collider* own = GetComponent<Collider>();
    if (!own) {
        if (!colliders.empty()) WarnOnce(name(), "no collider; nothing to ignore the shooter with");
        return;
    }
    // Null entries are skipped here, which lets the handle overload pass on handles that no longer
    // point to a collider.
    for (Collider* c : colliders)
        if (c && c != own) world().Service<PhysicsWorld>().SetIgnoreContacts(*own, *c, true);
}

void Bullet::Ignore(const std::vector<Handle<Collider>>& colliders) {
    std::vector<Collider*> raw;
    raw.reserve(colliders.size());
    for (const Handle<Collider>& h : colliders) raw.push_back(h.Get());
    Ignore(raw);
}

void Bullet::DestroyBullet(float destroyTime) {
    // Set at once because destroyTime may keep the entity alive for a while, and in that time it
    // must not hurt anything again.
    destroyRequested_ = true;
    world().Destroy(entity(), destroyTime);
}

// ---- Flight ----

bool Bullet::IsDestinationAHead() const {
    if (IsZero(FinalPoint) || MovementType == BulletMovementType::Physics) return true;
    // The dot of two unit vectors is the cosine of the angle between them, so 0.3 accepts aims up
    // to about 72 degrees off the forward.
    return Dot(transform().forward(), Normalize(FinalPoint - transform().position())) > 0.3f;
}

void Bullet::MovePhysically() {
    // Called every fixed step of a physics flight, this overwrites whatever gravity or a contact
    // added to the velocity.
    if (RigidBody* body = rb.Get()) body->SetVelocity(transform().forward() * BulletVelocity);
}

void Bullet::MoveToFinalPoint() {
    if (RigidBody* body = rb.Get()) body->SetVelocity(Vec3(0.0f));
    // At 100 units per second and a step of 0.02 s the bullet moves 2 units; with only 1.5 left it
    // stops on the point.
    transform().SetPosition(MoveTowards(transform().position(), FinalPoint, BulletVelocity * Time::deltaTime()));
}

void Bullet::MoveForward() { transform().Translate(Vec3Forward() * (BulletVelocity * Time::deltaTime())); }

void Bullet::OnFirstFrame() {
    rb = GetComponent<RigidBody>();
    RigidBody* body = rb.Get();
    if (body) {
        body->SetCollisionDetection(CollisionDetection::Continuous);
        // Its forward is its flight: a contact must not spin it off its line.
        body->SetFreezeRotation({true, true, true});
    }
    // Decided before the branch below: stepping towards a point beside or behind the bullet would
    // move it against its forward, so such a shot flies by its body instead.
    if (!IsDestinationAHead()) MovementType = BulletMovementType::Physics;
    if (MovementType == BulletMovementType::Physics)
        MovePhysically();
    else if (body)
        body->SetUseGravity(false);
    // The first path check casts from here, so it covers the flight from the very start.
    OldPosition = transform().position();
    if (MovementType == BulletMovementType::Teleport && !IsZero(FinalPoint)) transform().SetPosition(FinalPoint);
    if (!body) WarnOnce(name(), "no rigid body; it does not fly");
    if (!GetComponent<Collider>()) WarnOnce(name(), "no collider; it never hits");
}

void Bullet::CheckBackwards() {
    const Vec3 here = transform().position();
    const Vec3 travelled = here - OldPosition;
    const float length = Magnitude(travelled);
    // Without movement there is no direction to cast in, and the division below would be by nearly
    // zero.
    if (length <= 1e-5f) return;
    PhysicsWorld* physics = &world().Service<PhysicsWorld>();
    Collider* own = GetComponent<Collider>();
    static thread_local std::vector<RayHit> hits;
    // Cast along the step from where it began: a step that ends inside a collider still
    // enters it from outside (a ray that starts inside one never sees it).
    physics->CastRayAll(OldPosition, travelled / length, hits, length, physics->CollisionMask(entity().layer()),
                        TriggerPolicy::Ignore);
    for (const RayHit& hit : hits) {
        Collider* c = hit.collider.Get();
        if (!c || c == own) continue;
        if (own && physics->ContactsIgnored(*own, *c)) continue;
        // Making the bullet Calculated with its target at its own position holds it on the
        // surface: OnFixedStep clears its velocity, which gives physics a step to report the
        // contact, then turns it back to Physics.
        FinalPoint = hit.point;
        FinalPointNormal = hit.normal;
        transform().SetPosition(hit.point);
        MovementType = BulletMovementType::Calculated;
        break;
    }
}

void Bullet::OnFixedStep() {
    if (MovementType == BulletMovementType::Teleport || destroyRequested_) return;
    if (HightPrecisionCollisionDetection) {
        CheckBackwards();
        // Stored after the check, which may have moved the bullet, and before the move below. If
        // this step goes from 10 to 12, the next check casts from 10 to 12 and leaves no gap.
        OldPosition = transform().position();
    }
    if (MovementType == BulletMovementType::Calculated) {
        if (!IsZero(FinalPoint))
            MoveToFinalPoint();
        else
            MovePhysically();
    } else if (MovementType == BulletMovementType::Physics) {
        MovePhysically();
    }
    if (MovementType != BulletMovementType::Physics && SqrMagnitude(transform().position() - FinalPoint) < kZeroSqr)
        MovementType = BulletMovementType::Physics;
}

// ---- Impact ----

void Bullet::OnCollisionEnter(const Collision& collision) {
    if (destroyRequested_) return;
    Entity* touched = collision.entity();
    // Returning here leaves the bullet flying: touching another bullet costs no damage, effect,
    // ricochet or destruction.
    if (!touched || touched->CompareTag("Bullet")) return;

    const float d = BulletDamage;
    const int layer = touched->layer();
    bool hurt = false;
    if (layer == kBodyPartLayer) {
        if (DamageableBodyPart* part = touched->GetComponent<DamageableBodyPart>()) {
            part->DoDamage(d);
            // Means that a target was found, not that damage was dealt: an immortal one still
            // plays the sound.
            hurt = true;
        }
    } else if (layer == kHealthLayer) {
        if (JUHealth* health = touched->GetComponent<JUHealth>()) {
            health->DoDamage(d, transform().position());
            hurt = true;
        }
    }
    if (hurt)
        if (EnemySounds* sounds = touched->GetComponent<EnemySounds>()) sounds->PlayBulletHitSound();

    const Vec3 forward = transform().forward();
    // Looks for the real surface just ahead. On a miss, FinalPoint and its normal keep the values
    // from the aim or the last path check.
    if (auto hit = world().Service<PhysicsWorld>().CastRay(transform().position(), forward, kImpactProbe)) {
        FinalPoint = hit->point;
        FinalPointNormal = hit->normal;
    }
    CollidedTag = touched->tag();

    // The extra turn carries the forward onto the surface normal, so the effect faces out of the
    // surface.
    const Quat turn = FromToRotation(forward, FinalPointNormal) * transform().rotation();
    SurfaceFX::InstantiateParticleFX(ImpactFX, CollidedTag, FinalPoint, turn, &touched->transform(), 5);

    if (Entity* owner = Owner.Get(); owner && owner->CompareTag("Player")) {
        if (layer == kMarkerLayerA || layer == kMarkerLayerB) {
            // The marker gets the bullet's own damage, before any body-part multiplier. Layers
            // other than these two report the tag with a zero point and zero damage.
            if (JUHealth* health = touched->GetComponentInParent<JUHealth>(); health && !health->IsDead)
                HitMarkerEffect::HitCheck(CollidedTag, FinalPoint, d);
        } else {
            HitMarkerEffect::HitCheck(CollidedTag, Vec3(0.0f), 0);
        }
    }

    // RicochetAngle 45 gives a bound of -0.125. A head-on hit has a dot of -1 and is destroyed; a
    // grazing one at -0.1, within about 7 degrees of the surface, bounces.
    if (Ricochet && Dot(forward, FinalPointNormal) >= RicochetAngle / -360.0f)
        RicochetBullet(FinalPointNormal);
    else
        DestroyBullet(DestroyTime);
}

void Bullet::RicochetBullet(Vec3 WallNormal) {
    // With MaxRicochets 1 the count passes at 0 and at 1, then stops at 2: two bounces, and the
    // third attempt destroys the bullet.
    if (!Ricochet || RicochetsCount > MaxRicochets) {
        DestroyBullet(DestroyTime);
        return;
    }
    RicochetsCount += 1;
    MovementType = BulletMovementType::Physics;
    const Vec3 d = transform().forward();
    // Mirrors the direction about the surface: moving (0.99, -0.1, 0) against normal (0, 1, 0)
    // gives (0.99, 0.1, 0).
    transform().SetRotation(LookRotation(d - 2.0f * Dot(d, WallNormal) * WallNormal, transform().up()));
}

}  // namespace WeaponSystem

// ---- Area bullet ----

void CustomBulletExplosion::OnCollisionEnter(const Collision& /*collision*/) {
    // The base handler is not called, so this variant has no ricochet, hit marker or surface
    // effect.
    if (exploded_ || destroyRequested_) return;
    Explode();
}

void CustomBulletExplosion::Explode() {
    exploded_ = true;
    const Vec3 here = transform().position();
    const std::vector<Collider*> around = world().Service<PhysicsWorld>().CollidersInSphere(here, explosionRadius);
    if (ObjectPool* pool = _explosionVFXPool.Get())
        if (Entity* fx = pool->Take(here)) fx->SetActive(true);
    if (explosionSound)
        if (AudioManager* audio = AudioManager::Instance(); audio && audio->soundsOn)
            audio->PlaySoundAtPoint(explosionSound, here);
    for (Collider* c : around) {
        Entity& e = c->entity();
        if (!e.CompareTag("Enemy") && !e.CompareTag("Distractable")) continue;
        JUHealth* health = e.GetComponent<JUHealth>();
        if (!health) continue;
        // Damage does not fall off with distance inside the radius. The slow effect comes after it
        // and reaches only entities that carry an Enemy.
        health->DoDamage(BulletDamage, Vec3(0.0f));
        if (hasSlowEffect)
            if (Enemy* unit = e.GetComponent<Enemy>()) unit->SlowDownForSec(slowDuration, speedReduce);
    }
    destroyRequested_ = true;
    // No delay is passed, so DestroyTime plays no part here.
    world().Destroy(entity());
}

// ---- Hit box ----

void HitBox::OnFirstFrame() {
    // The trigger is made at run time from triggerScale, which is read once: later changes to it
    // do not resize the box.
    BoxCollider& box = entity().AddComponent<BoxCollider>();
    box.SetTrigger(true);
    box.SetSize(triggerScale);
}

void HitBox::DrawGuides() const {
    Gizmos::SetColor(Color(1, 0, 0, 0.25f));
    Gizmos::Box(transform().position(), triggerScale);
}

JUHealth* HitBox::TargetOf(Collider& other) const {
    // targetLayers holds one bit per layer, so its default 0 lets nothing through. Enter and exit
    // share this test and so agree on what counts.
    if (!(targetLayers & LayerBit(other.entity().layer()))) return nullptr;
    return other.entity().GetComponent<JUHealth>();
}

void HitBox::OnTriggerEnter(Collider& other) {
    JUHealth* health = TargetOf(other);
    if (!health) return;
    // A health already listed is not added again when another collider leads to it.
    for (const Handle<JUHealth>& h : healthsInside)
        if (h.Get() == health) return;
    healthsInside.emplace_back(health);
}

void HitBox::OnTriggerExit(Collider& other) {
    JUHealth* health = TargetOf(other);
    if (!health) return;
    std::erase_if(healthsInside, [health](const Handle<JUHealth>& h) { return h.Get() == health; });
}

BH_REGISTER_PLAIN_RECORD(SurfaceFX, "SurfaceFX", "surface effect") {
    r.Field("SurfaceTag", &SurfaceFX::SurfaceTag);
    r.Field("ParticleFXTemplate", &SurfaceFX::ParticleFXTemplate);
}

BH_REGISTER_COMPONENT(WeaponSystem::Bullet, "WeaponSystem.Bullet") {
    r.Field("Owner", &WeaponSystem::Bullet::Owner);
    r.Field("OldPosition", &WeaponSystem::Bullet::OldPosition);
    r.Field("rb", &WeaponSystem::Bullet::rb);
    r.Field("BulletVelocity", &WeaponSystem::Bullet::BulletVelocity);
    r.Field("BulletDamage", &WeaponSystem::Bullet::BulletDamage);
    r.Field("DestroyTime", &WeaponSystem::Bullet::DestroyTime);
    r.Field("HightPrecisionCollisionDetection", &WeaponSystem::Bullet::HightPrecisionCollisionDetection);
    r.Field("ImpactAddForce", &WeaponSystem::Bullet::ImpactAddForce);
    r.Field("Ricochet", &WeaponSystem::Bullet::Ricochet);
    r.Field("RicochetAngle", &WeaponSystem::Bullet::RicochetAngle);
    r.Field("MaxRicochets", &WeaponSystem::Bullet::MaxRicochets);
    r.Field("RicochetsCount", &WeaponSystem::Bullet::RicochetsCount);
    r.Field("MovementType", &WeaponSystem::Bullet::MovementType);
    r.Field("FinalPoint", &WeaponSystem::Bullet::FinalPoint);
    r.Field("FinalPointNormal", &WeaponSystem::Bullet::FinalPointNormal);
    r.Field("CollidedTag", &WeaponSystem::Bullet::CollidedTag);
    r.Field("ImpactFX", &WeaponSystem::Bullet::ImpactFX);
}

BH_REGISTER_COMPONENT(CustomBulletExplosion, "CustomBulletExplosion") {
    // Brings in the fields registered for Bullet, so only the area variant's own are listed here.
    r.Base<WeaponSystem::Bullet>();
    r.Field("_explosionVFXPool", &CustomBulletExplosion::_explosionVFXPool);
    r.Field("explosionRadius", &CustomBulletExplosion::explosionRadius);
    r.Field("hasSlowEffect", &CustomBulletExplosion::hasSlowEffect);
    r.Field("slowDuration", &CustomBulletExplosion::slowDuration);
    r.Field("speedReduce", &CustomBulletExplosion::speedReduce);
    r.Field("explosionSound", &CustomBulletExplosion::explosionSound);
}

BH_REGISTER_COMPONENT(HitBox, "HitBox") {
    r.Field("targetLayers", &HitBox::targetLayers);
    r.Field("triggerScale", &HitBox::triggerScale);
    r.Field("healthsInside", &HitBox::healthsInside);
}

}  // namespace barnhold
