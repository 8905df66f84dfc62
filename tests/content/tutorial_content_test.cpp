// The shipped tutorial as its intro and guides need it: it starts without a warning, with
// every reference of its intro set; its cutscene's timeline, cameras, clips, buy buttons,
// texts and director are the ones the new player meets; its farmer answers a walk from the
// spawn to the trigger; its barn is the reduced one; its waves, pools and navigation fit.
// The tutorial's barn is its own: no walls, debris or pigs, a health no tutorial wave can
// take down (100000), and only the two front hit areas, so the zombies of the front gate
// stop to strike where a new player sees them from beside the road.
#include "audio/sound_settings.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "feedback/visual_components.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/timeline.h"
#include "platform/audio/audio_source.h"
#include "platform/kit/orbit_camera.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/skins.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/windows.h"
#include "session/waves.h"
#include "tutorial/guides.h"
#include "tutorial/npc_sounds.h"
#include "tutorial/on_trigger_tutorial.h"
#include "tutorial/text_panels.h"
#include "content/shipped_content.h"

#include <algorithm>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

class TutorialContentTest : public ShippedContentTest {
protected:
    void SetUp() override {
        ShippedContentTest::SetUp();
        ASSERT_TRUE(Open("Tutorial"));
        intro = world().FindFirst<OnTriggerTutorial>();
        ASSERT_NE(intro, nullptr);
    }
    // Whether a segment from `a` to `b` passes through a box collider (its world box;
    // the tutorial's boxes are not rotated).
    static bool Crosses(const BoxCollider& box, Vec3 a, Vec3 b) {
        const Vec3 centre = box.transform().position() + box.center();
        const Vec3 half = box.size() * 0.5f;
        for (int i = 0; i <= 100; ++i) {
            const Vec3 p = a + (b - a) * (static_cast<float>(i) / 100);
            if (std::abs(p.x - centre.x) <= half.x && std::abs(p.y - centre.y) <= half.y && std::abs(p.z - centre.z) <= half.z)
                return true;
        }
        return false;
    }
    // The config of a shop card entity, found through its list.
    const ShopItemConfig* CardConfig(const Entity& card) {
        for (const ShopItemsManager* shop : world().FindAll<ShopItemsManager>(true))
            for (const ShopItemsManager::Item& item : shop->ContentItems())
                if (item.cardObject && &item.cardObject->entity() == &card) return item.config.get();
        return nullptr;
    }
    static const Entity* Descendant(const Transform& t, const std::string& name) {
        for (const Entity* child : t.children()) {
            if (child->name() == name) return child;
            if (const Entity* deeper = Descendant(child->transform(), name)) return deeper;
        }
        return nullptr;
    }

    OnTriggerTutorial* intro = nullptr;
};

TEST_F(TutorialContentTest, TheTutorialStartsQuietlyWithItsIntroWaiting) {
    StepSeconds(2);
    EXPECT_EQ(Problems(), "");
    EXPECT_EQ(intro->stage(), OnTriggerTutorial::Stage::Idle);
    EXPECT_EQ(intro->TimeToLockOnGates, 2);
    EXPECT_EQ(intro->TimeToJump, 8);
    EXPECT_EQ(intro->entity().name(), "Tutorial");
    for (const bool set : {bool(intro->Director), bool(intro->TimelineCamera), bool(intro->ThirdCameraParent),
                           bool(intro->Timer), bool(intro->Preparation), bool(intro->WaveManagerComponent),
                           bool(intro->Arrow), bool(intro->PointToCamera), bool(intro->ThirdPersonCameraController),
                           bool(intro->contentTraps), bool(intro->content), bool(intro->CameraParent),
                           bool(intro->thirdCamera)})
        EXPECT_TRUE(set);
    // The countdown and the preparation panel wait for the intro, and so does the director.
    EXPECT_FALSE(intro->Timer->activeSelf());
    EXPECT_FALSE(intro->Preparation->activeSelf());
    EXPECT_EQ(&Game::Instance()->preparationInterface->entity(), intro->Preparation.Get());
    WaveManager* director = intro->WaveManagerComponent.Get();
    EXPECT_FALSE(director->enabled());
    EXPECT_EQ(director->readyTime, 60);
    EXPECT_EQ(&director->timerGroup->entity(), intro->Timer.Get());
    EXPECT_FALSE(director->isTimerActive);
    // The trigger is a box trigger, 3 m ahead of the spawn on the way to the gate point.
    const auto* box = intro->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    const Transform* spawn = world().FindFirst<PlayerLoader>()->spawnPosition.Get();
    ASSERT_NE(spawn, nullptr);
    const Vec3 ahead = intro->transform().position() - spawn->position();
    EXPECT_NEAR(glm::dot(ahead, spawn->forward()), 3, 0.01f);
    EXPECT_NEAR(glm::length(ahead), 3, 0.01f);
    const Vec3 toGate = intro->PointToCamera->position() - spawn->position();
    EXPECT_GT(glm::dot(glm::normalize(toGate), spawn->forward()), 0.5f);
    EXPECT_GT(box->size().x, 4);  // across the way
}

