/*
 * Flies real bullets through the physics of an otherwise empty world and checks what each impact
 * does. The fixture's builders place a bullet, walls and targets with 1000 health; a test adjusts
 * the bullet's fields, steps the world and reads the loss as 1000 minus what is left. Because a
 * bullet may be deleted during a step, tests follow it through a handle taken before stepping.
 * Around this core stand checks of ricochets, hit reports, surface effects, movement types, the
 * area bullet and the hit box, and at the end the shipped templates are fired at a plain target
 * and at a shipped zombie.
 */
#include "combat/gun_bullet.h"

#include "combat/body_parts.h"
#include "combat/health.h"
#include "feedback/hit_marker.h"
#include "platform/kit/firearm.h"
#include "platform/physics/layer_table.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;
using WeaponSystem::Bullet;

// The layer Shoot puts its bullets on. It has to match the one used in SetLayersCollide below, or
// the layer test would switch off the wrong pair.
constexpr int kBulletLayer = 8;

// Open space with builders for bullets, walls and hurtable targets.
class GunBulletTest : public ::testing::Test {
protected:
    // The entity is made inactive and switched on last, so the bullet wakes with its collider,
    // body and speed in place. Callers may still change fields on the returned reference, but must
    // do so before the next step, and must not rely on the reference after an impact.
    template <class B = Bullet>
    B& Shoot(const Vec3& from, const Vec3& direction, float speed = 40) {
        Entity& e = f.Create("Bullet", nullptr, false);
        e.SetTag("Bullet");
        e.SetLayer(kBulletLayer);
        e.transform().SetPositionAndRotation(from, bh::LookRotation(direction));
        e.AddComponent<bh::SphereCollider>().SetRadius(0.05f);
        // Without gravity the path stays a straight line, so the tests can work out where and when
        // it hits.
        e.AddComponent<bh::RigidBody>().SetUseGravity(false);
        B& b = e.AddComponent<B>();
        b.BulletVelocity = speed;
        e.SetActive(true);
        return b;
    }
    // The box is centred on the given position, so a wall of depth 1 at z has its front face at z
    // - 0.5.
    Entity& Wall(const std::string& name, const Vec3& at, const Vec3& size, int layer = 0,
                 const std::string& tag = "Untagged") {
        Entity& e = f.Create(name);
        e.SetTag(tag);
        e.SetLayer(layer);
        e.transform().SetPosition(at);
        e.AddComponent<bh::BoxCollider>().SetSize(size);
        return e;
    }
    // With 1000 health none of the hits here kills.
    JUHealth& Target(const std::string& name, const Vec3& at, int layer, const std::string& tag = "Enemy") {
        Entity& e = Wall(name, at, Vec3(1.0f), layer, tag);
        JUHealth& h = e.AddComponent<JUHealth>();
        h.Health = h.MaxHealth = 1000;
        return h;
    }
    // A bullet is gone either when its handle has emptied or when its destruction is requested but
    // not yet carried out. The empty handle is tested first, since the second question needs a
    // live object.
    static bool Gone(const bh::Handle<Bullet>& b) { return !b || b->destroyRequested(); }

    bh::test::SceneFixture f;
};

