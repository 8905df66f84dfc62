/*
 * Drives a player character through a small JSON level and checks what is left on the body, the
 * animator, the particles, the health and the HUD. Load turns the two JSON texts into a level and
 * fills the fixture's pointers; the tests then call the player directly or set the kit's state by
 * hand, let time pass with Step and StepSeconds, and read the results. Stored settings must be in
 * place before Load, since the player takes them up while loading. Pushes are measured per fixed
 * step through a probe on the same entity.
 */
#include "player/player.h"

#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/damage_overlay.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particles.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using namespace bh;

// Sits after Player on the character: sees the velocity each fixed step leaves for the
// physics step, so every write of Player's fixed step (and of the kit's before it) shows.
class VelocityProbe : public Component {
public:
    // One entry per fixed step with a body. Tests clear it right before the stretch they measure,
    // so that index i is the i-th fixed step after the clear.
    std::vector<Vec3> seen;
    void OnFixedStep() override {
        if (RigidBody* body = GetComponent<RigidBody>()) seen.push_back(body->velocity());
    }
};

// The reload layer is the fifth, as the character templates have it.
constexpr const char* kController = R"({"type": "AnimatorController", "name": "Hero",
  "parameters": [{"name": "Reload", "type": "trigger"}, {"name": "ReloadSpeed", "type": "float", "default": 1}],
  "clips": [{"name": "Idle", "length": 2, "loop": true}, {"name": "ReloadRifle", "length": CLIP}],
  "layers": [
    {"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle"}]},
    {"name": "L1", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle"}]},
    {"name": "L2", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle"}]},
    {"name": "L3", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle"}]},
    {"name": "Hands", "defaultState": "Empty", "states": [
      {"name": "Empty", "clip": "Idle", "transitions": [{"to": "Reloading", "conditions": [{"param": "Reload"}]}]},
      {"name": "Reloading", "clip": "RELOADCLIP", "tag": "Reload", "speedParameter": "ReloadSpeed",
       "transitions": [{"to": "Empty", "exitTime": 1}]}]}]})";

// Gravity is off, so that it never blurs a vertical velocity. Other figures come back in the
// expectations: speed 4, health 100, and the session at (10, 2, -4), above which a fallen player
// lands at height 3.
constexpr const char* kScene = R"({"entities": [
  {"name": "Overlay", "components": [{"type": "DamageOverlay"}]},
  {"name": "HUD", "children": [
    {"name": "Reload", "components": [{"type": "UiGroup"}]},
    {"name": "ReloadBar", "components": [{"type": "UiImage"}]}]},
  {"name": "Session", "position": [10, 2, -4], "components": [
    {"type": "Game", "LevelController": "#/Session/LevelController", "reloadingText": "#/HUD/Reload",
     "reloadGunFill": "#/HUD/ReloadBar"},
    {"type": "LevelController"}]},
  {"name": "Hero", "tag": "Player", "position": [0, 1, 0], "components": [
    {"type": "RigidBody", "useGravity": false},
    {"type": "JUHealth", "MaxHealth": 100, "Health": 100},
    {"type": "Animator", "controller": "@AnimatorController/Hero"},
    {"type": "KitCharacter", "moveSpeed": 4},
    {"type": "Player", "characterController": "#self", "resurrectingPig": "#/Hero/Pig",
     "stinkParticle": "#/Hero/Stink", "speedParticle": "#/Hero/Speed"}],
   "children": [
     {"name": "Pig", "active": false},
     {"name": "Stink", "components": [{"type": "ParticleSystem", "playOnEnable": false}]},
     {"name": "Speed", "components": [{"type": "ParticleSystem", "playOnEnable": false}]}]}]})";

// Owns the settings store that the loaded components see and caches the hero's components. The
// cached pointers belong to the latest Load; after DestroyAllNow they may not be used until Load
// has run again.
class PlayerTest : public test::SceneFixture, public ::testing::Test {
protected:
    PlayerTest() {
        SettingsStore::SetCurrent(&store);
        world().Service<Input>();  // the kit's character reads it
    }
    // Runs before the store member and the base fixture are destroyed, so whatever the base tears
    // down later finds no current store instead of one that is already gone.
    ~PlayerTest() override { SettingsStore::SetCurrent(nullptr); }