TEST_F(TutorialContentTest, TheCutsceneTimelineFliesItsCameraAndSignalsTheIntro) {
    const TimelinePlayer* director = intro->Director.Get();
    ASSERT_NE(director->timeline, nullptr);
    const TimelineAsset& timeline = *director->timeline;
    EXPECT_EQ(timeline.name, "TutorialIntro");
    EXPECT_EQ(timeline.duration, 10);
    struct Signal {
        double time;
        std::string op;
        int arg;
    };
    std::vector<Signal> signals;
    for (const TimelineSignalDef& s : timeline.signals) signals.push_back({s.time, s.op, s.arg.value_or(-1)});
    ASSERT_EQ(signals.size(), 4u);
    const Signal expected[] = {{0.5, "AudioPlay", 1}, {3.5, "AudioPlay", 2}, {6, "DirectorJump", -1}, {9.5, "DirectorEnd", -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(signals[i].time, expected[i].time) << i;
        EXPECT_EQ(signals[i].op, expected[i].op) << i;
        EXPECT_EQ(signals[i].arg, expected[i].arg) << i;
    }
    EXPECT_FALSE(director->playOnEnable);
    EXPECT_EQ(director->endMode, TimelineEndMode::Hold);
    // The camera track flies the timeline camera from the barn toward the gate.
    const TimelineTrack* track = timeline.FindTrack("Camera");
    ASSERT_NE(track, nullptr);
    ASSERT_GE(track->keys.size(), 2u);
    const auto bound = director->bindings.find("Camera");
    ASSERT_NE(bound, director->bindings.end());
    EXPECT_EQ(bound->second.Get(), &intro->TimelineCamera->entity());
    const Vec3 gate = intro->PointToCamera->position();
    const Vec3 barn = world().FindFirst<Barn>()->transform().position();
    EXPECT_LT(glm::length(track->keys.front().position - barn), glm::length(track->keys.front().position - gate));
    EXPECT_LT(glm::length(track->keys.back().position - gate), glm::length(track->keys.front().position - gate));
    // The voice lines: the delayed one first, then the two of the cutscene.
    std::vector<std::string> clips;
    for (const auto& clip : intro->AudioClips) clips.push_back(clip ? clip->name : "(none)");
    EXPECT_EQ(clips, (std::vector<std::string>{"VO_Tutorial_Later_1", "VO_Tutorial_Intro_1", "VO_Tutorial_Intro_2"}));
}

TEST_F(TutorialContentTest, ThreeCamerasTaggedMainAfterThePlayersRigOneOnScreen) {
    std::vector<const Camera*> tagged;
    for (const Camera* c : world().FindAll<Camera>(true))
        if (c->entity().tag() == Camera::kMainCameraTag) tagged.push_back(c);
    ASSERT_EQ(tagged.size(), 3u);
    const Camera* players = Game::Instance()->MainCamera.Get();
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(&players->entity().parentEntity()->transform(), intro->CameraParent->Find(OrbitCamera::kPivotName));
    EXPECT_EQ(tagged.front(), players);  // listed first
    EXPECT_EQ(Camera::MainOf(world()), players);
    EXPECT_TRUE(players->isActiveAndEnabled());
    EXPECT_FALSE(intro->TimelineCamera->entity().activeInHierarchy());
    EXPECT_FALSE(intro->ThirdCameraParent->activeSelf());
    const Camera* third = intro->thirdCamera.Get();
    EXPECT_EQ(third->fieldOfView, 60);
    EXPECT_EQ(&third->entity().parentEntity()->parentEntity()->transform(), &intro->ThirdCameraParent->transform());
    EXPECT_EQ(&intro->CameraParent->entity(), &intro->ThirdPersonCameraController->entity());
}

TEST_F(TutorialContentTest, TheHookedBuyButtonsAreTheSpikeTrapAndTheRifleWithinTheStartGold) {
    StepSeconds(0.5);  // the lists build their cards
    const float startGold = Game::Instance()->StatusBar->Money()->CurrentMoney();
    struct Hook {
        const Transform* list;
        int child;
        const char* card;
    };
    double total = 0;
    for (const Hook& h : {Hook{intro->contentTraps.Get(), 0, "SPIKE TRAP"}, Hook{intro->content.Get(), 1, "RIFLE"}}) {
        SCOPED_TRACE(h.card);
        ASSERT_GT(h.list->childCount(), h.child);
        const Entity& card = h.list->GetChild(h.child)->entity();
        EXPECT_EQ(card.name(), h.card);
        const Entity* buy = Descendant(card.transform(), OnTriggerTutorial::kBuyButtonName);
        ASSERT_NE(buy, nullptr);
        EXPECT_NE(buy->GetComponent<UiButton>(), nullptr);
        const ShopItemConfig* config = CardConfig(card);
        ASSERT_NE(config, nullptr);
        EXPECT_LE(config->moneyCost, startGold);
        total += config->moneyCost;
    }
    EXPECT_LE(total, startGold);  // both, one after the other
    // The rifle's purchase opens the weapon tips.
    ASSERT_EQ(intro->WeaponChangeEvents.size(), 1u);
    ASSERT_EQ(intro->WeaponChangeEvents[0].bindings().size(), 1u);
    const EventBinding& show = intro->WeaponChangeEvents[0].bindings()[0];
    EXPECT_EQ(show.entity.Get(), world().FindFirst<TextManager>(true) ? &world().FindFirst<TextManager>(true)->entity() : nullptr);
    EXPECT_EQ(show.operation, "SetActive");
    EXPECT_EQ(show.argument, 1);
}

TEST_F(TutorialContentTest, ThePanelsHoldTheirTextsVerbatimAndTheirVoices) {
    const auto* guide = world().FindFirst<TutorialTextOnceScript>(true);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->entity().name(), "GuideText");
    EXPECT_EQ(guide->DelayStart, 1);
    EXPECT_EQ(guide->textQueue, (std::vector<std::string>{"Walk to the gate!",
                                                          "Tap Traps and buy a spike trap \u2014 the arrow shows where.",
                                                          "Well done! One more wave."}));
    ASSERT_EQ(guide->AudioClips.size(), 3u);
    for (const auto& clip : guide->AudioClips) EXPECT_NE(clip, nullptr);
    EXPECT_NE(guide->GetComponent<UiGroup>(), nullptr);
    ASSERT_NE(guide->textDisplay.Get(), nullptr);

    const auto* tips = world().FindFirst<TextManager>(true);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->entity().name(), "WeaponTips");
    EXPECT_FALSE(tips->entity().activeSelf());
    EXPECT_EQ(tips->textQueue, (std::vector<std::string>{"A new gun!", "Hold Shot to fire."}));
    ASSERT_NE(tips->textDisplay.Get(), nullptr);

    // Each preparation of the director starts the guide's next text.
    const WaveManager* director = intro->WaveManagerComponent.Get();
    ASSERT_EQ(director->EventsBetweenWaves.size(), 2u);
    for (const WiredEvent& e : director->EventsBetweenWaves) {
        ASSERT_EQ(e.bindings().size(), 1u);
        EXPECT_EQ(e.bindings()[0].target.Get(), guide);
        EXPECT_EQ(e.bindings()[0].operation, "StartTextQueue");
    }

    // The controls panel fades itself; the traps window's tip closes on its own button.
    const auto* controls = world().FindFirst<TutorialScript>();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->TutorialInfo.Get(), &controls->entity());
    EXPECT_EQ(controls->entity().name(), "ControlsInfo");
    const auto* tip = world().FindFirst<TutorialRemoveOnButton>(true);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->gameObj.Get(), nullptr);
    bool closes = false;
    for (const UiButton* b : tip->gameObj->GetComponentsInChildren<UiButton>(true))
        for (const EventBinding& binding : b->onClick.bindings())
            closes |= binding.target.Get() == tip && binding.operation == "RemoveOnButtonPress";
    EXPECT_TRUE(closes);
    EXPECT_EQ(tip->gameObj->parentEntity()->parentEntity(), &Game::Instance()->trapsInterface->entity());
}