TEST_F(GunBulletTest, DamageFollowsTheLayerOfWhatWasHit) {
    struct Case {
        const char* what;
        int layer;
        bool withPart, withHealth;
        float lost;
    };
    // The layer picks the road of the damage: 27 goes through a body part and 22 straight to a
    // health. A hit finding nothing fitting on its layer deals nothing, and on layer 5 even an
    // existing health is left alone.
    const Case cases[] = {
        {"body part", 27, true, false, 100},    // 20 x multiplier 5
        {"27 without part", 27, false, false, 0},
        {"plain health", 22, false, true, 20},
        {"22 without health", 22, false, false, 0},
        {"health on another layer", 5, false, true, 0},
    };
    float z = 0;
    for (const Case& c : cases) {
        // Each round lies 10 units further on and its bullet starts 3 units before the target,
        // beyond the walls of earlier rounds.
        z += 10;
        // The body that owns the health lies 50 units below the flight path, so it can lose health
        // only through the part, never by being hit itself.
        JUHealth& body = Target(std::string("Body ") + c.what, Vec3(0, -50, z), 0);
        Entity& hit = Wall(c.what, Vec3(0, 0, z), Vec3(1.0f), c.layer, "Enemy");
        JUHealth* own = c.withHealth ? &hit.AddComponent<JUHealth>() : nullptr;
        if (own) own->Health = own->MaxHealth = 1000;
        if (c.withPart) {
            DamageableBodyPart& part = hit.AddComponent<DamageableBodyPart>();
            part.Health = &body;
            part.DamageMultiplier = 5;
            part.shootsAtStart = 100;
        }
        Vec3 at(-1);
        if (own) own->onBarnDamageTaken.Subscribe([&at](float, Vec3 p) { at = p; });
        bh::Handle<Bullet> b = &Shoot(Vec3(0, 0, z - 3), Vec3(0, 0, 1));
        f.StepSeconds(0.3);
        EXPECT_TRUE(Gone(b)) << c.what;
        // Both healths are added up, so damage arriving by the wrong road, or by two roads at
        // once, changes the sum as well.
        const float lost = 1000 - body.Health + (own ? 1000 - own->Health : 0);
        EXPECT_FLOAT_EQ(lost, c.lost) << c.what;
        if (own && c.lost > 0) {
            EXPECT_NEAR(at.z, z - 0.5f, 0.5f) << "hurt at the bullet's position";
        }
    }
}

TEST_F(GunBulletTest, AnotherBulletIsIgnored) {
    Entity& other = Wall("Other bullet", Vec3(0, 0, 30), Vec3(0.1f), 0, "Bullet");
    JUHealth& health = other.AddComponent<JUHealth>();
    Bullet& b = Shoot(Vec3(0, 0, 0), Vec3(0, 0, 1));
    // The other bullet is 30 units away, far beyond one step's travel at speed 40, so the only
    // contact is the one handed over by hand below.
    f.Step();
    bh::Collision contact;
    contact.collider = other.GetComponent<bh::Collider>();
    contact.thisCollider = b.GetComponent<bh::Collider>();
    b.OnCollisionEnter(contact);
    EXPECT_FALSE(b.destroyRequested());
    // The tag of the thing hit is normally recorded, so an empty one shows that the contact was
    // dropped at the very start.
    EXPECT_TRUE(b.CollidedTag.empty());
    EXPECT_FLOAT_EQ(health.Health, 100);
}

TEST_F(GunBulletTest, OneImpactPerBullet) {
    // Two targets touched in the same step: only one is hurt.
    JUHealth& a = Target("A", Vec3(-0.45f, 0, 2), 22);
    // The two boxes overlap around x = 0: A reaches to 0.05 and B begins at -0.05, so a bullet
    // flying down the middle meets both. The sum of the losses is checked, because which of the
    // two is hurt does not matter.
    JUHealth& b = Target("B", Vec3(0.45f, 0, 2), 22);
    Shoot(Vec3(0, 0, 0), Vec3(0, 0, 1)).DestroyTime = 1;
    f.StepSeconds(0.5);
    EXPECT_FLOAT_EQ((1000 - a.Health) + (1000 - b.Health), 20);
}

TEST_F(GunBulletTest, RicochetsGrazeAndHeadOnHitsStop) {
    Wall("Ground", Vec3(0, -0.5f, 0), Vec3(100, 1, 100), 0, "Ground");
    // Head-on into a wall: destroyed although ricochets are allowed.
    Wall("Wall", Vec3(0, 2, 20), Vec3(10, 4, 1));
    Bullet& straight = Shoot(Vec3(0, 2, 15), Vec3(0, 0, 1));
    straight.Ricochet = true;
    // Grazing the ground at under 6 degrees: bounces up and flies on.
    Bullet& grazing = Shoot(Vec3(5, 0.6f, 0), bh::Normalize(Vec3(0, -0.1f, 1)));
    // The path falls 0.1 for each unit forward. From a height of 0.6 a bullet of radius 0.05
    // touches the ground after about 5.5 units, roughly 0.14 s into the half second.
    grazing.Ricochet = true;
    bh::Handle<Bullet> s = &straight, g = &grazing;
    f.StepSeconds(0.5);
    EXPECT_TRUE(Gone(s));
    // Asserted, because the lines after it read through the handle.
    ASSERT_FALSE(Gone(g));
    EXPECT_EQ(g->RicochetsCount, 1);
    // The downward tilt of about -0.1 is mirrored to about +0.1 by the bounce, so 0.05 is passed
    // with room to spare.
    EXPECT_GT(g->transform().forward().y, 0.05f);
    EXPECT_GT(g->transform().position().y, 0.1f);
}