    // Loads the level with a reload clip of `clipLength` seconds (none: no such clip).
    void Load(std::optional<float> clipLength = 2.4f) {
        std::string controller = kController;
        // Swaps the first occurrence only. The text must be present: when find returns npos,
        // std::string::replace throws std::out_of_range.
        auto replace = [&](const std::string& what, const std::string& with) {
            controller.replace(controller.find(what), what.size(), with);
        };
        replace("CLIP", clipLength ? std::to_string(*clipLength) : "1");
        replace("RELOADCLIP", clipLength ? "ReloadRifle" : "Other");
        // The clip stays, 1 s long, and only its name changes, so the Reloading state still has
        // something to play while a search for ReloadRifle finds nothing.
        if (!clipLength) replace("\"name\": \"ReloadRifle\"", "\"name\": \"Other\"");
        // Each load its own controller asset, so a test can load the level again.
        const std::string name = "Hero" + std::to_string(loads_++);
        replace("\"name\": \"Hero\"", "\"name\": \"" + name + "\"");
        std::string scene = kScene;
        // 23 is the length of AnimatorController/Hero; the leading @ stays. The number has to
        // change together with that text.
        scene.replace(scene.find("AnimatorController/Hero"), 23, "AnimatorController/" + name);
        // The ASSERT macros return from the function on failure, which is why Load has to return
        // void.
        ASSERT_TRUE(AddAssets(name + ".json", controller).ok);
        ASSERT_NE(LoadSceneJson(scene), nullptr);
        Entity* hero = world().FindByName("Hero");
        ASSERT_NE(hero, nullptr);
        player = hero->GetComponent<Player>();
        character = hero->GetComponent<KitCharacter>();
        health = hero->GetComponent<JUHealth>();
        body = hero->GetComponent<RigidBody>();
        animator = hero->GetComponent<Animator>();
        probe = &hero->AddComponent<VelocityProbe>();
        game = Game::Instance();
        ASSERT_TRUE(player && character && health && body && animator && game);
    }
    ParticleSystem* Particles(const char* name) {
        return world().FindByName(std::string("Hero/") + name)->GetComponent<ParticleSystem>();
    }
    // False when the pig is switched off and also when the hero has no such child.
    bool PigShown() {
        Entity* hero = world().FindByName("Hero");
        Transform* pig = hero->transform().Find("Pig");
        return pig && pig->entity().activeSelf();
    }
    UiGroup* Panel() { return world().FindByName("HUD/Reload")->GetComponent<UiGroup>(); }
    UiImage* Bar() { return world().FindByName("HUD/ReloadBar")->GetComponent<UiImage>(); }

    int loads_ = 0;
    SettingsStore store;
    Player* player = nullptr;
    KitCharacter* character = nullptr;
    JUHealth* health = nullptr;
    RigidBody* body = nullptr;
    Animator* animator = nullptr;
    VelocityProbe* probe = nullptr;
    Game* game = nullptr;
};

// The bonus goes on top of the 100 in the scene: 100 + 30 = 130. A stored 0 and no stored value
// both leave 100; the trace shows -1 for no value.
TEST_F(PlayerTest, TheBoughtHealthBonusRaisesTheTemplatesMaximumOnceAndStartsFull) {
    struct Case {
        std::optional<int> bonus;
        float expected;
    };
    for (const Case& c : {Case{std::nullopt, 100}, Case{30, 130}, Case{0, 100}}) {
        SCOPED_TRACE(c.bonus ? *c.bonus : -1);
        // The previous hero and session have to be gone before the next level comes, as Load finds
        // them by name and through Game::Instance.
        world().DestroyAllNow();
        Step();
        store.DeleteAll();
        // Has to precede Load: the expectations follow it without a frame in between, so the bonus
        // must be applied while loading.
        if (c.bonus) store.SetInt(Player::kSettingsKey, *c.bonus);
        Load();
        EXPECT_FLOAT_EQ(health->MaxHealth, c.expected);
        EXPECT_FLOAT_EQ(health->Health, c.expected);
        StepSeconds(1);  // the repeating health check changes nothing
        EXPECT_FLOAT_EQ(health->Health, c.expected);
        EXPECT_FALSE(health->IsDead);
    }
}

