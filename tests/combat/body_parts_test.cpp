/*
 * Checks how a damageable body part turns hits into health loss, armour wear, popups and its own
 * removal, first on one hand-built head, then on a whole rig, then on the shipped zombies. The
 * first group loads a small scene through Make, calls DoDamage directly and reads the outcome from
 * the part, its pieces, its collider and the root's health. The rig tests go through the
 * distribution, which picks colliders under the hips and sets multipliers by bone. The last group
 * loads the real assets, casts rays at each kind and runs one zombie through death and back out of
 * its pool.
 */
#include "combat/body_parts.h"

#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/kit/actions.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"
#include "platform/render/particles.h"
#include "platform/render/renderers.h"
#include "platform/ui/graphics.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;

// The popup's Text points at the UiText beside it; Headshots reads the shown words through that
// link, so without it no popup would be counted.
constexpr const char* kDamageText = R"({"template": "DamageText", "root": {"name": "DamageText",
    "components": [{"type": "DamagePopup", "Text": "#self/UiText", "lifeTime": 1}, {"type": "UiText"}]}})";

// Stands in for the zombie's vomit ability: the part only switches it.
class VomitStandIn : public bh::Component {};

// A zombie with lots of health, a head part (pieces, particles, a helmet as armour) and a
// vomit ability wired to the part.
class BodyPartTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // The scene in Make names this template by path, so it has to be registered before any zombie
    // loads. The framework builds a fresh fixture for each test, which repeats this for each one.
    BodyPartTest() { EXPECT_TRUE(AddAssets("DamageText.json", kDamageText).ok); }

    // Plain pointers into the loaded scene, which this struct does not own. They all stay null
    // when the scene fails to load.
    struct Zombie {
        Entity* root = nullptr;
        JUHealth* health = nullptr;
        DamageableBodyPart* part = nullptr;
        VomitStandIn* vomit = nullptr;
        bh::ArmorItem* helmet = nullptr;
        Entity* piece = nullptr;
        bh::ParticleSystem* blood = nullptr;
        bh::Collider* collider = nullptr;
    };

    // `partFields`: extra fields of the part, as JSON members.
    Zombie Make(const std::string& partFields = "", bool immortal = false) {
        // The extra fields are pasted straight after the last fixed field of the part, so a
        // non-empty string must begin with its own comma, as in `, "ShootsToRemoveHead": 3`. An
        // empty string leaves the JSON valid as it is.
        const std::string scene = R"({"entities": [{"name": "Zombie", "position": [0, 0, 0],
            "components": [{"type": "JUHealth", "Health": 1000, "MaxHealth": 1000, "IsImmortal": )" +
                                  std::string(immortal ? "true" : "false") +
                                  R"(, "DamageTextTemplate": "@Template/DamageText"}],
            "children": [{"name": "Head", "layer": 27, "position": [0, 1.6, 0],
              "components": [{"type": "SphereCollider", "radius": 0.2},
                {"type": "DamageableBodyPart", "DamageMultiplier": 5, "bodyParts": ["#self/Mesh"],
                 "BodyPartcles": "#self/Blood/ParticleSystem", "ArmorProtecting": "#self/Helmet/ArmorItem")" +
                                  partFields + R"(}],
              "children": [{"name": "Mesh"}, {"name": "Helmet", "components": [{"type": "ArmorItem", "value": 30}]},
                {"name": "Blood", "components": [{"type": "ParticleSystem", "looping": false, "duration": 0.3,
                  "startLifetime": 0.8, "emissionRate": 0, "burstCount": 10, "playOnEnable": false}]}]}]}]})";
        Zombie z;
        z.root = LoadSceneJson(scene);
        if (!z.root) {
            // A fatal ASSERT can only be used in a function that returns void, so the failure is
            // recorded here and an empty Zombie handed back.
            ADD_FAILURE() << "scene did not load";
            return z;
        }
        Entity& head = z.root->transform().Find("Head")->entity();
        z.health = z.root->GetComponent<JUHealth>();
        z.part = head.GetComponent<DamageableBodyPart>();
        z.vomit = &z.root->AddComponent<VomitStandIn>();
        z.part->enemyVomit = z.vomit;
        z.helmet = head.transform().Find("Helmet")->entity().GetComponent<bh::ArmorItem>();
        z.piece = &head.transform().Find("Mesh")->entity();
        z.blood = head.transform().Find("Blood")->entity().GetComponent<bh::ParticleSystem>();
        z.collider = head.GetComponent<bh::Collider>();
        // One step after the wiring, so the tests receive a zombie that has already been through a
        // frame; the reuse test reads shootsAtStart right after this.
        Step();
        return z;
    }

    // Counts the popups that exist at this moment, not those ever shown. Where several zombies are
    // hit in one world, take the count before the blow and compare with it.
    int Headshots() {
        int n = 0;
        for (DamagePopup* p : world().FindAll<DamagePopup>())
            if (p->Text && p->Text->text == "HEADSHOT") ++n;
        return n;
    }

    // Whole and Removed are not opposites: each wants the flag, the piece, the collider and the
    // vomit ability to agree. A part that is only half switched off fails both.
    static bool Whole(const Zombie& z) {
        return !z.part->IsRemoved() && z.piece->activeSelf() && z.collider->enabled() && z.vomit->enabled();
    }
    static bool Removed(const Zombie& z) {
        return z.part->IsRemoved() && !z.piece->activeSelf() && !z.collider->enabled() && !z.vomit->enabled();
    }
};

