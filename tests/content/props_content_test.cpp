// The barn alarm, the props and the jump pad as every shipped level has them: the alarm zone
// round the barn with its sound, indicator and the HUD's alarm text, barrels and a hive that
// break from their health, the bee's body, and a jump pad landing on the hay tower's top.
#include "building/barrel.h"
#include "building/bee.h"
#include "building/jump_pad.h"
#include "combat/health.h"
#include "platform/audio/audio_source.h"
#include "audio/sound_settings.h"
#include "platform/physics/colliders.h"
#include "platform/physics/geometry.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/indicator.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/alarm.h"
#include "session/game.h"
#include "shipped_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

// Adds one helper for events wired in the content: whether an event calls a given operation on a
// given component.
class PropsContentTest : public ShippedContentTest {
protected:
    // Targets are compared by identity, so an event bound to the same operation on another barrel
    // or hive does not match. Further bindings on the event are allowed.
    static bool Binds(const WiredEvent& event, const Component* target, const std::string& op) {
        return std::any_of(event.bindings().begin(), event.bindings().end(), [&](const EventBinding& b) {
            return b.target.Get() == target && b.operation == op;
        });
    }
};

// Checks only how each level is set up after opening; the two tests that follow set the pad, the
// barrel and the hive going.
TEST_F(PropsContentTest, EveryLevelHasItsAlarmPropsAndJumpPad) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        EXPECT_EQ(ProblemsAbout({"AlarmBarn", "Trampoline", "HiveReleaseBee", "GiantBee", "Barrel"}), "");

        const std::vector<AlarmBarn*> alarms = world().FindAll<AlarmBarn>();
        // Exactly one alarm per level, asserted because the next line takes the first element.
        ASSERT_EQ(alarms.size(), 1u);
        const AlarmBarn& alarm = *alarms[0];
        // The text's time may equal the alarm's time but not exceed it.
        EXPECT_LE(alarm.AlarmTimeText, alarm.AlarmTime);
        EXPECT_FALSE(alarm.AlarmText.empty());
        EXPECT_NE(alarm.AudioClip, nullptr);
        EXPECT_NE(alarm.vfxAlarm.Get(), nullptr);
        ASSERT_NE(alarm.indicatorTarget.Get(), nullptr);
        EXPECT_FALSE(alarm.indicatorTarget->enabled()) << "no arrow before the first alarm";
        const Collider* zone = alarm.GetComponent<Collider>();
        ASSERT_NE(zone, nullptr);
        EXPECT_TRUE(zone->isTrigger());
        // The point is fixed near the world's origin, so this relies on the barn standing there in
        // every level.
        EXPECT_TRUE(zone->bounds().Contains(Vec3(0, 1, 0))) << "round the barn";
        ASSERT_NE(alarm.audioSource.Get(), nullptr);
        EXPECT_NE(alarm.GetComponent<ApplySettingsToSourse>(), nullptr);
        const Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->ZombieAlarmText.Get(), nullptr);
        // The alarm and the session have to share one text group, or the check of its alpha below
        // would say nothing about what the alarm shows.
        EXPECT_EQ(alarm.alarmTextCanvas.Get(), game->ZombieAlarmText.Get());
        EXPECT_NE(alarm.alarmTextComponent.Get(), nullptr);
        EXPECT_EQ(game->ZombieAlarmText->alpha(), 0) << "hidden until an alarm";

        const std::vector<BarrelDestructable*> barrels = world().FindAll<BarrelDestructable>();
        // Levels may hold any number of barrels above zero, unlike the single hive and the single
        // pad.
        EXPECT_FALSE(barrels.empty());
        for (const BarrelDestructable* barrel : barrels) {
            const JUHealth* health = barrel->GetComponent<JUHealth>();
            ASSERT_NE(health, nullptr);
            // The barrel does not watch its own health: the death event has to call Explode on
            // this same barrel, or it would never go off when shot.
            EXPECT_TRUE(Binds(health->OnDeath, barrel, "Explode"));
            EXPECT_TRUE(barrel->CompareTag("Distractable"));
            EXPECT_GT(barrel->explosionDamage, 0);
            EXPECT_GT(barrel->explosionRadius, 0);
            EXPECT_NE(barrel->explosionParticles, nullptr);
        }

        const std::vector<HiveReleaseBee*> hives = world().FindAll<HiveReleaseBee>();
        ASSERT_EQ(hives.size(), 1u);
        const JUHealth* hiveHealth = hives[0]->GetComponent<JUHealth>();
        ASSERT_NE(hiveHealth, nullptr);
        EXPECT_TRUE(Binds(hiveHealth->OnDeath, hives[0], "OnHiveDestroy"));
        EXPECT_TRUE(hives[0]->CompareTag("Distractable"));
        ASSERT_NE(hives[0]->giantBee, nullptr);

        const std::vector<Trampoline*> pads = world().FindAll<Trampoline>();
        ASSERT_EQ(pads.size(), 1u);
        const Trampoline& pad = *pads[0];
        // Asserted because back() on an empty vector is undefined.
        ASSERT_FALSE(pad.flightPoints.empty());
        const Entity* tower = world().FindByName("Level/Props/Tower");
        ASSERT_NE(tower, nullptr);
        const Collider* towerBox = tower->GetComponent<Collider>();
        ASSERT_NE(towerBox, nullptr);
        const Aabb top = towerBox->bounds();
        const Vec3 landing = pad.flightPoints.back();
        EXPECT_GE(landing.y, top.max.y) << "on the tower's top";
        // With a tower top at 6, a last point from 6 to 6.5 passes, while 5.9 would end inside the
        // tower and 6.6 too far above it.
        EXPECT_LE(landing.y, top.max.y + 0.5f);
        // Strict comparisons, so a landing exactly on the edge fails.
        EXPECT_TRUE(landing.x > top.min.x && landing.x < top.max.x && landing.z > top.min.z &&
                    landing.z < top.max.z);
        // The player is made when the scene is created, so the pad has to have its body by the
        // time Open returns.
        EXPECT_NE(pad.playerRb.Get(), nullptr);
        // One sprite for each flight point, so a path edited without its sprites fails.
        EXPECT_EQ(pad.flightSprites.size(), pad.flightPoints.size());
    }
}