// Speeds are the default 4 times the effect: 4 * 2 = 8, 4 * 0.25 = 1. An effect of 0 does not stop
// the hero but gives 2. Below 1 the stink plays, above 1 the speed particles, at exactly 1
// neither.
TEST_F(PlayerTest, SpeedChangesScaleTheDefaultSpeedWithTheirParticlesAndEndStep) {
    struct Case {
        float seconds, effect, speed;
        bool stink, speedUp;
    };
    const Case cases[] = {{3, 2, 8, false, true}, {5, 0, 2, true, false}, {2, 1, 4, false, false},
                          {1, 0.25f, 1, true, false}};
    Load();
    Step();
    EXPECT_FLOAT_EQ(player->defaultSpeed, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        player->SlowDownForSeconds(c.seconds, c.effect);
        EXPECT_FLOAT_EQ(character->moveSpeed, c.speed);
        EXPECT_EQ(Particles("Stink")->isPlaying(), c.stink);
        EXPECT_EQ(Particles("Speed")->isPlaying(), c.speedUp);
        EXPECT_FLOAT_EQ(player->slowSpeed, c.speed);
        // Looks at both sides of the end with two 64ths of a second to spare: for 3 s at 2.96875 s
        // and at 3.03125 s.
        StepSeconds(c.seconds - 2.0 / 64);
        EXPECT_FLOAT_EQ(character->moveSpeed, c.speed);
        StepSeconds(4.0 / 64);
        EXPECT_FLOAT_EQ(character->moveSpeed, 4);
        EXPECT_FALSE(Particles("Stink")->isPlaying());
        EXPECT_FALSE(Particles("Speed")->isPlaying());
        // For an effect of 1 the move speed is 4 before and after, so only slowSpeed going from 4
        // back to 2 reveals the end.
        EXPECT_FLOAT_EQ(player->slowSpeed, 2);  // the end step ran, also for an effect of 1
    }
}

// The slowdown starts at second 0 and would last until 5; the boost starts at second 1 and ends at
// 4. Replacing an effect does not stop its particles, so both systems play until the end step of
// the boost stops them together.
TEST_F(PlayerTest, HealFoodDuringPoopReplacesItAndItsEndStopsThePoopsStink) {
    Load();
    Step();
    player->SlowDownForSeconds(5, 0.5f);
    StepSeconds(1);
    player->SlowDownForSeconds(3, 2);
    // The boost scales the default speed, not the slowed one: 4 * 2 = 8, where 2 * 2 would give 4.
    EXPECT_FLOAT_EQ(character->moveSpeed, 8);
    EXPECT_TRUE(Particles("Stink")->isPlaying());
    EXPECT_TRUE(Particles("Speed")->isPlaying());
    StepSeconds(2.95);
    EXPECT_FLOAT_EQ(character->moveSpeed, 8);
    EXPECT_TRUE(Particles("Stink")->isPlaying());
    StepSeconds(0.1);  // second 4
    EXPECT_FLOAT_EQ(character->moveSpeed, 4);
    EXPECT_FALSE(Particles("Stink")->isPlaying());
    EXPECT_FALSE(Particles("Speed")->isPlaying());
    // The replaced poop never comes back to restore or slow anything.
    character->moveSpeed = 6;
    // Runs from about second 4 to second 6, past second 5 where the slowdown would have ended. No
    // effect here sets 6, so a late write of 4 or 2 would show.
    StepSeconds(2);
    EXPECT_FLOAT_EQ(character->moveSpeed, 6);
}