// The counter of 100 keeps the part on through the blow, so only the damage sum is under test. For
// multiplier 0.5 and damage 5 the part returns 2.5 while the health drops by 2, to 998. A
// multiplier of 0 deals nothing yet still shows the popup.
TEST_F(BodyPartTest, EveryHitDealsMultiplierTimesDamageAndShowsHeadshot) {
    struct Case {
        float multiplier, damage, dealt, healthLost;
    };
    // The health rounds each blow (halves to the even neighbour); the part returns it unrounded.
    const Case cases[] = {{5, 20, 100, 100}, {1, 20, 20, 20}, {0.8f, 20, 16, 16}, {0.5f, 5, 2.5f, 2}, {0, 20, 0, 0}};
    for (const Case& c : cases) {
        Zombie z = Make(R"(, "ShootsToRemoveHead": 100)");
        z.part->DamageMultiplier = c.multiplier;
        // The zombies of earlier rounds remain in the world and their popups may still be up, so
        // the check is on the increase by one.
        const int before = Headshots();
        EXPECT_FLOAT_EQ(z.part->DoDamage(c.damage), c.dealt) << c.multiplier << " x " << c.damage;
        EXPECT_FLOAT_EQ(z.health->Health, 1000 - c.healthLost) << c.multiplier << " x " << c.damage;
        EXPECT_EQ(Headshots(), before + 1) << "every part shows HEADSHOT, legs too";
        EXPECT_TRUE(Whole(z));
    }
}

// The default counter is 1, so a single hit takes it to 0 and triggers the removal, while the
// damage of that same hit, 20 x 5 = 100, is still dealt.
TEST_F(BodyPartTest, TheFirstHitWithTheDefaultCounterKnocksThePartOff) {
    Zombie z = Make();
    ASSERT_TRUE(Whole(z));
    // The blood system neither plays on enable nor emits over time; it is alive only once the
    // removal has played its burst.
    EXPECT_FALSE(z.blood->IsAlive());

    EXPECT_FLOAT_EQ(z.part->DoDamage(20), 100);
    EXPECT_EQ(z.part->ShootsToRemoveHead, 0);
    EXPECT_TRUE(Removed(z));
    EXPECT_TRUE(z.blood->IsAlive());

    // Later hits (the bullet's own road no longer reaches the switched-off collider) still
    // deal damage but change nothing more.
    z.piece->SetActive(true);
    // The piece was switched back on by hand just above, which makes a repeated removal visible.
    // The counter goes on falling from 0 to -1, so zero is not its floor, and only the hit that
    // brings it to zero hides anything.
    EXPECT_FLOAT_EQ(z.part->DoDamage(20), 100);
    EXPECT_EQ(z.part->ShootsToRemoveHead, -1);
    EXPECT_TRUE(z.piece->activeSelf()) << "a second removal would hide the pieces again";
    EXPECT_FLOAT_EQ(z.health->Health, 800);
}