// The player, with the character kit in charge of its body, bounced by the pad of each
// level, ends its flight standing on the hay tower.
TEST_F(PropsContentTest, ThePadLandsThePlayerOnTheTower) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.5));
        Trampoline* pad = world().FindFirst<Trampoline>();
        ASSERT_NE(pad, nullptr);
        RigidBody* body = pad->playerRb.Get();
        ASSERT_NE(body, nullptr);
        Collider* playerCollider = body->GetComponent<Collider>();
        ASSERT_NE(playerCollider, nullptr);
        // Puts the player beside the pad directly, so the test needs no walking or jumping to get
        // there.
        body->transform().SetPosition(pad->transform().position() + Vec3(0, 0.5f, -1.5f));
        // The contact is made by hand with only the collider and the body filled in. A handler
        // that comes to read more of the Collision needs those fields set here too.
        Collision hit;
        hit.collider = playerCollider;
        hit.body = body;
        pad->OnCollisionEnter(hit);
        ASSERT_TRUE(pad->isFlying);
        // A flight of 1.5 seconds gets 3.1 seconds here, so the flag is read well after the
        // planned end.
        StepSeconds(2 * pad->_flightDuration + 0.1);
        EXPECT_FALSE(pad->isFlying);
        // One more second under the character kit and physics, so the player has to stay on the
        // top and not just pass over it.
        StepSeconds(1);
        const Aabb top = world().FindByName("Level/Props/Tower")->GetComponent<Collider>()->bounds();
        const Vec3 at = body->transform().position();
        // Compares the body's origin with the tower's top, which works because the player's origin
        // is at its feet.
        EXPECT_NEAR(at.y, top.max.y, 0.3f) << at.x << " " << at.z;
        EXPECT_TRUE(at.x > top.min.x && at.x < top.max.x && at.z > top.min.z && at.z < top.max.z)
            << at.x << " " << at.z;
    }
}