TEST_F(TutorialContentTest, TheGuideArrowWaitsByTheGateForThePlayer) {
    Entity* arrow = intro->Arrow.Get();
    EXPECT_FALSE(arrow->activeSelf());
    const auto* guide = arrow->GetComponent<TutorialArrow>();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->ObjectName, "Player");
    const auto* box = arrow->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_NE(arrow->GetComponent<Rotator>(), nullptr);
    EXPECT_NE(arrow->GetComponent<LoopScale>(), nullptr);
    EXPECT_LT(glm::length(arrow->transform().position() - intro->PointToCamera->position()), 10);
    // Whichever skin the player plays, its object is the one the arrow waits for.
    Entity* player = world().FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->name(), "Player");
    for (const TemplateRef& skin : world().FindFirst<PlayerLoader>()->skins) {
        ASSERT_TRUE(skin);
        EXPECT_EQ(skin->root.values.name.value_or(""), "Player") << skin->name;
    }
    // The intro poses the player's animator: a float "Speed" and "Idle" on layer 1.
    auto controller = assets().Get<AnimatorController>("AnimatorController", "Player");
    ASSERT_NE(controller, nullptr);
    const int speed = controller->FindParameter("Speed");
    ASSERT_GE(speed, 0);
    EXPECT_EQ(controller->parameters[static_cast<size_t>(speed)].type, AnimatorParamType::Float);
    ASSERT_GE(controller->layers.size(), 2u);
    EXPECT_GE(controller->layers[1].FindState("Idle"), 0);
}