// A pooled zombie's reuse switches the part's object off and on again. The zombie's own
// reset switches every collider on before its release, so the part must not wait for a
// switched-off collider before restoring its counter.
TEST_F(BodyPartTest, AReusedZombieHasItsPartWholeAndItsCounterBack) {
    struct Case {
        const char* what;
        std::string fields;
        bool colliderOnBeforeRelease;
    };
    // The first case leaves the collider off while the zombie is released, the second switches it
    // on beforehand, and the third also names the health in the JSON instead of leaving the part
    // to find it. All three must end in the same state.
    const Case cases[] = {
        {"counter 3", R"(, "ShootsToRemoveHead": 3)", false},
        {"counter 3, collider switched on by the reset", R"(, "ShootsToRemoveHead": 3)", true},
        {"counter 3, health wired by hand", R"(, "ShootsToRemoveHead": 3, "Health": "#/Zombie/JUHealth")", true},
    };
    for (const Case& c : cases) {
        Zombie z = Make(c.fields);
        EXPECT_EQ(z.part->shootsAtStart, 3) << c.what;
        // Each hit costs 1 x 5 = 5 health, 15 in all out of 1000, so the zombie survives and only
        // the counter decides: 3, 2, 1, then 0 and the part is off.
        z.part->DoDamage(1);
        z.part->DoDamage(1);
        EXPECT_TRUE(Whole(z)) << c.what << ": two hits of three";
        z.part->DoDamage(1);
        EXPECT_TRUE(Removed(z)) << c.what;

        if (c.colliderOnBeforeRelease) z.collider->SetEnabled(true);
        // Plays the release and the next use without a pool. A step runs after each switch, so the
        // object really spends a frame off before it comes back.
        z.root->SetActive(false);
        Step();
        z.root->SetActive(true);
        Step();
        EXPECT_TRUE(Whole(z)) << c.what;
        EXPECT_EQ(z.part->ShootsToRemoveHead, 3) << c.what;
        // One hit tells a restored counter, which goes from 3 to 2 and keeps the part, from one
        // left at 1, which would drop it here.
        z.part->DoDamage(1);
        EXPECT_TRUE(Whole(z)) << c.what << ": the reused head takes three hits again";
    }
}

// The helmet starts at 30 and loses the raw damage, while the health loses five times as much.
// After 20 the helmet has 10 left and the health 900; after 15 more the helmet is used up and the
// health stands at 825, the full 75 lower.
TEST_F(BodyPartTest, ArmourWearsByTheFullDamageAndAbsorbsNone) {
    Zombie z = Make(R"(, "ShootsToRemoveHead": 100)");
    z.part->DoDamage(20);
    EXPECT_FLOAT_EQ(z.helmet->value, 10) << "worn by the unmultiplied damage";
    EXPECT_FLOAT_EQ(z.health->Health, 900) << "the armour takes nothing off the blow";
    EXPECT_TRUE(z.helmet->entity().activeSelf());

    z.part->DoDamage(15);
    // The blow of 15 exceeds the 10 that were left. The value stops at 0 instead of going to -5,
    // and the helmet's object is switched off along with its armour flag.
    EXPECT_FLOAT_EQ(z.helmet->value, 0);
    EXPECT_FALSE(z.helmet->armorEnabled);
    EXPECT_FALSE(z.helmet->entity().activeSelf()) << "the helmet came off its wearer";
    EXPECT_FLOAT_EQ(z.health->Health, 825);

    z.part->DoDamage(10);
    EXPECT_FLOAT_EQ(z.helmet->value, 0) << "armour that is off no longer wears";
}

// Immortality is decided before any side effect: the returned damage is zero, no popup appears,
// the armour keeps its 30 and the hit is not taken off the counter.
TEST_F(BodyPartTest, AnImmortalHealthTakesNothingAndLeavesTheArmourAlone) {
    Zombie z = Make("", /*immortal=*/true);
    EXPECT_EQ(z.part->DoDamage(20), 0);
    EXPECT_FLOAT_EQ(z.helmet->value, 30);
    EXPECT_FLOAT_EQ(z.health->Health, 1000);
    EXPECT_EQ(Headshots(), 0);
    EXPECT_TRUE(Whole(z));
    EXPECT_EQ(z.part->ShootsToRemoveHead, 1);
}

// The object has no health of its own and no parent to lend one. The warning is repeated for each
// hit, so two hits log two, and neither uses up the counter of 1.
TEST_F(BodyPartTest, APartWithoutHealthWarnsOnEveryHitAndDealsNothing) {
    Entity& loose = Create("Loose");
    loose.AddComponent<bh::SphereCollider>();
    auto& part = loose.AddComponent<DamageableBodyPart>();
    Step();
    EXPECT_EQ(part.DoDamage(20), 0);
    EXPECT_EQ(part.DoDamage(20), 0);
    EXPECT_EQ(log().Count(LogLevel::Warning, "Could not do damage as the Health variable is null"), 2);
    EXPECT_EQ(part.ShootsToRemoveHead, 1);
    EXPECT_FALSE(part.IsRemoved());
    // The lookup of the collider does not depend on a health being found.
    EXPECT_EQ(part.collider.Get(), loose.GetComponent<bh::Collider>()) << "its own collider taken";
}

// A humanoid rig: hit colliders on layer 15 on several bones (one with a part already),
// one on a prop that is no bone, one on another layer and one switched off.
constexpr const char* kRig = R"({"entities": [{"name": "Walker",
    "components": [{"type": "Animator"}, {"type": "BoneMap", "bones": {"Hips": "#self/Hips",
        "Spine": "#self/Hips/Spine", "Head": "#self/Hips/Spine/Head", "LeftUpperLeg": "#self/Hips/LeftUpperLeg",
        "RightFoot": "#self/Hips/RightFoot", "RightHand": "#self/Hips/Spine/RightHand"}}REST],
    "children": [{"name": "Hips", "layer": 15, "components": [{"type": "BoxCollider"}],
      "children": [
        {"name": "Spine", "layer": 15, "components": [{"type": "BoxCollider"}],
          "children": [
            {"name": "Head", "layer": 15, "components": [{"type": "SphereCollider"},
              {"type": "DamageableBodyPart", "DamageMultiplier": 9, "ShootsToRemoveHead": 2}]},
            {"name": "RightHand", "layer": 15, "components": [{"type": "SphereCollider"}]}]},
        {"name": "LeftUpperLeg", "layer": 15, "components": [{"type": "CapsuleCollider"}, {"type": "BoxCollider"}]},
        {"name": "RightFoot", "layer": 15, "components": [{"type": "BoxCollider", "enabled": false}]},
        {"name": "Prop", "layer": 15, "components": [{"type": "BoxCollider"}]},
        {"name": "Cloth", "layer": 22, "components": [{"type": "BoxCollider"}]}]}]}]})";

