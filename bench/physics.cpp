// One physics step with 300 kinematic capsules moving every step among 40 static boxes,
// each box with a trigger zone around it: through our layer (entities, components,
// transforms, trigger callbacks), and the same work on raw Bullet (poses copied from
// transforms to bodies, the step, the exact test on the broadphase's trigger pairs, the
// enter/exit bookkeeping). Their ratio is the cost of the layer.
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_detail.h"
#include "raw_bullet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace bh;
using bench::RawFilter;
using bench::RawObject;
using bench::TriggerBook;

constexpr int kCapsules = 300;
constexpr int kBoxes = 40;
// Besides being the time step, this scales the capsules' motion in CapsulePosition, so changing it
// also changes how far they travel between steps.
constexpr float kStep = 0.02f;
constexpr float kBoxSize = 1.5f;
constexpr float kZoneSize = 4.0f;
constexpr float kCapsuleRadius = 0.4f;
constexpr float kCapsuleHeight = 1.8f;

// Eight columns by five rows, 7 apart and centred on the origin: box 0 is at (-24.5, 0, -14) and
// box 39 at (24.5, 0, 14). Zones are 4 wide, so neighbouring zones stay 3 apart.
Vec3 BoxPosition(int i) { return Vec3((i % 8) * 7.0f - 24.5f, 0, (i / 8) * 7.0f - 14.0f); }

// Each capsule circles its own centre; every one crosses zones now and then.
Vec3 CapsulePosition(int i, int step) {
    // The products and remainders scatter the centres without a random generator: capsule 1 gets
    // 37 - 30 = 7 and 13 - 20 = -7. The result depends only on i and step, so both benchmarks
    // follow the same paths.
    float cx = static_cast<float>((i * 37) % 60) - 30;
    float cz = static_cast<float>((i * 53) % 40) - 20;
    // One step turns a capsule by 0.02 * 1.5 = 0.03 radians, about 0.12 units on its circle of
    // radius 4, so a lap takes roughly 209 steps.
    float phase = static_cast<float>(i) * 0.7f + static_cast<float>(step) * kStep * 1.5f;
    return Vec3(cx + 4 * std::cos(phase), 0.9f, cz + 4 * std::sin(phase));
}

// Sits on the capsules and not on the zones, so a capsule and zone pair is tallied from one side,
// as TriggerBook counts a pair once.
class ZoneCounter : public Component {
public:
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerExit(Collider&) override { ++exits; }
    int enters = 0, exits = 0;
};

void LayerStep(benchmark::State& state) {
    World world;
    world.MakeCurrent();
    int events = 0;
    for (int i = 0; i < kBoxes; ++i) {
        Entity& box = world.CreateEntity("Box");
        box.transform().SetPosition(BoxPosition(i));
        box.AddComponent<BoxCollider>().SetSize(Vec3(kBoxSize));
        // The zone is a child of its box and is given no position of its own.
        Entity& zone = world.CreateEntity("Zone", &box.transform());
        BoxCollider& trigger = zone.AddComponent<BoxCollider>();
        trigger.SetSize(Vec3(kZoneSize));
        trigger.SetTrigger(true);
    }
    std::vector<Transform*> movers;
    std::vector<ZoneCounter*> counters;
    for (int i = 0; i < kCapsules; ++i) {
        Entity& e = world.CreateEntity("Capsule");
        e.transform().SetPosition(CapsulePosition(i, 0));
        e.AddComponent<RigidBody>().SetKinematic(true);
        CapsuleCollider& c = e.AddComponent<CapsuleCollider>();
        c.SetRadius(kCapsuleRadius);
        c.SetHeight(kCapsuleHeight);
        // The pointers are kept while more entities are created, so this relies on components
        // staying at their addresses.
        counters.push_back(&e.AddComponent<ZoneCounter>());
        movers.push_back(&e.transform());
    }
    int step = 0;
    for (int warm = 0; warm < 20; ++warm, ++step) {
        for (int i = 0; i < kCapsules; ++i) movers[i]->SetPosition(CapsulePosition(i, step));
        world.Step(kStep);
    }
    for (auto _ : state) {
        // The path is computed inside the timed loop here and in RawStep, so its cost weighs on
        // both alike.
        for (int i = 0; i < kCapsules; ++i) movers[i]->SetPosition(CapsulePosition(i, step));
        world.Step(kStep);
        ++step;
    }
    for (ZoneCounter* c : counters) events += c->enters + c->exits;
    // The counters also ran during warm-up, and step includes those 20 steps, so the average
    // covers the whole run and the divisor is never zero.
    state.counters["events/step"] = static_cast<double>(events) / step;
    state.counters["touching"] = static_cast<double>(world.Service<PhysicsWorld>().touchingPairCount());
}
BENCHMARK(LayerStep)->Unit(benchmark::kMicrosecond);