// Fixed steps last 0.02 s, so a push of 0.5 s covers 25 of them. The Move stick stays held
// throughout, which makes (4, 0) the sign that the kit is in control of the body.
TEST_F(PlayerTest, AKnockbackReplacesTheHorizontalVelocityAndFadesOverItsFixedSteps) {
    Load();
    // Move held: the kit's own fixed step asks for 4 along +X every step.
    world().Service<Input>().SetJoystick("Move", Vec2(1, 0));
    StepSeconds(0.1);
    auto horizontal = [](const Vec3& v) { return Vec2(v.x, v.z); };

    // No duration: nothing is written over the kit's velocity.
    player->ApplyKnockback(Vec3(0, 0, 1), 10, 0);
    probe->seen.clear();
    StepSeconds(0.1);
    ASSERT_FALSE(probe->seen.empty());
    for (const Vec3& v : probe->seen) EXPECT_NEAR(Distance(horizontal(v), Vec2(4, 0)), 0, 1e-4);

    // A zero direction holds the horizontal velocity at zero for the push's 25 steps,
    // the vertical part kept; then the kit's movement has the body again.
    body->SetVelocity(Vec3(4, -3, 0));
    // A zero vector cannot be scaled to length 1; the push still runs its time, with a horizontal
    // velocity of 0.
    player->ApplyKnockback(Vec3(0, 0, 0), 10, 0.5f);
    probe->seen.clear();
    StepSeconds(0.6);
    // 0.6 s is about 30 fixed steps; 27 are enough for the 25 of the push and a look at what
    // follows.
    ASSERT_GE(probe->seen.size(), 27u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_NEAR(Distance(horizontal(probe->seen[i]), Vec2(0, 0)), 0, 1e-5) << i;
        EXPECT_NEAR(probe->seen[i].y, -3, 1e-4) << i;
    }
    // Index 25 is the 26th step, the first one after the push.
    EXPECT_NEAR(Distance(horizontal(probe->seen[25]), Vec2(4, 0)), 0, 1e-4);

    // A push of 10 along the direction, 4 % less each step: 3.75 at the 25th and last.
    player->ApplyKnockback(Vec3(0, 0, 2), 10, 0.5f);
    probe->seen.clear();
    StepSeconds(0.6);
    ASSERT_GE(probe->seen.size(), 27u);
    // The direction (0, 0, 2) counts as a unit vector, so the push starts at 10 and not at 20.
    // Step i leaves 10 * 0.96^i: 10, 9.6, 9.216 and so on. X stays 0 although the kit asks for 4,
    // because the push replaces the horizontal velocity instead of adding to it.
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(Distance(horizontal(probe->seen[i]), Vec2(0, 10 * std::pow(0.96f, i))), 0, 1e-3) << i;
    EXPECT_NEAR(probe->seen[24].z, 3.754, 1e-3);
    EXPECT_LE(player->knockbackTimer, 0);
    for (size_t i = 25; i < probe->seen.size(); ++i)
        EXPECT_NEAR(Distance(horizontal(probe->seen[i]), Vec2(4, 0)), 0, 1e-4) << i;

    // A new push replaces the one in progress.
    player->ApplyKnockback(Vec3(1, 0, 0), 6, 0.5f);
    player->ApplyKnockback(Vec3(-1, 0, 0), 4, 0.2f);
    probe->seen.clear();
    StepSeconds(0.02);
    ASSERT_FALSE(probe->seen.empty());
    // The second push alone gives -4; a sum of the two would give 2, the first one 6.
    EXPECT_FLOAT_EQ(probe->seen[0].x, -4);
}

// The limit lies between -4.9 and -5.2. The landing point is the session's position raised by 1:
// (10, 2, -4) becomes (10, 3, -4).
TEST_F(PlayerTest, FallingBelowTheLimitReturnsAboveTheSessionInTheSameFrameKeepingVelocity) {
    Load();
    Step();
    struct Case {
        float y;
        bool reset;
    };
    for (const Case& c : {Case{-4.9f, false}, Case{-5.2f, true}, Case{-300, true}}) {
        SCOPED_TRACE(c.y);
        Transform& t = player->transform();
        t.SetPosition(Vec3(3, c.y, 3));
        // At rest and without gravity the body stays where it was put, so a change of place comes
        // from the return alone.
        body->SetVelocity(Vec3(0, 0, 0));
        Step();
        Vec3 at = t.position();
        if (c.reset) {
            EXPECT_FLOAT_EQ(at.x, 10);
            EXPECT_FLOAT_EQ(at.y, 3);
            EXPECT_FLOAT_EQ(at.z, -4);
        } else {
            EXPECT_FLOAT_EQ(at.y, c.y);
        }
    }
    // The velocity at the fall is kept.
    player->transform().SetPosition(Vec3(0, -6, 0));
    body->SetVelocity(Vec3(1, -12, 0));
    Step();
    EXPECT_FLOAT_EQ(player->transform().position().y, 3);
    EXPECT_NEAR(body->velocity().y, -12, 1e-4);
}