// REST stands inside the Walker's component list, right after the bone map, so the inserted text
// must be empty or start with a comma. The marker is four letters long, hence the 4.
std::string Rig(const std::string& rest) {
    std::string s = kRig;
    s.replace(s.find("REST"), 4, rest);
    return s;
}

// Covers who gets a part and with which multiplier. A collider counts if it is enabled, on layer
// 15 and at or below the hips; the foot fails the first condition and the cloth the second.
TEST_F(BodyPartTest, DistributionPutsPartsOnHitCollidersUnderTheHipsWithMultipliersByBone) {
    Entity* walker = LoadSceneJson(Rig(""));
    ASSERT_NE(walker, nullptr);
    auto bone = [&](const char* path) -> Entity& { return walker->transform().Find(path)->entity(); };
    DamageableBodyPart* headBefore = bone("Hips/Spine/Head").GetComponent<DamageableBodyPart>();

    // The four factors are, in order, those for the head, the torso, the legs and the arms, as the
    // table below shows.
    const auto parts = DamageableBody::DistributeDamageableComponentsInTheBody(walker->GetComponent<bh::Animator>(),
                                                                               5, 1, 0.8f, 0.5f);
    EXPECT_EQ(parts.size(), 6u) << "hips, spine, head, hand, leg (two colliders, one part) and the prop";

    struct Case {
        const char* path;
        bool hasPart;
        float multiplier;
    };
    // The prop is missing from the bone map and falls back to the torso's 1. The head came with a
    // multiplier of 9, which the distribution overwrites with 5, while its other settings stay.
    const Case cases[] = {
        {"Hips", true, 1},           {"Hips/Spine", true, 1},      {"Hips/Spine/Head", true, 5},
        {"Hips/Spine/RightHand", true, 0.5f}, {"Hips/LeftUpperLeg", true, 0.8f}, {"Hips/Prop", true, 1},
        {"Hips/RightFoot", false, 0}, {"Hips/Cloth", false, 0},
    };
    for (const Case& c : cases) {
        Entity& e = bone(c.path);
        DamageableBodyPart* part = e.GetComponent<DamageableBodyPart>();
        ASSERT_EQ(part != nullptr, c.hasPart) << c.path;
        if (!part) {
            // Part and rigid body come together: an object passed over by the distribution gets
            // neither.
            EXPECT_EQ(e.GetComponent<bh::RigidBody>(), nullptr) << c.path;
            continue;
        }
        EXPECT_FLOAT_EQ(part->DamageMultiplier, c.multiplier) << c.path;
        EXPECT_EQ(e.GetComponents<DamageableBodyPart>().size(), 1u) << c.path;
        bh::RigidBody* body = e.GetComponent<bh::RigidBody>();
        ASSERT_NE(body, nullptr) << c.path;
        // A kinematic body is not moved by forces or gravity, so the bones stay where the
        // animation puts them.
        EXPECT_TRUE(body->isKinematic()) << c.path;
        EXPECT_EQ(body->collisionDetection(), bh::CollisionDetection::ContinuousSpeculative) << c.path;
    }
    EXPECT_EQ(bone("Hips/Spine/Head").GetComponent<DamageableBodyPart>(), headBefore) << "an existing part is kept";
    EXPECT_EQ(headBefore->ShootsToRemoveHead, 2);
}

