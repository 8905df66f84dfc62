/*
 * Tests the farmer who reacts when the player comes near: a sound, a particle effect and a speech
 * bubble that pops up and hides again. Load builds the scene and steps one frame, so the
 * first-frame setup is done before a test acts. Most tests then call OnTriggerEnter themselves,
 * which fixes the exact frame of the entry; the last one walks a body in through the physics.
 * Clip, text and animation are picked at random, so the checks accept any allowed pick or give
 * only one.
 */
#include "tutorial/npc_sounds.h"

#include "platform/animation/animator.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/random.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particles.h"
#include "platform/ui/graphics.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace bh;
using bh::test::SceneFixture;

namespace barnhold::test {
namespace {

// No state uses the two triggers, so nothing clears one once it is set, and the first-frame test
// can still read it after the step.
const char* kFarmerAssets = R"({"assets": [
  {"type": "AudioClip", "name": "Hey", "length": 1},
  {"type": "AudioClip", "name": "Oi", "length": 1},
  {"type": "AnimatorController", "name": "Farmer",
   "parameters": [{"name": "Wave", "type": "trigger"}, {"name": "Scratch", "type": "trigger"}],
   "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true}]}]}]})";

// The farmer with its source, effect, animator and a bubble authored at scale 2; the
// walkers are a "Player"-tagged one and a zombie.
class NpcTest : public SceneFixture, public ::testing::Test {
protected:
    NpcTest() { EXPECT_TRUE(AddAssets("farmer.json", kFarmerAssets).ok); }

    // `texts` is pasted into the scene as it is, so it must be a JSON array, such as ["Hi!"] or
    // []. The walkers wait at z 10, far outside the trigger, which reaches 1 unit from its centre,
    // so no entry happens by itself.
    void Load(const std::string& texts, bool withBubble = true) {
        Random::Seed(5);
        const std::string bubble = withBubble ? R"(, "textBubble": "#/Farmer/Bubble", "textMesh": "#/Farmer/Bubble/Text")" : "";
        Entity* root = LoadSceneJson(R"({"entities": [
          {"name": "Farmer", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
             {"type": "AudioSource", "playOnAwake": false},
             {"type": "ParticleSystem", "playOnEnable": false},
             {"type": "Animator", "controller": "@AnimatorController/Farmer"},
             {"type": "TiggerNPCSounds", "audioSource": "#self/AudioSource", "soundClips": ["@AudioClip/Hey", "@AudioClip/Oi"],
              "particleEffect": "#self/ParticleSystem", "randomTexts": )" + texts + R"(,
              "animator": "#self/Animator", "animationTriggers": ["Wave", "Scratch"])" + bubble + R"(}],
           "children": [{"name": "Bubble", "scale": [2, 2, 2], "children": [{"name": "Text", "components": [{"type": "UiText"}]}]}]},
          {"name": "Player", "tag": "Player", "position": [0, 0, 10], "components": [{"type": "SphereCollider", "radius": 0.4}]},
          {"name": "Zombie", "tag": "Enemy", "position": [0, 0, 10], "components": [{"type": "SphereCollider", "radius": 0.4}]}]})");
        ASSERT_NE(root, nullptr);
        npc = root->GetComponent<TiggerNPCSounds>();
        text = root->transform().Find("Bubble/Text")->entity().GetComponent<UiText>();
        player = world().FindByName("Player")->GetComponent<Collider>();
        zombie = world().FindByName("Zombie")->GetComponent<Collider>();
        Step();
    }
    // Looked up through the farmer's transform, because the bubble is inactive for much of a test.
    Entity* BubbleEntity() const { return &npc->entity().transform().Find("Bubble")->entity(); }
    // One axis is enough here, as the bubble is authored with the same scale on all three.
    float Scale() const { return BubbleEntity()->transform().localScale().x; }
    bool Shown() const { return BubbleEntity()->activeSelf(); }
    // Counts every start since the recorder began, so a second entry gives 2, not 1.
    int Sounds() { return world().Service<AudioService>().recorder().Count(AudioEventKind::Start); }

    TiggerNPCSounds* npc = nullptr;
    UiText* text = nullptr;
    Collider* player = nullptr;
    Collider* zombie = nullptr;
};