// With a limit of 1 the first call finds a count of 0 and raises it to 1, the second finds 1,
// still within the limit, and raises it to 2, and the third finds 2 and destroys the bullet.
// Moving the raise before the test would allow one ricochet fewer.
TEST_F(GunBulletTest, RicochetCountIsTestedBeforeItIsRaised) {
    Bullet& b = Shoot(Vec3(0, 5, 0), Vec3(0, 0, 1));
    b.Ricochet = true;
    bh::Handle<Bullet> h = &b;
    const Vec3 normal(0, 1, 0);
    b.transform().SetRotation(bh::LookRotation(bh::Normalize(Vec3(0, -0.2f, 1))));
    b.RicochetBullet(normal);
    // The direction (0, -0.2, 1) has a normalized y of about -0.196, which the ground normal
    // mirrors to +0.196.
    EXPECT_GT(b.transform().forward().y, 0.19f);
    b.RicochetBullet(normal);
    EXPECT_FALSE(b.destroyRequested()) << "MaxRicochets 1 allows two ricochets";
    EXPECT_EQ(b.RicochetsCount, 2);
    b.RicochetBullet(normal);
    EXPECT_TRUE(b.destroyRequested());
    // Destruction is only requested by the call; the object goes, and the handle empties, during
    // the next step.
    f.Step();
    EXPECT_FALSE(h);
}

class GunBulletMarkerTest : public GunBulletTest {
protected:
    // The marker and the player are members, so both exist before this body runs; the step gives
    // them a first frame before any shot.
    GunBulletMarkerTest() {
        marker.HitTags = {"Head", "Enemy", "Ground"};
        player.SetTag("Player");
        f.Step();
    }
    HitMarkerEffect& marker = f.CreateWith<HitMarkerEffect>("Marker");
    Entity& player = f.Create("Player");
};