// The component runs the distribution by itself when the scene loads, so the head's 9 from the
// JSON has become the 4 given in HeadDamageIntensity.
TEST_F(BodyPartTest, ABodyOnARigFindsItsPartsAndOneWithoutAnimatorLogsTheError) {
    Entity* walker = LoadSceneJson(Rig(R"(, {"type": "DamageableBody", "HeadDamageIntensity": 4})"));
    ASSERT_NE(walker, nullptr);
    DamageableBody* body = walker->GetComponent<DamageableBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->AllParts.size(), 6u);
    EXPECT_FLOAT_EQ(walker->transform().Find("Hips/Spine/Head")->entity().GetComponent<DamageableBodyPart>()->DamageMultiplier, 4);

    Entity& statue = Create("Statue");
    Entity& arm = Create("Arm", &statue.transform());
    // The arm and its part are finished before the body is added, because the body gathers its
    // parts as it is added; no step runs before the checks.
    arm.SetLayer(15);
    arm.AddComponent<bh::BoxCollider>();
    auto& hand = arm.AddComponent<DamageableBodyPart>();
    auto& statueBody = statue.AddComponent<DamageableBody>();
    EXPECT_TRUE(log().Contains(LogLevel::Error, "Damageable Body: Could not find the Animator, without it it is not "
                                                "possible to distribute the bones normally"));
    ASSERT_EQ(statueBody.AllParts.size(), 1u) << "a part placed by hand still counts";
    EXPECT_EQ(statueBody.AllParts[0].Get(), &hand);
}