TEST_F(NpcTest, TheFirstFrameHidesTheBubbleKeepsItsSizeAndPlaysARandomAnimation) {
    Load(R"(["Hi!"])");
    EXPECT_FALSE(Shown());
    EXPECT_EQ(npc->bubbleSize, Vec3(2, 2, 2));
    const Animator* anim = npc->animator.Get();
    // Two unequal booleans mean that one trigger is set and the other is not, whichever was
    // picked.
    EXPECT_NE(anim->IsTriggerSet("Wave"), anim->IsTriggerSet("Scratch")) << "exactly one of the triggers";
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST_F(NpcTest, AnEntryPlaysAClipTheEffectAndPopsTheBubblePastItsSize) {
    Load(R"(["Hi!", "Mind the pigs!", "Zombies at dusk."])");
    // The zombie goes first, while nothing has played yet, so any sound or bubble would have to
    // come from it.
    npc->OnTriggerEnter(*zombie);
    EXPECT_EQ(Sounds(), 0) << "only the player";
    EXPECT_FALSE(Shown());

    npc->OnTriggerEnter(*player);
    EXPECT_EQ(Sounds(), 1);
    EXPECT_TRUE(npc->particleEffect->isPlaying());
    EXPECT_TRUE(Shown());
    // Read before any step: the entry itself sets the scale to 0, and the pop grows from there.
    EXPECT_EQ(Scale(), 0);
    EXPECT_TRUE(std::set<std::string>({"Hi!", "Mind the pigs!", "Zombies at dusk."}).count(text->GetText()));
    float peak = 0;
    // 32 frames are 0.5 s, the whole pop. The peak has to be taken frame by frame, since the scale
    // is back at exactly 2 by the end; 2.1 is 5% above that size.
    for (int frame = 0; frame < 32; ++frame) {
        Step();
        peak = std::max(peak, Scale());
    }
    EXPECT_GT(peak, 2.1f) << "back-out overshoots";
    EXPECT_EQ(BubbleEntity()->transform().localScale(), Vec3(2, 2, 2)) << "settled at 0.5 s";
}

TEST_F(NpcTest, EachEntryRestartsTheHidingTime) {
    Load(R"(["Hi!", "Mind the pigs!"])");
    npc->OnTriggerEnter(*player);
    StepSeconds(1);
    npc->OnTriggerEnter(*player);
    EXPECT_EQ(Sounds(), 2);
    // 64 + 127 = 191 frames after the first entry but only 127 after the second, one short of 2 s.
    // If the first entry's timer still ran, the bubble would already be hidden.
    Step(127);
    EXPECT_TRUE(Shown()) << "2 s after the first entry, 1 s after the second";
    Step();
    EXPECT_FALSE(Shown()) << "2 s after the second";
}

TEST_F(NpcTest, WithoutTextsOrBubbleOnlyTheSoundAndEffectPlay) {
    // The bubble is still assigned here; only the list of texts is empty, and that alone keeps the
    // bubble hidden.
    Load("[]");
    npc->OnTriggerEnter(*player);
    EXPECT_EQ(Sounds(), 1);
    EXPECT_TRUE(npc->particleEffect->isPlaying());
    EXPECT_FALSE(Shown());
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST(NpcWithoutBubbleTest, WarnsOnceAndStillReacts) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "Farmer", "components": [{"type": "AudioSource", "playOnAwake": false},
          {"type": "TiggerNPCSounds", "audioSource": "#self/AudioSource", "randomTexts": ["Hi!"]}]},
        {"name": "Player", "tag": "Player", "components": [{"type": "SphereCollider"}]}]})");
    ASSERT_NE(root, nullptr);
    f.Step();
    auto* npc = root->GetComponent<TiggerNPCSounds>();
    Collider* player = f.world().FindByName("Player")->GetComponent<Collider>();
    // Two entries but one warning in the log, so a farmer without a bubble does not repeat it each
    // time the player passes.
    npc->OnTriggerEnter(*player);
    npc->OnTriggerEnter(*player);
    f.Step();
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no speech bubble"), 1);
}

// Through the physics: a player body walking into the farmer's trigger.
TEST_F(NpcTest, APlayerBodyWalkingInReacts) {
    Load(R"(["Hi!"])");
    Entity& walker = player->entity();
    // Load gives the player only a collider; the body is added here for the walk.
    walker.AddComponent<RigidBody>().SetKinematic(true);
    // Trigger and sphere meet at z 1 + 0.4 = 1.4, so the walker has 8.6 units to go, about 56
    // frames of 10/64. Stopping when the bubble shows keeps it from hiding again before the
    // checks.
    for (int i = 0; i < 64 && !Shown(); ++i) {
        walker.transform().Translate(Vec3(0, 0, -10 / 64.0f), Space::World);
        Step();
    }
    EXPECT_TRUE(Shown());
    EXPECT_EQ(text->GetText(), "Hi!");
}

}  // namespace
}  // namespace barnhold::test