TEST_F(GunBulletMarkerTest, ThePlayersHitsAreReported) {
    struct Case {
        const char* what;
        int layer;
        const char* tag;
        bool dead, playerOwns;
        bool reported;
        float damage;
        bool zeroPoint;
    };
    // Ground is reported with damage 0 and a zero point, while a live zombie gives the damage and
    // the surface point. A dead zombie, or a bullet the player does not own, leaves the marker
    // untouched.
    const Case cases[] = {
        {"ground", 0, "Ground", false, true, true, 0, true},
        {"live zombie on 15", 15, "Enemy", false, true, true, 20, false},
        {"live zombie on 9", 9, "Enemy", false, true, true, 20, false},
        {"dead zombie on 15", 15, "Enemy", true, true, false, 0, false},
        {"not the player's", 0, "Ground", false, false, false, 0, false},
    };
    float x = 0;
    for (const Case& c : cases) {
        x += 10;
        Entity& zombie = f.Create(std::string("Zombie ") + c.what);
        zombie.transform().SetPosition(Vec3(x, 0, 5));
        JUHealth& health = zombie.AddComponent<JUHealth>();
        health.IsDead = c.dead;
        health.Health = c.dead ? 0 : 100;
        Entity& part = Wall(c.what, Vec3(x, 0, 5), Vec3(1.0f), c.layer, c.tag);
        // The box that is hit carries no health; the zombie above it does, so the bullet has to
        // look up through the parents to tell living from dead.
        part.transform().SetParent(&zombie.transform());
        // A report of damage 0 at the origin is a valid result here, so -1 marks the marker as not
        // written. It is set again each round, or the previous report would show through.
        marker.CurrentDamage = -1;
        marker.HitDamagePosition = Vec3(-1);
        Bullet& b = Shoot(Vec3(x, 0, 0), Vec3(0, 0, 1));
        // The owner is set after the shot is made but before the first step, so it is known when
        // the impact comes.
        if (c.playerOwns) b.SetOwner(&player);
        f.StepSeconds(0.3);
        if (!c.reported) {
            EXPECT_FLOAT_EQ(marker.CurrentDamage, -1) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(marker.CurrentDamage, c.damage) << c.what;
        // The target is centred at z = 5 with a depth of 1, so its surface lies at 4.5.
        if (c.zeroPoint)
            EXPECT_EQ(marker.HitDamagePosition, Vec3(0.0f)) << c.what;
        else
            EXPECT_NEAR(marker.HitDamagePosition.z, 4.5f, 0.05f) << c.what << ": the surface point";
    }
}

TEST_F(GunBulletTest, TheShotConfiguresTheBullet) {
    Bullet& b = Shoot(Vec3(0, 0, 0), Vec3(0, 0, 1));
    EXPECT_EQ(b.GetOwner(), &b.entity()) << "no owner: the bullet itself";
    // The shooter's own box fills z 1.5 to 2.5, right in the path, so the target behind it can be
    // reached only if the ignore list works.
    Entity& shooter = Wall("Shooter", Vec3(0, 0, 2), Vec3(1.0f));
    JUHealth& behind = Target("Behind", Vec3(0, 0, 6), 22);
    bh::ShotInfo shot;
    shot.owner = &shooter;
    shot.ignore = {shooter.GetComponent<bh::Collider>()};
    shot.aimedPoint = Vec3(0, 0, 5.5f);
    shot.normal = Vec3(0, 0, -1);
    struct Case {
        float gunDamage, expected;
    };
    // A gun damage above zero replaces the bullet's own, while 0 keeps it. The order matters for
    // the end of the test: the last round leaves 20 on the bullet, which makes the 980 expected
    // below.
    for (const Case& c : {Case{35, 35}, Case{0, 20}}) {
        b.BulletDamage = 20;
        b.TakeShot(shot, c.gunDamage);
        EXPECT_FLOAT_EQ(b.BulletDamage, c.expected) << "gun damage " << c.gunDamage;
    }
    EXPECT_EQ(b.GetOwner(), &shooter);
    EXPECT_EQ(b.FinalPoint, Vec3(0, 0, 5.5f));
    f.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(behind.Health, 980) << "passed through the shooter's own collider";
}

TEST_F(GunBulletTest, MissingPartsWarnAndBreakNothing) {
    Entity& bare = f.Create("Bare bullet", nullptr, false);
    Bullet& b = bare.AddComponent<Bullet>();
    b.BulletVelocity = 50;
    b.ImpactFX = {{"Untagged", nullptr}};
    bare.SetActive(true);
    Entity& wall = Wall("Wall", Vec3(0, 0, 2), Vec3(1.0f));
    // There is no collider on this bullet for the pair to be ignored with; the call must pass
    // without harm.
    b.Ignore(std::vector<bh::Collider*>{wall.GetComponent<bh::Collider>()});
    f.StepSeconds(0.2);
    // Without a rigid body nothing carries the bullet, so it stays where it was made despite its
    // speed of 50.
    EXPECT_EQ(bare.transform().position(), Vec3(0.0f));
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Bullet \"Bare bullet\": no rigid body"));
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Bullet \"Bare bullet\": no collider"));

    // An area bullet without blast pool, sound or radius still explodes once, alone.
    CustomBulletExplosion& area = Shoot<CustomBulletExplosion>(Vec3(5, 0, 0), Vec3(0, 0, 1));
    Wall("Block", Vec3(5, 0, 2), Vec3(1.0f));
    bh::Handle<Bullet> h = &area;
    f.StepSeconds(0.3);
    EXPECT_FALSE(h);
}