// ---- The same on raw Bullet ----

void RawStep(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    detail::Dispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -18, 0));
    // Bullet then refreshes the bounds of active objects only, which spares the sleeping boxes and
    // zones.
    world.setForceUpdateAllAabbs(false);
    RawFilter filter;
    // Must be installed before objects are added, because the broadphase can already create pairs
    // while adding them.
    world.getPairCache()->setOverlapFilterCallback(&filter);

    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<RawObject>> records;
    auto record = [&](bool trigger, bool kinematic, const geom::WorldShape& dims) {
        // The id is the index before the push: box i gets 2i, its zone 2i + 1, and capsules start
        // at 80. Ids must be unique since TriggerBook identifies pairs by them. Each record is
        // allocated separately, so user pointers survive growth of the vector.
        records.push_back(std::make_unique<RawObject>(RawObject{trigger, kinematic, dims, records.size(), {}}));
        return records.back().get();
    };
    for (int i = 0; i < kBoxes; ++i) {
        for (bool trigger : {false, true}) {
            float half = 0.5f * (trigger ? kZoneSize : kBoxSize);
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(half, half, half)));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::ToBt(BoxPosition(i))));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            geom::WorldShape dims;
            dims.kind = geom::ShapeKind::Box;
            dims.half = Vec3(half);
            // Set before the object is added, since the filter dereferences the record as soon as
            // a pair is considered.
            o->setUserPointer(record(trigger, false, dims));
            world.addCollisionObject(o.get(), 1, -1);
            o->forceActivationState(ISLAND_SLEEPING);
            statics.push_back(std::move(o));
        }
    }
    // The capsules' poses live in plain transforms, copied into the bodies each step.
    struct Pose {
        Vec3 position;
        Quat rotation{1, 0, 0, 0};
    };
    std::vector<Pose> poses(kCapsules);
    std::vector<std::unique_ptr<btRigidBody>> capsules;
    geom::WorldShape capsuleDims;
    capsuleDims.kind = geom::ShapeKind::Capsule;
    capsuleDims.radius = kCapsuleRadius;
    // Half the straight part between the caps: 0.9 - 0.4 = 0.5. Bullet's capsule height likewise
    // leaves out the caps, hence 1.8 - 0.8 = 1.0 below.
    capsuleDims.halfSegment = 0.5f * kCapsuleHeight - kCapsuleRadius;
    for (int i = 0; i < kCapsules; ++i) {
        shapes.push_back(std::make_unique<btCapsuleShape>(kCapsuleRadius, kCapsuleHeight - 2 * kCapsuleRadius));
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shapes.back().get());
        auto rb = std::make_unique<btRigidBody>(info);
        rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        poses[i].position = CapsulePosition(i, 0);
        rb->setWorldTransform(btTransform(detail::ToBt(poses[i].rotation), detail::ToBt(poses[i].position)));
        rb->setUserPointer(record(false, true, capsuleDims));
        world.addRigidBody(rb.get(), 1, -1);
        // Bullet treats a body of zero mass as static and puts it to sleep when added; without
        // this its bounds would not follow the poses.
        rb->forceActivationState(DISABLE_DEACTIVATION);
        capsules.push_back(std::move(rb));
    }

    TriggerBook book;
    long events = 0;
    int step = 0;
    // Order matters: poses go in first, the step refreshes the broadphase pairs, and only then can
    // the book test them.
    auto runStep = [&] {
        for (int i = 0; i < kCapsules; ++i) {
            poses[i].position = CapsulePosition(i, step);
            capsules[i]->setWorldTransform(
                btTransform(detail::ToBt(poses[i].rotation), detail::ToBt(poses[i].position)));
        }
        // With zero substeps allowed, Bullet advances exactly once by the given time instead of
        // accumulating it.
        world.stepSimulation(kStep, 0, kStep);
        events += book.Update(world);
        ++step;
    };
    for (int warm = 0; warm < 20; ++warm) runStep();
    for (auto _ : state) runStep();
    state.counters["events/step"] = static_cast<double>(events) / step;
    state.counters["touching"] = static_cast<double>(book.touching());

    // The bodies and objects are destroyed before the world, whose destructor would otherwise
    // visit dangling pointers.
    for (auto& rb : capsules) world.removeRigidBody(rb.get());
    for (auto& o : statics) world.removeCollisionObject(o.get());
}
BENCHMARK(RawStep)->Unit(benchmark::kMicrosecond);

}  // namespace