// Each of the three calls stops at a different requirement, returns an empty list and logs one
// error, which makes the three counted at the end.
TEST_F(BodyPartTest, DistributionWithoutAnimatorBoneMapOrHipsMakesNothing) {
    EXPECT_TRUE(DamageableBody::DistributeDamageableComponentsInTheBody(nullptr, 5, 1, 0.8f, 0.5f).empty());
    Entity& noMap = Create("NoMap");
    auto& animator = noMap.AddComponent<bh::Animator>();
    // A child called Hips with a fitting collider is not enough: the hips are taken from the bone
    // map, not found by name.
    Entity& hips = Create("Hips", &noMap.transform());
    hips.SetLayer(15);
    hips.AddComponent<bh::BoxCollider>();
    EXPECT_TRUE(DamageableBody::DistributeDamageableComponentsInTheBody(&animator, 5, 1, 0.8f, 0.5f).empty());
    Entity* noHips = LoadSceneJson(R"({"entities": [{"name": "NoHips",
        "components": [{"type": "Animator"}, {"type": "BoneMap", "bones": {"Head": "#self/Head"}}],
        "children": [{"name": "Head", "layer": 15, "components": [{"type": "SphereCollider"}]}]}]})");
    ASSERT_NE(noHips, nullptr);
    EXPECT_TRUE(DamageableBody::DistributeDamageableComponentsInTheBody(noHips->GetComponent<bh::Animator>(), 5, 1,
                                                                        0.8f, 0.5f)
                    .empty());
    EXPECT_EQ(hips.GetComponent<DamageableBodyPart>(), nullptr);
    EXPECT_EQ(log().Count(LogLevel::Error, "Damageable Body"), 3);
}

// ---- The shipped zombies ----

class ZombieHeadTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on half-loaded
    // assets. The message carries the first load error only.
    void SetUp() override {
        bh::LoadResult loaded = assets().LoadFolder(BARNHOLD_ASSETS_DIR);
        ASSERT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front());
    }
    static Entity* HeadOf(Entity& zombie) {
        bh::Transform* head = zombie.transform().Find("Head");
        return head ? &head->entity() : nullptr;
    }
};

// Only the templates named here are checked, so a new kind of zombie has to be added to this list.
constexpr const char* kZombies[] = {"ZombieAverage", "ZombieHunter", "ZombieMini", "ZombieBoss"};