TEST(SurfaceFXTest, TheTagChoosesTheEffectAndEntryZeroIsTheFallback) {
    bh::test::SceneFixture f;
    auto pool = [&f](const char* name) {
        bh::ObjectPool& p = f.Create(name).AddComponent<bh::ObjectPool>();
        // The name is captured as a pointer, which holds because the callers pass string literals,
        // and those live as long as the program.
        p.SetFactory([name](bh::World& w, bh::Transform* parent) { return &w.CreateEntity(name, parent, false); });
        return &p;
    };
    bh::ObjectPool* dust = pool("Dust");
    bh::ObjectPool* blood = pool("Blood");
    // Enemy is listed twice on purpose: each matching entry spawns, which gives two blood effects.
    // Metal matches but has no pool, so it falls back to entry 0, just as an unknown tag does.
    std::vector<SurfaceFX> list = {{"Ground", dust}, {"Enemy", blood}, {"Enemy", blood}, {"Metal", nullptr}};
    const Vec3 at(1, 2, 3);
    struct Case {
        const char* tag;
        int dust, blood;
        bool spawned;
    };
    const Case cases[] = {{"Enemy", 0, 2, true}, {"Ground", 1, 0, true}, {"Unknown", 1, 0, true},
                          {"Metal", 1, 0, true}};
    for (const Case& c : cases) {
        // Effects stay active between rounds, so each round compares with the counts taken just
        // before it.
        const int d0 = dust->ActiveCount(), b0 = blood->ActiveCount();
        SurfaceFX::InstantiateParticleFX(list, c.tag, at, bh::QuatIdentity(), nullptr, 5);
        EXPECT_EQ(dust->ActiveCount() - d0, c.dust) << c.tag;
        EXPECT_EQ(blood->ActiveCount() - b0, c.blood) << c.tag;
        EXPECT_EQ(SurfaceFX::Instantiated, c.spawned) << c.tag;
    }
    // Instantiated is shared by all calls and tells the outcome of the last one, so the true left
    // by the loop must be cleared here.
    SurfaceFX::InstantiateParticleFX({}, "Enemy", at, bh::QuatIdentity(), nullptr, 5);
    EXPECT_FALSE(SurfaceFX::Instantiated);
    SurfaceFX::InstantiateParticleFX({{"Ground", nullptr}}, "Enemy", at, bh::QuatIdentity(), nullptr, 5);
    EXPECT_FALSE(SurfaceFX::Instantiated) << "no usable entry 0";
}

TEST_F(GunBulletTest, AFastBulletNeverPassesAThinWall) {
    // Start points spread over one fixed step's travel (3 units), so every phase is tried.
    for (int i = 0; i < 6; ++i) {
        // Each try has a lane of its own, 10 units from the next, so bullets meet only their own
        // wall.
        const float x = 10.0f * i;
        Wall("Thin " + std::to_string(i), Vec3(x, 0, 20), Vec3(2, 2, 0.1f));
        bh::Handle<Bullet> b = &Shoot(Vec3(x, 0, 0.5f * i), Vec3(0, 0, 1), 150);
        float furthest = 0;
        // The step may delete the bullet, so the handle is tested before each step and again
        // before its position is read.
        for (int frame = 0; frame < 64 && b && !b->destroyRequested(); ++frame) {
            f.Step();
            if (b) furthest = std::max(furthest, b->transform().position().z);
        }
        EXPECT_TRUE(Gone(b)) << "start " << 0.5f * i;
        // The wall's far face is at 20.05. A position beyond that in any frame means the bullet
        // was seen behind the wall, even if it was pulled back later.
        EXPECT_LE(furthest, 20.06f) << "start " << 0.5f * i;
    }
}

// Three obstacles stand in the path, each untouchable for a different reason: a trigger, a
// collider on the ignore list, and a layer that does not collide with bullets. At 150 units per
// second the bullet needs its check for skipped walls, and that check must overlook all three.
TEST_F(GunBulletTest, TheBackwardCheckSeesOnlyWhatTheBulletCanTouch) {
    Entity& trigger = Wall("Trigger", Vec3(0, 0, 5), Vec3(4, 4, 0.1f));
    trigger.GetComponent<bh::BoxCollider>()->SetTrigger(true);
    Entity& ignored = Wall("Ignored", Vec3(0, 0, 10), Vec3(4, 4, 0.1f));
    Entity& otherLayer = Wall("Other layer", Vec3(0, 0, 15), Vec3(4, 4, 0.1f), 30);
    f.world().Service<bh::PhysicsWorld>().SetLayersCollide(kBulletLayer, 30, false);
    JUHealth& end = Target("End", Vec3(0, 0, 25), 22);
    Bullet& b = Shoot(Vec3(0, 0, 0), Vec3(0, 0, 1), 150);
    b.Ignore(std::vector<bh::Collider*>{ignored.GetComponent<bh::Collider>()});
    (void)otherLayer;
    f.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(end.Health, 980) << "the bullet was held on something it cannot touch";
}

