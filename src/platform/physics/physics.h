// The physics service: rigid bodies, colliders, contacts and queries of one world, on
// Bullet. Components (RigidBody, the colliders, WheelCollider) register with it while
// they are on; game code asks it through `world.Service<PhysicsWorld>()` or the free
// functions in `bh::Physics`, which use World::Current().
//
// Stepping: one simulation step of the world's fixed step (0.02 s) per fixed step, in the
// PhysicsStep phase (after every OnFixedStep); contact callbacks follow in the Contacts
// phase of the same fixed step. Before the step, every body and collider that moved
// (transform writes, tweens, navigation agents, parents moving) takes its transform's
// pose; after it, dynamic bodies write their pose back. One project gravity, (0, -18, 0).
//
// Contacts (triggers and collisions) are kept per pair of colliders:
//  - A pair reports only when at least one side has a RigidBody (kinematic counts): two
//    static colliders never report. Solid contacts (neither collider a trigger) need a
//    dynamic body on one side; kinematic and static solids pass through each other, as in
//    the engine the game was designed for.
//  - The layer collision matrix (32 x 32, all on by default) and ignored pairs of
//    colliders filter both kinds; colliders of one body never pair.
//  - Trigger overlap is exact (broadphase candidates, then an exact shape test, with the
//    poses after the step); touching counts. Collision contacts come from the step's
//    contact detection, with their points (a point counts within 0.01 of touching).
//  - Enter is reported the first step a pair touches, Stay every following step it still
//    does, Exit the first step it no longer does. A collider switched on (or a trigger
//    turned on) with something already inside reports Enter after the next step.
//  - Switching a collider off, destroying it, deactivating its entity or changing its
//    trigger flag drops its pairs WITHOUT an Exit (as the engine the game targets does);
//    switched on again while still touching, it reports Enter again. Changing a layer,
//    the matrix or an ignored pair so that a touching pair no longer counts reports Exit.
//  - Delivery, after each fixed step: pair by pair, ordered by the creation order of the
//    pair's earlier-created collider, then of the other; within a pair, first the side of
//    the earlier-created collider, then the other side. A side is the components of the
//    collider's entity, then those of its body's entity when that is another entity, in
//    component order. Every component gets the callbacks, enabled or not (as the engine
//    the game targets does). A pair whose collider was switched off by an earlier callback
//    of the same step is skipped.
//  - Collision records and their pointers are valid during the callback only.
//
// Queries (rays, lines, sphere sweeps, sphere and box overlaps) take a layer mask (a bit
// per layer, all by default) and hit triggers unless asked not to. They are exact on the
// shapes, see colliders at the poses of the last fixed step (or of SyncTransforms), and
// see colliders switched on or off at once. A ray or sweep does not hit a collider it
// starts inside. "Unlimited" distance means 100000 units.
//
// Assumes: one thread; components reach the service of their own world.
// Guarantees: no allocation per step once the lists have grown; bad arguments are logged
// and give no hit (negative radii, layers outside 0-31; a cast without a direction is
// logged once per world), never a crash.
#pragma once

#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/geometry.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

namespace detail {
struct Engine;
struct ObjRecord;
}  // namespace detail

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr float kUnlimited = std::numeric_limits<float>::infinity();
constexpr uint32_t LayerBit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }

enum class TriggerPolicy { Hit, Ignore };

struct RayHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    Handle<Collider> collider;

    RigidBody* body() const;
    Entity* entity() const;
    Transform* transform() const;
};

struct ContactPoint {
    Vec3 point{0, 0, 0};   // on the other collider's surface
    Vec3 normal{0, 0, 0};  // from the other collider toward this one
    float separation = 0;  // negative while they overlap
};

// What OnCollisionEnter/Stay/Exit receive: the other side of the contact.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    RigidBody* body = nullptr;         // its body; null when it is static
    Collider* thisCollider = nullptr;  // the receiving side's collider
    // This side's velocity minus the other's, before the step (zero for static sides).
    Vec3 relativeVelocity{0, 0, 0};
    std::vector<ContactPoint> contacts;  // empty on Exit

    Entity* entity() const;
    Transform* transform() const;
};

class PhysicsWorld : public WorldService {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static Vec3 DefaultGravity() { return Vec3(0, -18, 0); }
    Vec3 gravity() const { return gravity_; }
    void SetGravity(const Vec3& g);

    // ---- Layers and ignored pairs ----
    bool LayersCollide(int a, int b) const;
    void SetLayersCollide(int a, int b, bool collide);
    // The layers that `layer` collides with, a bit per layer.
    uint32_t CollisionMask(int layer) const;
    void SetCollisionMatrix(const std::array<uint32_t, 32>& rows);
    // Layer names, as the layer table gives them ("" for an unnamed layer).
    const std::string& LayerName(int layer) const;
    void SetLayerName(int layer, std::string name);
    // The layer of that name; -1 when none has it.
    int LayerByName(std::string_view name) const;
    // Kept until either collider is destroyed (switching them off keeps it).
    void SetIgnoreContacts(Collider& a, Collider& b, bool ignore = true);
    bool ContactsIgnored(const Collider& a, const Collider& b) const;