TEST_F(ZombieHeadTest, EveryZombieHasAShootableHeadAboveItsBody) {
    for (const char* kind : kZombies) {
        Entity* zombie = Instantiate(kind);
        ASSERT_NE(zombie, nullptr) << kind;
        zombie->transform().SetPosition(bh::Vec3(0, 0, 0));
        Step();
        Entity* head = HeadOf(*zombie);
        ASSERT_NE(head, nullptr) << kind;
        EXPECT_EQ(head->tag(), "Head") << kind;
        EXPECT_EQ(head->layer(), 27) << kind;
        DamageableBodyPart* part = head->GetComponent<DamageableBodyPart>();
        ASSERT_NE(part, nullptr) << kind;
        EXPECT_FLOAT_EQ(part->DamageMultiplier, 5) << kind;
        EXPECT_EQ(part->Health.Get(), zombie->GetComponent<JUHealth>()) << kind;
        EXPECT_EQ(part->collider.Get(), head->GetComponent<bh::Collider>()) << kind;
        ASSERT_FALSE(part->bodyParts.empty()) << kind;
        // Asserts that the reference is set before it is used, as the next check reads a component
        // through it.
        for (const auto& piece : part->bodyParts) {
            ASSERT_TRUE(piece) << kind;
            EXPECT_NE(piece->GetComponent<bh::MeshRenderer>(), nullptr) << kind << ": the head mesh";
        }
        EXPECT_TRUE(part->BodyPartcles) << kind;

        // Every solid collider takes damage: the root's through its health, the others
        // through a part.
        for (bh::Collider* c : zombie->GetComponentsInChildren<bh::Collider>()) {
            if (c->isTrigger() || !c->enabled()) continue;
            // The root's collider leads straight to the health beside it. A collider on a child
            // has to carry a part, or shots at it would hurt nobody.
            const bool hurts = &c->entity() == zombie ? c->GetComponent<JUHealth>() != nullptr
                                                      : c->GetComponent<DamageableBodyPart>() != nullptr;
            EXPECT_TRUE(hurts) << kind << ": " << c->entity().name();
        }

        // Shots from the front across the head meet the head first; at the chest, the body.
        auto& physics = world().Service<bh::PhysicsWorld>();
        // The rays are cast without a physics step in between, so the colliders must first be
        // brought to where the transforms are now.
        physics.SyncTransforms();
        // The rays are derived from the head's own bounds, so they fit each kind's size. For a box
        // from 1.4 to 1.8 the centre is 1.6 and r is 0.2, giving heights of 1.46, 1.6 and 1.74,
        // all within the sphere's outline.
        const bh::Aabb box = head->GetComponent<bh::Collider>()->bounds();
        const bh::Vec3 centre = (box.min + box.max) * 0.5f;
        const float r = (box.max.y - box.min.y) * 0.5f;
        for (float dy : {-0.7f * r, 0.0f, 0.7f * r}) {
            const bh::Vec3 from(0, centre.y + dy, -5);
            auto hit = physics.CastRay(from, bh::Vec3(0, 0, 1), 10);
            ASSERT_TRUE(hit) << kind;
            EXPECT_EQ(hit->entity(), head) << kind << " at " << dy / r << " of the head's radius";
        }
        auto chest = physics.CastRay(bh::Vec3(0, centre.y * 0.6f, -5), bh::Vec3(0, 0, 1), 10);
        ASSERT_TRUE(chest) << kind;
        EXPECT_EQ(chest->entity(), zombie) << kind;
        // The kinds all stand at the origin in turn; one left on would catch the rays meant for
        // the next.
        zombie->SetActive(false);
    }
}

TEST_F(ZombieHeadTest, AHeadShotOffIsWholeWhenTheZombieComesBackFromItsPool) {
    bh::ObjectPool* pool = bh::PoolRef(assets().GetTemplate("ZombieAverage")).Get(world());
    ASSERT_NE(pool, nullptr);
    Entity* zombie = pool->Take(bh::Vec3(0, 0, 0));
    ASSERT_NE(zombie, nullptr);
    Step();
    Entity* head = HeadOf(*zombie);
    ASSERT_NE(head, nullptr);
    DamageableBodyPart* part = head->GetComponent<DamageableBodyPart>();
    ASSERT_NE(part, nullptr);
    JUHealth* health = zombie->GetComponent<JUHealth>();
    ASSERT_NE(health, nullptr);
    // Raised after the first step so that the opening hit, 20 x 5 = 100, takes the head off
    // without killing.
    health->MaxHealth = health->Health = 1000;

    part->DoDamage(20);
    EXPECT_TRUE(part->IsRemoved());
    EXPECT_FALSE(head->GetComponent<bh::Collider>()->enabled());
    EXPECT_FALSE(part->bodyParts.front()->activeSelf());

    part->DoDamage(1000);
    // The death counter adds a frame time per 0.02 s wait, so the release comes well after 6.5 s.
    for (int i = 0; i < 20 * 64 && zombie->activeSelf(); ++i) Step();
    ASSERT_FALSE(zombie->activeSelf()) << "released to its pool";
    // It must be the very same object, because the checks after it still look through the head and
    // part pointers taken in its first life.
    Entity* again = pool->Take(bh::Vec3(0, 0, 0));
    ASSERT_EQ(again, zombie);
    Step();
    EXPECT_FALSE(part->IsRemoved());
    EXPECT_TRUE(head->GetComponent<bh::Collider>()->enabled());
    EXPECT_TRUE(part->bodyParts.front()->activeSelf());
    EXPECT_EQ(part->ShootsToRemoveHead, 1);
}

}  // namespace
}  // namespace barnhold