TEST_F(GunBulletTest, MovementTypesReachTheAimedPoint) {
    // Calculated: stepped onto the aimed point, then flies on past it.
    Bullet& calc = Shoot(Vec3(0, 0, 0), Vec3(0, 0, 1), 10);
    // At 10 units per second the aimed point 2 units away is reached after about 0.2 s. The checks
    // below lie on both sides of that moment: still Calculated after 0.15 s, and Physics 0.1 s
    // later.
    calc.MovementType = BulletMovementType::Calculated;
    calc.FinalPoint = Vec3(0, 0, 2);
    // Teleport: put on the aimed point at once and left there.
    Bullet& tele = Shoot(Vec3(5, 0, 0), Vec3(0, 0, 1), 10);
    tele.MovementType = BulletMovementType::Teleport;
    tele.FinalPoint = Vec3(5, 0, 30);
    // An aimed point behind the bullet: it flies by physics instead.
    Bullet& back = Shoot(Vec3(10, 0, 0), Vec3(0, 0, 1), 10);
    back.MovementType = BulletMovementType::Calculated;
    back.FinalPoint = Vec3(10, 0, -5);
    // One step is enough for two of them: the teleporting bullet is already on its point, and the
    // one aimed backwards has given up its mode for Physics.
    f.Step();
    EXPECT_EQ(tele.transform().position(), Vec3(5, 0, 30));
    EXPECT_EQ(back.MovementType, BulletMovementType::Physics);
    f.StepSeconds(0.15);
    EXPECT_EQ(calc.MovementType, BulletMovementType::Calculated);
    EXPECT_LT(calc.transform().position().z, 2.0f);
    f.StepSeconds(0.1);
    EXPECT_EQ(calc.MovementType, BulletMovementType::Physics);
    f.StepSeconds(0.25);
    EXPECT_GT(calc.transform().position().z, 3.0f);
    // Half a second later the teleported bullet has not moved, although it was given a speed.
    EXPECT_EQ(tele.transform().position(), Vec3(5, 0, 30));
    EXPECT_GT(back.transform().position().z, 3.0f);
}