    // ---- Queries ----
    // `ignoreBody`: the colliders moving with that body are not seen (a character's own
    // probe).
    std::optional<RayHit> CastRay(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                                  uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit,
                                  const RigidBody* ignoreBody = nullptr);
    // Every collider along the ray, nearest first (one hit per collider).
    std::vector<RayHit> CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                                   uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
    int CastRayAll(const Vec3& origin, const Vec3& direction, std::vector<RayHit>& out, float maxDistance = kUnlimited,
                   uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
    std::optional<RayHit> CastLine(const Vec3& from, const Vec3& to, uint32_t mask = kAllLayers,
                                   TriggerPolicy triggers = TriggerPolicy::Hit);
    // A sphere swept along the direction; the hit point is where it first touches.
    std::optional<RayHit> CastSphere(const Vec3& origin, float radius, const Vec3& direction,
                                     float maxDistance = kUnlimited, uint32_t mask = kAllLayers,
                                     TriggerPolicy triggers = TriggerPolicy::Hit, const RigidBody* ignoreBody = nullptr);
    // Every collider the swept sphere touches, nearest first (one hit per collider).
    int CastSphereAll(const Vec3& origin, float radius, const Vec3& direction, std::vector<RayHit>& out,
                      float maxDistance = kUnlimited, uint32_t mask = kAllLayers,
                      TriggerPolicy triggers = TriggerPolicy::Hit);
    // Colliders overlapping the shape, one entry each, in creation order.
    std::vector<Collider*> CollidersInSphere(const Vec3& center, float radius, uint32_t mask = kAllLayers,
                                             TriggerPolicy triggers = TriggerPolicy::Hit);
    int CollidersInSphere(const Vec3& center, float radius, std::vector<Collider*>& out, uint32_t mask = kAllLayers,
                          TriggerPolicy triggers = TriggerPolicy::Hit);
    std::vector<Collider*> CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                          uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
    int CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, std::vector<Collider*>& out,
                       uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);

    // Takes every moved transform's pose now, for queries between fixed steps.
    void SyncTransforms();

    // Pairs of colliders touching after the last step (triggers and collisions).
    size_t touchingPairCount() const;

    void OnPhase(ServicePhase phase) override;

private:
    friend class Collider;
    friend class RigidBody;
    friend class WheelCollider;
    friend struct detail::Engine;

    // Registration (components call these).
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void ColliderChanged(Collider& c);
    void ColliderDestroyed(Collider& c);
    void AddBody(RigidBody& b);
    void RemoveBody(RigidBody& b);
    void AddWheel(WheelCollider& w);
    void RemoveWheel(WheelCollider& w);

    // Structure.
    void Flush();
    void Place(Collider& c);
    void Unplace(Collider& c);
    void RebuildBody(RigidBody& b);
    void RemoveBodyFromWorld(RigidBody& b);
    void AddObject(Collider& c);
    void RemoveObject(Collider& c);
    void RefreshPairs(Collider& c);
    void RefreshAllPairs();
    RigidBody* FindBody(const Collider& c) const;
    void MarkDirty(Collider& c);
    void MarkDirty(RigidBody& b);
    void UpdateObjectPose(Collider& c);
    void ApplyBodySettings(RigidBody& b);

    // Step.
    void Step();
    void SyncIn(bool forQueries);
    void ApplyForces(float dt);
    void SyncOut();
    void GatherContacts();
    void Deliver();
    void DeliverTrigger(Collider& self, Collider& other, int kind);
    void DeliverCollision(Collider& self, Collider& other, const Collision& record, int kind);

    // Queries.
    geom::WorldShape ShapeOf(const Collider& c) const;
    bool Accepts(const Collider& c, uint32_t mask, TriggerPolicy triggers, const RigidBody* ignoreBody) const;
    bool RayQuery(const Vec3& origin, const Vec3& dir, float maxDistance, uint32_t mask, TriggerPolicy triggers,
                  const RigidBody* ignoreBody, RayHit* closest, std::vector<RayHit>* all, float sweepRadius = 0);
    template <class Test>
    int OverlapQuery(const Aabb& box, uint32_t mask, TriggerPolicy triggers, std::vector<Collider*>& out,
                     Test&& test);
    bool PairAllowed(const Collider& a, const Collider& b) const;

    std::unique_ptr<detail::Engine> engine_;
    Vec3 gravity_ = DefaultGravity();
    std::array<uint32_t, 32> matrix_;
    std::array<std::string, 32> layerNames_;
    float stepTime_ = 0.02f;
};

namespace Physics {
// The service of World::Current(); null (logged) when no world runs.
PhysicsWorld* Current();
Vec3 gravity();
bool LayersCollide(int a, int b);
void SetLayersCollide(int a, int b, bool collide);
void SetIgnoreContacts(Collider& a, Collider& b, bool ignore = true);
bool ContactsIgnored(const Collider& a, const Collider& b);
std::optional<RayHit> CastRay(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                              uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
std::vector<RayHit> CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                               uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
std::optional<RayHit> CastLine(const Vec3& from, const Vec3& to, uint32_t mask = kAllLayers,
                               TriggerPolicy triggers = TriggerPolicy::Hit);
std::optional<RayHit> CastSphere(const Vec3& origin, float radius, const Vec3& direction,
                                 float maxDistance = kUnlimited, uint32_t mask = kAllLayers,
                                 TriggerPolicy triggers = TriggerPolicy::Hit);
std::vector<Collider*> CollidersInSphere(const Vec3& center, float radius, uint32_t mask = kAllLayers,
                                         TriggerPolicy triggers = TriggerPolicy::Hit);
std::vector<Collider*> CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                      uint32_t mask = kAllLayers, TriggerPolicy triggers = TriggerPolicy::Hit);
// A mask of the given layers.
uint32_t MaskOf(std::initializer_list<int> layers);
}  // namespace Physics

}  // namespace bh