TEST_F(TutorialContentTest, TheFarmerStandsBesideTheWalkAndAnswersIt) {
    const auto* farmer = world().FindFirst<TiggerNPCSounds>();
    ASSERT_NE(farmer, nullptr);
    EXPECT_EQ(farmer->entity().name(), "Farmer");
    EXPECT_EQ(farmer->soundClips.size(), 3u);
    for (const auto& clip : farmer->soundClips) EXPECT_NE(clip, nullptr);
    ASSERT_NE(farmer->audioSource.Get(), nullptr);
    EXPECT_NE(farmer->audioSource->GetComponent<ApplySettingsToSourse>(), nullptr);
    EXPECT_NE(farmer->particleEffect.Get(), nullptr);
    ASSERT_NE(farmer->textBubble.Get(), nullptr);
    EXPECT_NE(farmer->textBubble->GetComponent<LookAtCamera>(), nullptr);
    EXPECT_FALSE(farmer->textBubble->activeSelf());  // hidden on its first frame
    ASSERT_NE(farmer->textMesh.Get(), nullptr);
    EXPECT_TRUE(farmer->textMesh->entity().transform().IsChildOf(farmer->textBubble->transform()));
    EXPECT_EQ(farmer->randomTexts.size(), 3u);
    ASSERT_NE(farmer->animator.Get(), nullptr);
    ASSERT_EQ(farmer->animationTriggers.size(), 2u);
    const AnimatorController* controller = farmer->animator->controller.get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->name, "Farmer");
    for (const std::string& trigger : farmer->animationTriggers) {
        const int p = controller->FindParameter(trigger);
        ASSERT_GE(p, 0) << trigger;
        EXPECT_EQ(controller->parameters[static_cast<size_t>(p)].type, AnimatorParamType::Trigger) << trigger;
    }
    // Its trigger lies across the walk from the spawn to the intro's trigger, before it.
    const auto* box = farmer->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    const Vec3 from = world().FindFirst<PlayerLoader>()->spawnPosition->position() + Vec3(0, 1, 0);
    const Vec3 to = intro->transform().position() + Vec3(0, 1, 0);
    EXPECT_TRUE(Crosses(*box, from, to));
    EXPECT_FALSE(Crosses(*box, from, from));  // the player does not start inside it
}