// Zombies standing on open ground around an area bullet's landing point.
TEST_F(GunBulletTest, AnAreaBulletHurtsAndSlowsEveryEnemyInItsRadius) {
    // One configuration is shared by all zombies here; its speed of 2 is the value a slowed agent
    // must come back to.
    auto kind = std::make_shared<EnemyConfig>();
    kind->speed = 2;
    Wall("Ground", Vec3(0, -0.5f, 0), Vec3(100, 1, 100), 0, "Ground");
    struct Spot {
        const char* name;
        Vec3 at;
        const char* tag;
        bool zombie;
        float lost;
    };
    // The bullet lands near (0, 0, 10) with a radius of 4. Near, Other side and Decoy are within
    // about 2.5 units, and Far is 8 away. Untagged lies inside the radius but its tag is not one
    // that is hurt, so it must lose nothing.
    const Spot spots[] = {
        {"Near", Vec3(1, 1, 10), "Enemy", true, 30},
        {"Other side", Vec3(-2, 1, 9), "Enemy", true, 30},
        {"Decoy", Vec3(0, 1, 12), "Distractable", false, 30},
        {"Far", Vec3(8, 1, 10), "Enemy", true, 0},
        {"Untagged", Vec3(0, 1, 8), "Untagged", false, 0},
    };
    std::vector<JUHealth*> healths;
    std::vector<Enemy*> units;
    for (const Spot& s : spots) {
        // Made inactive so that the configuration is in place before the Enemy component wakes.
        Entity& e = f.Create(s.name, nullptr, false);
        e.SetTag(s.tag);
        e.SetLayer(22);
        e.transform().SetPosition(s.at);
        e.AddComponent<bh::CapsuleCollider>();
        JUHealth& h = e.AddComponent<JUHealth>();
        Enemy* unit = nullptr;
        if (s.zombie) {
            e.AddComponent<bh::NavAgent>();
            unit = &e.AddComponent<Enemy>();
            unit->config = kind;
        }
        e.SetActive(true);
        healths.push_back(&h);
        // Pushed for each spot, null where there is no zombie, so that healths, units and spots
        // share one index.
        units.push_back(unit);
    }
    f.Step();
    for (Enemy* u : units)
        if (u) u->agent->speed = kind->speed;
    for (JUHealth* h : healths) h->Health = h->MaxHealth = 1000;  // after the kind's set-up

    // Fired straight down from a height of 3 at speed 20, it lands after about 0.15 s, well inside
    // the 0.3 s stepped below.
    CustomBulletExplosion& b = Shoot<CustomBulletExplosion>(Vec3(0, 3, 10), Vec3(0, -1, 0), 20);
    b.BulletDamage = 30;
    b.explosionRadius = 4;
    b.hasSlowEffect = true;
    b.slowDuration = 2;
    b.speedReduce = 0.5f;
    bh::Handle<Bullet> h = &b;
    f.StepSeconds(0.3);
    EXPECT_FALSE(h) << "destroyed on its first contact";
    // A loss of exactly 30 shows a single blow per target. A speed reduction of 0.5 takes a hit
    // zombie from 2 to 1; the far one keeps its 2.
    for (size_t i = 0; i < std::size(spots); ++i) {
        EXPECT_FLOAT_EQ(1000 - healths[i]->Health, spots[i].lost) << spots[i].name << ": hurt once";
        if (units[i]) {
            EXPECT_FLOAT_EQ(units[i]->agent->speed, spots[i].lost > 0 ? 1.0f : 2.0f) << spots[i].name;
        }
    }
    // The slowing began about 0.15 s into the earlier steps, so its 2 s have run out by the end of
    // these.
    f.StepSeconds(2);
    for (Enemy* u : units) {
        if (u) {
            EXPECT_FLOAT_EQ(u->agent->speed, 2.0f);
        }
    }
}

TEST_F(GunBulletTest, AHitBoxListsTheHealthsInsideOnItsLayers) {
    Entity& box = f.Create("Box");
    box.AddComponent<bh::RigidBody>().SetKinematic(true);
    HitBox& hitBox = box.AddComponent<HitBox>();
    // The layers are a bit mask, not a layer number, hence LayerBit.
    hitBox.targetLayers = bh::LayerBit(22);
    hitBox.triggerScale = Vec3(4, 4, 4);
    JUHealth& in = Target("In", Vec3(1, 0, 0), 22);
    Target("Wrong layer", Vec3(-1, 0, 0), 5);
    Wall("No health", Vec3(0, 1, 0), Vec3(0.5f), 22);
    f.StepSeconds(0.1);
    // No box collider was added above; the hit box makes its own and sets it up as a trigger.
    ASSERT_NE(box.GetComponent<bh::BoxCollider>(), nullptr);
    EXPECT_TRUE(box.GetComponent<bh::BoxCollider>()->isTrigger());
    ASSERT_EQ(hitBox.healthsInside.size(), 1u);
    EXPECT_EQ(hitBox.healthsInside[0].Get(), &in);
    // Moving the target out has to take it off the list again, not merely stop it from being
    // added.
    in.transform().SetPosition(Vec3(10, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_TRUE(hitBox.healthsInside.empty());
}

}  // namespace
}  // namespace barnhold