// The multiplier is the clip length divided by the gun's reload time: 2.4 / 4.8 = 0.5 plays the
// clip at half pace, 1.2 / 0.6 = 2 at double pace, so that the clip lasts as long as the reload.
TEST_F(PlayerTest, ReloadPlaysTheClipAtTheGunsPaceAndTheBarFollowsIt) {
    struct Case {
        float clip, reload, multiplier;
    };
    for (const Case& c : {Case{2.4f, 4.8f, 0.5f}, Case{1.2f, 0.6f, 2}}) {
        SCOPED_TRACE(c.clip);
        world().DestroyAllNow();
        Step();
        Load(c.clip);
        StepSeconds(0.1);
        // Until the clip has been read the default of 2.4 stands. Only the case with the 1.2 s
        // clip can tell the two apart.
        EXPECT_FLOAT_EQ(player->baseReloadTime, 2.4f);  // read 0.2 s after creation
        StepSeconds(0.15);
        EXPECT_FLOAT_EQ(player->baseReloadTime, c.clip);
        EXPECT_EQ(Panel()->alpha(), 0);  // hidden on the first frame
        // Called after the clip length is known: with the default still in place, 0.6 would give
        // 2.4 / 0.6 = 4 instead of 2.
        player->SetReloadSpeed(c.reload);
        EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, c.multiplier);

        // Two separate signals: isReloading drives the panel, the trigger moves the animator into
        // the Reloading state whose progress the bar shows.
        character->isReloading = true;
        animator->SetTrigger("Reload");
        Step();
        EXPECT_TRUE(player->reloading);
        EXPECT_TRUE(Panel()->interactable);
        StepSeconds(0.25);
        EXPECT_FLOAT_EQ(Panel()->alpha(), 1);
        EXPECT_FLOAT_EQ(animator->GetFloat("ReloadSpeed"), c.multiplier);
        // Half-way through the reload by the gun's time the bar is half full (the state
        // is entered a frame or two after the trigger).
        StepSeconds(c.reload / 2 - 0.25 - 1.0 / 64);
        AnimationStateInfo state = animator->CurrentState(Player::kReloadLayer);
        ASSERT_TRUE(state.HasTag("Reload"));
        // The waits since the trigger add up to half the reload, 2.4 s of 4.8 s or 0.3 s of 0.6 s.
        // The margin is three 64ths of a second as a share of the reload: about 0.01 and 0.08.
        EXPECT_NEAR(Bar()->fillAmount(), 0.5, 3.0 / 64 / c.reload);
        // The bar may differ from the state by what the clip advances in 1/64 s, for the second
        // case 2 / 1.2 / 64 = 0.026.
        EXPECT_NEAR(Bar()->fillAmount(), state.normalizedTime, 1.0 / 64 * c.multiplier / c.clip + 1e-4);

        // The kit ends the reload: the panel goes; the bar follows the clip until it ends.
        character->isReloading = false;
        Step();
        EXPECT_FALSE(player->reloading);
        EXPECT_FALSE(Panel()->interactable);
        // The second half of the clip and a little more, enough for the state to leave through its
        // exit time.
        StepSeconds(c.reload / 2 + 0.1);
        EXPECT_FLOAT_EQ(Bar()->fillAmount(), 0);
        EXPECT_FLOAT_EQ(animator->GetFloat("ReloadSpeed"), 1);
        EXPECT_FLOAT_EQ(Panel()->alpha(), 0);
    }
}