// Broken by their health as shots would break them: a barrel blows up a zombie beside it,
// the hive lets its bee out and goes.
TEST_F(PropsContentTest, ABarrelAndTheHiveBreakFromTheirHealth) {
    constexpr double kDeathCheck = 0.1;  // a health tells its death a moment after the blow
    ASSERT_TRUE(Open(kLevelScenes[0], 0.5));
    BarrelDestructable* barrel = world().FindFirst<BarrelDestructable>();
    ASSERT_NE(barrel, nullptr);
    Entity* zombie = Instantiate("ZombieAverage");
    ASSERT_NE(zombie, nullptr);
    // The distance of 1.5 has to stay within the barrel's explosionRadius, or the blast would miss
    // the zombie.
    zombie->transform().SetPosition(barrel->transform().position() + Vec3(1.5f, 0, 0));
    Step();
    JUHealth* zombieHealth = zombie->GetComponent<JUHealth>();
    ASSERT_NE(zombieHealth, nullptr);
    // Read after the step, so only what happens from the blow onwards can lower it.
    const float before = zombieHealth->Health;
    // A handle turns false once its entity is destroyed, where a plain pointer would dangle.
    Handle<Entity> barrelEntity = &barrel->entity();
    // Explode is not called directly: the damage empties the health, its death event fires and the
    // wired binding does the rest.
    barrel->GetComponent<JUHealth>()->DoDamage(1000, Vec3(0, 0, 0));
    StepSeconds(kDeathCheck);
    EXPECT_FALSE(barrelEntity);
    EXPECT_LT(zombieHealth->Health, before);

    HiveReleaseBee* hive = world().FindFirst<HiveReleaseBee>();
    ASSERT_NE(hive, nullptr);
    Handle<Entity> hiveEntity = &hive->entity();
    hive->GetComponent<JUHealth>()->DoDamage(1000, Vec3(0, 0, 0));
    StepSeconds(kDeathCheck);
    EXPECT_EQ(world().FindAll<GiantBee>().size(), 1u);
    // The bee has to be out after the first wait, while the hive's own entity gets this extra time
    // to disappear.
    StepSeconds(0.2);
    EXPECT_FALSE(hiveEntity);
}

// Needs no level: the bee is instantiated alone and only its parts are read.
TEST_F(PropsContentTest, TheBeeFliesOnADynamicBodyWithoutGravity) {
    Entity* bee = Instantiate("GiantBee");
    ASSERT_NE(bee, nullptr);
    const RigidBody* body = bee->GetComponent<RigidBody>();
    ASSERT_NE(body, nullptr);
    // A dynamic body is moved by its velocity and still collides, and without gravity it does not
    // sink between updates.
    EXPECT_FALSE(body->isKinematic());
    EXPECT_FALSE(body->useGravity());
    const GiantBee* giant = bee->GetComponent<GiantBee>();
    ASSERT_NE(giant, nullptr);
    EXPECT_NE(giant->animator.Get(), nullptr);
    EXPECT_NE(giant->beeSourse.Get(), nullptr);
    EXPECT_NE(giant->beeExplosionClip, nullptr);
    EXPECT_GT(giant->lifetime, 0);
    // Each source needs the component on its own entity, children included; one on the root would
    // not cover a source below it.
    for (const AudioSource* s : bee->GetComponentsInChildren<AudioSource>(true))
        EXPECT_NE(s->GetComponent<ApplySettingsToSourse>(), nullptr);
}

}  // namespace
}  // namespace barnhold::test