namespace barnhold {
namespace {

// The shipped bullet templates, fired at a plain-health target in open space.
TEST(GunBulletTemplatesTest, ShippedBulletsFlyHitAndLeaveTheirEffect) {
    bh::test::SceneFixture f;
    ASSERT_TRUE(f.assets().LoadFolder(BARNHOLD_ASSETS_DIR).ok);
    // The layer names come from the assets, so the folder must be loaded first, and the table
    // applied before anything is looked up by layer name or collides.
    ASSERT_TRUE(bh::PhysicsLayers::ApplyFrom(f.assets(), f.world()));
    struct Case {
        const char* bullet;
        float lost;
        const char* effect;
    };
    // The losses are the damage values stored in the templates. The launcher shell leaves its
    // blast where the others leave blood.
    const Case cases[] = {{"GunBullet", 20, "BloodImpact"}, {"ShotgunPellet", 12, "BloodImpact"},
                          {"LauncherShell", 40, "LauncherBlast"}};
    float x = 0;
    for (const Case& c : cases) {
        x += 20;
        Entity& target = f.Create(std::string("Target for ") + c.bullet);
        target.SetTag("Enemy");
        target.SetLayer(22);
        target.transform().SetPosition(Vec3(x, 1, 10));
        target.AddComponent<bh::BoxCollider>();
        JUHealth& health = target.AddComponent<JUHealth>();
        health.Health = health.MaxHealth = 1000;

        Entity* bullet = f.Instantiate(c.bullet);
        ASSERT_NE(bullet, nullptr) << c.bullet;
        EXPECT_TRUE(bullet->CompareTag("Bullet"));
        EXPECT_EQ(bullet->layer(), f.world().Service<bh::PhysicsWorld>().LayerByName("Bullet")) << c.bullet;
        bullet->transform().SetPositionAndRotation(Vec3(x, 1, 0), bh::QuatIdentity());
        Bullet* b = bullet->GetComponent<Bullet>();
        ASSERT_NE(b, nullptr) << c.bullet;
        // No gun fires here, so the aimed point and normal that a shot would supply are set by
        // hand: the target's front face at 9.5, facing back towards the bullet.
        b->FinalPoint = Vec3(x, 1, 9.5f);
        b->FinalPointNormal = Vec3(0, 0, -1);
        f.StepSeconds(1);
        EXPECT_FLOAT_EQ(1000 - health.Health, c.lost) << c.bullet;
        bh::ObjectPool* pool = f.world().Service<bh::PoolRegistry>().ForTemplate(f.assets().GetTemplate(c.effect));
        ASSERT_NE(pool, nullptr) << c.effect;
        // The total also counts effects already back in the pool, so one that ended within the
        // second still shows.
        EXPECT_GE(pool->TotalCount(), 1) << c.effect;
    }
}


TEST(GunBulletTemplatesTest, AShippedZombieTakesFiveTimesAtTheHead) {
    bh::test::SceneFixture f;
    ASSERT_TRUE(f.assets().LoadFolder(BARNHOLD_ASSETS_DIR).ok);
    ASSERT_TRUE(bh::PhysicsLayers::ApplyFrom(f.assets(), f.world()));
    struct Case {
        const char* where;
        float height, lost;
        bool headOff;
    };
    // The same 20-damage bullet is fired at two heights: at 1.6 the head's multiplier makes it 100
    // and the single hit takes the head off, at 0.7 the body takes the plain 20 and the head stays
    // on.
    const Case cases[] = {{"head", 1.6f, 100, true}, {"body", 0.7f, 20, false}};
    float x = 0;
    for (const Case& c : cases) {
        x += 20;
        Entity* zombie = f.Instantiate("ZombieAverage");
        ASSERT_NE(zombie, nullptr);
        zombie->transform().SetPosition(Vec3(x, 0, 10));
        f.Step();
        JUHealth* health = zombie->GetComponent<JUHealth>();
        ASSERT_NE(health, nullptr);
        // Raised after the first step, once the zombie's own set-up has run, so that this value is
        // the one the loss is measured from.
        health->Health = health->MaxHealth = 1000;
        Entity* bullet = f.Instantiate("GunBullet");
        ASSERT_NE(bullet, nullptr);
        bullet->transform().SetPositionAndRotation(Vec3(x, c.height, 0), bh::QuatIdentity());
        f.StepSeconds(0.5);
        EXPECT_FLOAT_EQ(1000 - health->Health, c.lost) << c.where;
        DamageableBodyPart* head = zombie->GetComponentInChildren<DamageableBodyPart>(true);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->IsRemoved(), c.headOff) << c.where;
    }
}

}  // namespace
}  // namespace barnhold