// The clip in the controller is called Other here, so the search by name fails. The Russian
// message says that the animation named ReloadRifle was not found; its count must stay 1 over a
// whole second of frames.
TEST_F(PlayerTest, AMissingReloadClipWarnsOnceAndKeepsTheDefaultTime) {
    Load(std::nullopt);
    StepSeconds(1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "Анимация с именем ReloadRifle не найдена!"), 1);
    EXPECT_FLOAT_EQ(player->baseReloadTime, 2.4f);
    player->SetReloadSpeed(1.2f);
    // Worked out from the default: 2.4 / 1.2 = 2.
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, 2);
}

TEST_F(PlayerTest, AReloadTimeOfZeroOrLessKeepsTheMultiplierWithAWarning) {
    Load();
    StepSeconds(0.5);
    player->SetReloadSpeed(4.8f);
    // NaN is in the list because it compares false with everything: a check for values of 0 or
    // less alone would let it through.
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        log().Clear();
        player->SetReloadSpeed(bad);
        EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, 0.5f) << bad;
        EXPECT_EQ(log().Count(LogLevel::Warning, "reload time"), 1) << bad;
    }
}

// Health starts at 130, is 90 after the blow of 40 and runs out with the 200. The later blows of
// 10 hit a dead hero, one in the same frame and one afterwards, and must not start a second
// countdown, which would show in the log.
TEST_F(PlayerTest, DeathStartsOneKnockOutWithThePigAndRespawnBringsTheCharacterBackFull) {
    store.SetInt(Player::kSettingsKey, 30);
    Load();
    StepSeconds(0.1);
    DamageOverlay* overlay = DamageOverlay::Find(world());
    ASSERT_NE(overlay, nullptr);
    health->DoDamage(40, Vec3(0));
    EXPECT_EQ(overlay->flashCount(), 1u);  // the kit's flash at every blow
    EXPECT_FALSE(game->knockOutRunning());

    health->DoDamage(200, Vec3(0));
    health->DoDamage(10, Vec3(0));
    StepSeconds(0.1);
    EXPECT_TRUE(health->IsDead);
    EXPECT_TRUE(game->knockOutRunning());
    EXPECT_TRUE(PigShown());
    EXPECT_EQ(log().Count("a knock-out countdown already runs"), 0);
    health->DoDamage(10, Vec3(0));
    StepSeconds(1);
    EXPECT_EQ(log().Count("a knock-out countdown already runs"), 0);

    // The countdown ends in the respawn: health full, its bonus kept, the pig gone.
    StepSeconds(4.5);
    EXPECT_FALSE(game->knockOutRunning());
    EXPECT_FALSE(PigShown());
    // 130, not 100 and not 160: the respawn neither drops the bonus nor adds it again.
    EXPECT_FLOAT_EQ(health->Health, 130);
    EXPECT_FLOAT_EQ(health->MaxHealth, 130);
    EXPECT_FALSE(health->IsDead);

    // A respawn of a living player (the defeat calls it) changes nothing but the health.
    health->DoDamage(20, Vec3(0));
    player->Respawn();
    EXPECT_FLOAT_EQ(health->Health, 130);
    EXPECT_FALSE(PigShown());
}

// The entity carries a Player and nothing else, and stands at -10, below the fall limit, so a
// return is due but has no session to go to. The doubled calls and the many frames show that a
// missing part is reported once, not per call or per frame.
TEST_F(PlayerTest, MissingPartsWarnOnceEachAndSkipOnlyWhatNeedsThem) {
    Entity& e = Create("Lonely");
    e.transform().SetPosition(Vec3(0, -10, 0));
    Player& lonely = e.AddComponent<Player>();
    StepSeconds(0.5);
    lonely.SlowDownForSeconds(1, 2);
    lonely.SlowDownForSeconds(1, 2);
    lonely.ApplyKnockback(Vec3(1, 0, 0), 5, 0.5f);
    lonely.Respawn();
    lonely.Respawn();
    StepSeconds(1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no character controller"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no level session"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no rigid body"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no health component"), 1);
    EXPECT_FLOAT_EQ(e.transform().position().y, -10);  // nowhere to return to
    EXPECT_LE(lonely.knockbackTimer, 0);               // the push still runs out
}

}  // namespace
}  // namespace barnhold