TEST_F(TutorialContentTest, TheReducedBarnTheTwoFrontWavesAndTheirRoads) {
    const Barn* barn = world().FindFirst<Barn>();
    ASSERT_NE(barn, nullptr);
    EXPECT_TRUE(barn->isTutorial);
    EXPECT_EQ(world().FindFirst<BarnDestroyAObArray>(true), nullptr);
    EXPECT_EQ(world().FindFirst<BarnPigsContainer>(true), nullptr);
    EXPECT_TRUE(barn->barnWalls.empty());
    EXPECT_TRUE(barn->pigs.empty());
    EXPECT_NE(barn->DestructionParticle.Get(), nullptr);
    EXPECT_EQ(barn->health.Get(), Game::Instance()->LevelController->DestroyTarget.Get());
    // Its zombies come by the front gate: they strike the front of the barn.
    const std::vector<BarnHitArea*> areas = world().FindAll<BarnHitArea>();
    ASSERT_EQ(areas.size(), 2u);
    for (const BarnHitArea* area : areas) EXPECT_GT(area->transform().position().z, barn->transform().position().z) << area->name();

    const ConfigSO& config = *Game::Instance()->Config;
    EXPECT_EQ(AssetNameOf(&config), "@ConfigSO/Tutorial");
    EXPECT_EQ(config.LevelID, 1);
    const auto& waves = config.levelWaves->WavesConfig;
    ASSERT_EQ(waves.size(), 2u);
    const size_t sizes[] = {3, 5};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        size_t zombies = 0;
        for (const WaveSO::WaveGroup& g : waves[i]->Groups) {
            EXPECT_EQ(g.group->entrance, Entrance::Front);
            for (const PoolRef& ref : g.group->Enemy) {
                ++zombies;
                const ObjectPool* pool = ref.Get(world());
                ASSERT_NE(pool, nullptr);
                EXPECT_EQ(pool->PoolName(), "ZombieAverage");
            }
        }
        EXPECT_EQ(zombies, sizes[i]);
    }
    // No pool starts larger than the larger wave.
    for (const ObjectPool* pool : world().FindAll<ObjectPool>(true)) EXPECT_LE(pool->initialSize, 5) << pool->PoolName();

    // Every front spawn point has a complete road to each of the barn's hit areas.
    StepSeconds(0.1);
    const WaveManager::LevelEntrance& front = intro->WaveManagerComponent->levelEntrances.at(0);
    EXPECT_EQ(front.side, Entrance::Front);
    ASSERT_TRUE(world().Service<Navigation>().HasMesh());
    int roads = 0;
    for (const Entity* point : front.PointTransform->entity().transform().children())
        for (const BarnHitArea* area : world().FindAll<BarnHitArea>()) {
            const NavPath path = NavQuery::PlanPath(point->transform().position(), area->transform().position());
            EXPECT_EQ(path.status, NavPathStatus::Complete) << point->name() << " to " << area->name();
            ++roads;
        }
    EXPECT_EQ(roads, 3 * 2);
}

}  // namespace
}  // namespace barnhold::test
