// The wiring of the shipped scenes: every window the player can reach has its buttons,
// each bound to an operation its target really has; the settings windows carry the sound
// switches and those switches reach the sound service, the store and the sources; the
// menu plays its music; the player's renderer carries the tag the session looks for.
// Scenes are found by name through the build list, never by a fixed index.
//
// How the shipped levels are laid out, and so what this test holds them to:
//  - The HUD carries the pause button; the settings window is reached from the pause
//    window and its back button returns there, so the game stays paused throughout.
//  - Defeat: try again (Restart) and menu. Win: next day (PlayGame) and menu. Sell: back.
//    Building panel: confirm and cancel. Button names are stable: scripted input presses
//    them by path ("Defeat/Pivot/RestartButton").
//  - Every sound-effect source carries the muting component (the player, the barn, each
//    zombie kind); the music follows the music switch only and the sound service's own
//    sources neither, so button clicks stay audible as the game has it.
//  - The menu holds a sound service too, so a run that starts at the menu has one; coming
//    from a level, the kept service stays and the menu's copy goes.
//  - The fade overlay of every scene with one covers the screen and catches taps while it
//    fades in, so a second tap on a scene-changing button during the fade does nothing.
//  - Each level repeats its HUD rather than sharing a template: the windows' buttons bind
//    to the scene's session, which a template cannot name, so every binding would come
//    back as an override in each scene.
#include "audio/audio_manager.h"
#include "audio/emitters.h"
#include "audio/music.h"
#include "audio/sound_settings.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/render/renderers.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_system.h"
#include "session/game.h"
#include "session/menu.h"
#include "session/scene_flow.h"
#include "session/windows.h"
#include "shipped_content.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

class SceneWiringTest : public ShippedContentTest {
public:
    // Presses a control the way scripted input does; a failed press is a test failure.
    void Press(const std::string& name) {
        UiSystem* ui = UiSystem::Current();
        ASSERT_NE(ui, nullptr);
        EXPECT_TRUE(ui->PressByName(name)) << name;
    }

};

// The one binding of `button` must call `op` on `target`.
void ExpectBoundTo(const Entity& window, const std::string& path, const Component& target, const std::string& op) {
    SCOPED_TRACE(window.name() + "/" + path);
    Transform* t = window.transform().Find(path);
    ASSERT_NE(t, nullptr);
    const UiButton* button = t->entity().GetComponent<UiButton>();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->onClick.bindings().size(), 1u);
    const EventBinding& b = button->onClick.bindings().front();
    EXPECT_EQ(b.target.Get(), &target);
    EXPECT_EQ(b.operation, op);
}

// Every button of the loaded scenes calls operations that its targets' types register, and
// does something: only the buttons that code binds at run time may come without bindings.
void ExpectEveryButtonBound(World& world, const std::set<const UiButton*>& boundAtRunTime) {
    for (const UiButton* button : world.FindAll<UiButton>(true)) {
        SCOPED_TRACE(button->entity().name());
        if (!boundAtRunTime.count(button)) {
            EXPECT_FALSE(button->onClick.bindings().empty());
        }
        for (const EventBinding& b : button->onClick.bindings()) {
            const Component* target = b.target.Get();
            ASSERT_NE(target, nullptr) << b.operation;
            const TypeInfo* type = TypeRegistry::Get().FindFor(*target);
            ASSERT_NE(type, nullptr) << b.operation;
            EXPECT_NE(type->FindOp(b.operation), nullptr) << type->name << "." << b.operation;
        }
    }
}

// The settings panel on `window` with its three switches inside that window, each with the
// background image and the "Handle" knob it is drawn with.
const AudioSettings* ExpectSettingsPanel(const GameWindow* window) {
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    const AudioSettings* panel = window->GetComponent<AudioSettings>();
    EXPECT_NE(panel, nullptr) << window->entity().name();
    if (!panel) return nullptr;
    EXPECT_FALSE(panel->barOnSprite.empty());
    EXPECT_FALSE(panel->barOffSprite.empty());
    std::set<const UiToggle*> distinct;
    for (const UiToggle* toggle : {panel->soundsToggle.Get(), panel->musicToggle.Get(), panel->vibroToggle.Get()}) {
        EXPECT_NE(toggle, nullptr);
        if (!toggle) continue;
        distinct.insert(toggle);
        EXPECT_TRUE(toggle->transform().IsChildOf(window->transform())) << toggle->entity().name();
        EXPECT_NE(toggle->GetComponent<UiImage>(), nullptr) << toggle->entity().name();
        Transform* knob = toggle->transform().Find("Handle");
        EXPECT_TRUE(knob && knob->entity().GetComponent<UiRect>()) << toggle->entity().name();
    }
    EXPECT_EQ(distinct.size(), 3u);
    return panel;
}

// A switch pressed in the settings window reaches the store and the sound service.
void ExpectSwitchWorks(SceneWiringTest& t, const std::string& toggleName, const std::string& key, bool AudioManager::*flag) {
    SCOPED_TRACE(toggleName);
    SettingsStore& store = SettingsStore::Current();
    AudioManager* audio = AudioManager::Instance();
    ASSERT_NE(audio, nullptr);
    const bool was = store.GetInt(key, 1) == 1;
    ASSERT_NO_FATAL_FAILURE(t.Press(toggleName));
    EXPECT_EQ(store.GetInt(key, -1), was ? 0 : 1);
    if (flag) {
        EXPECT_EQ(audio->*flag, !was);
    }
}

std::vector<const AudioSource*> MusicSourcesOf(const BackgroundMusic& music) {
    return {music.PrepStageMusic.Get(), music.BattleMusicSource.Get(), music.WinMusicSource.Get()};
}

TEST_F(SceneWiringTest, EveryLevelWindowHasItsButtonsBoundToTheSession) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        EXPECT_EQ(Problems(), "");
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);

        // Every window of the scene is a member of the session's set, so one opens at a time.
        ASSERT_NE(game->WindowsManager.Get(), nullptr);
        std::set<const GameWindow*> members;
        for (const auto& w : game->WindowsManager->windows) members.insert(w.Get());
        for (const GameWindow* w : world().FindAll<GameWindow>(true))
            EXPECT_TRUE(members.count(w)) << w->entity().name();
        for (const Handle<GameWindow>* w :
             {&game->gameInterface, &game->playPauseInterface, &game->settingsInterface, &game->defeatInterface,
              &game->sessionEndInterface, &game->sellInterface})
            ASSERT_NE(w->Get(), nullptr);

        struct Expected {
            const Entity* window;
            const char* path;
            const char* op;
        };
        const Expected table[] = {
            {&game->gameInterface->entity(), "Pivot/PauseButton", "OpenPlayPause"},
            {&game->playPauseInterface->entity(), "Pivot/ResumeButton", "ShowGameControls"},
            {&game->playPauseInterface->entity(), "Pivot/SettingsButton", "OpenSettings"},
            {&game->playPauseInterface->entity(), "Pivot/RestartButton", "Restart"},
            {&game->playPauseInterface->entity(), "Pivot/MenuButton", "Menu"},
            {&game->settingsInterface->entity(), "Pivot/BackButton", "OpenPlayPause"},
            {&game->defeatInterface->entity(), "Pivot/RestartButton", "Restart"},
            {&game->defeatInterface->entity(), "Pivot/MenuButton", "Menu"},
            {&game->sessionEndInterface->entity(), "Pivot/NextButton", "PlayGame"},
            {&game->sessionEndInterface->entity(), "Pivot/MenuButton", "Menu"},
            {&game->sellInterface->entity(), "CloseButton", "ShowGameControls"},
        };
        for (const Expected& e : table) ExpectBoundTo(*e.window, e.path, *game, e.op);
        ASSERT_NE(game->buildingInterface.Get(), nullptr);
        ExpectBoundTo(game->buildingInterface->entity(), "ConfirmButton", *game, "EndBuilding");
        ExpectBoundTo(game->buildingInterface->entity(), "CancelButton", *game, "CancelBuilding");
        // The sell button is bound to its object when the sell window opens, the grenade
        // button by the player's loadout.
        ExpectEveryButtonBound(world(), {game->sellButton.Get(), game->bombButton.Get()});

        // The player's renderer is the object the poop tint colours.
        Entity* tinted = world().FindWithTag("PlayerRenderer");
        ASSERT_NE(tinted, nullptr);
        EXPECT_EQ(game->_playerMaterialObject.Get(), tinted);
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(tinted->transform().IsChildOf(player->transform()));
        const Renderer* renderer = tinted->GetComponent<Renderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_NE(renderer->sharedMaterial(), nullptr);
    }
}

TEST_F(SceneWiringTest, InEveryLevelThePauseWindowLeadsToTheSoundSwitchesAndBackToThePlay) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        const AudioSettings* panel = ExpectSettingsPanel(game->settingsInterface.Get());
        ASSERT_NE(panel, nullptr);
        const BackgroundMusic* music = game->backgroundMusicManager.Get();
        ASSERT_NE(music, nullptr);
        const std::vector<const AudioSource*> musicSources = MusicSourcesOf(*music);

        // Every sound-effect source follows the sound switch; the music follows the music
        // switch only, and the sound service's own sources neither.
        std::vector<const AudioSource*> effects;
        for (const AudioSource* s : world().FindAll<AudioSource>(true)) {
            const bool isMusic = std::find(musicSources.begin(), musicSources.end(), s) != musicSources.end();
            if (s->GetComponent<AudioManager>()) continue;
            EXPECT_EQ(s->GetComponent<ApplySettingsToSourse>() != nullptr, !isMusic) << s->entity().name();
            if (!isMusic) effects.push_back(s);
        }
        EXPECT_GE(effects.size(), 2u);  // the player and the barn at least

        StepSeconds(0.5);
        ASSERT_NO_FATAL_FAILURE(Press("GameUI/Pivot/PauseButton"));
        Step();
        EXPECT_EQ(world().timeScale(), 0);
        ASSERT_NO_FATAL_FAILURE(Press("Pause/Pivot/SettingsButton"));
        Step();
        EXPECT_TRUE(game->settingsInterface->state());
        EXPECT_EQ(world().timeScale(), 0);

        for (int round = 0; round < 2; ++round) {
            ExpectSwitchWorks(*this, "Settings/Pivot/SoundsToggle", AudioSettings::soundFxStateString, &AudioManager::soundsOn);
            ExpectSwitchWorks(*this, "Settings/Pivot/MusicToggle", AudioSettings::musicStateString, &AudioManager::musicOn);
            ExpectSwitchWorks(*this, "Settings/Pivot/VibroToggle", AudioSettings::vibroStateString, nullptr);
            const bool off = round == 0;
            // Items out of the hand (the guns not held) take the switch when held: the
            // weapons' content test holds each one.
            for (const AudioSource* s : effects) {
                if (s->isActiveAndEnabled()) {
                    EXPECT_EQ(s->mute, off) << s->entity().name();
                }
            }
            EXPECT_EQ(music->PrepStageMusic->mute, off);
            EXPECT_EQ(music->BattleMusicSource->mute, off);
            EXPECT_FALSE(music->WinMusicSource->mute);
            Step();
        }

        ASSERT_NO_FATAL_FAILURE(Press("Settings/Pivot/BackButton"));
        Step();
        EXPECT_TRUE(game->playPauseInterface->state());
        EXPECT_EQ(world().timeScale(), 0);
        ASSERT_NO_FATAL_FAILURE(Press("Pause/Pivot/ResumeButton"));
        Step();
        EXPECT_TRUE(game->gameInterface->state());
        EXPECT_EQ(world().timeScale(), 1);
    }
}

// A second tap on the defeat window's button while the level fades out lands on the fade
// overlay, so the level restarts and reports its start once.
TEST_F(SceneWiringTest, TheFadeOfARestartCatchesASecondTapOnTheButton) {
    RecordingSdks sdks;
    ScopedSdks scope(sdks);
    ASSERT_TRUE(Open("Level1"));
    Game* lost = Game::Instance();
    ASSERT_NE(lost, nullptr);
    const Handle<Game> lostSession = lost;
    lost->WindowsManager->Show(lost->defeatInterface);
    StepSeconds(0.5);
    Transform* restart = lost->defeatInterface->transform().Find("Pivot/RestartButton");
    ASSERT_NE(restart, nullptr);
    const Vec2 at = restart->entity().GetComponent<UiRect>()->ScreenBox().center();
    Input& input = world().Service<Input>();
    input.SetPointer(at);
    for (int tap = 0; tap < 2; ++tap) {
        input.PressPointer(0);
        Step(4);
    }
    ASSERT_NE(SceneLoader::Instance(), nullptr);
    EXPECT_EQ(UiSystem::Current()->HitTest(at), SceneLoader::Instance()->GetComponent<UiRect>());
    StepSeconds(1);
    ASSERT_NE(Game::Instance(), nullptr);
    EXPECT_FALSE(lostSession);  // a new session in its place
    int starts = 0;
    for (const SdkCall& c : sdks.calls) starts += c.name == "level_start" ? 1 : 0;
    EXPECT_EQ(starts, 1);
}

TEST_F(SceneWiringTest, EveryTemplateSourceFollowsTheSoundSwitch) {
    int sources = 0;
    for (const std::string& name : assets().NamesOf(AssetDatabase::kTemplateKind)) {
        Entity* copy = Instantiate(name);
        ASSERT_NE(copy, nullptr) << name;
        for (const AudioSource* s : copy->GetComponentsInChildren<AudioSource>(true)) {
            ++sources;
            EXPECT_NE(s->GetComponent<ApplySettingsToSourse>(), nullptr) << name << "/" << s->entity().name();
        }
    }
    EXPECT_GT(sources, 0);
}

// The boss's walk clips carry its footsteps, heard on its own (muted-by-switch) source;
// the ordinary zombies' controller has no such event, so no zombie warns of a missing receiver.
TEST_F(SceneWiringTest, AWalkingBossStampsOnItsOwnSource) {
    Entity* boss = Instantiate("ZombieBoss");
    ASSERT_NE(boss, nullptr);
    const BossStepSounds* steps = boss->GetComponent<BossStepSounds>();
    ASSERT_NE(steps, nullptr);
    ASSERT_FALSE(steps->footstepClips.empty());
    const AudioSource* source = steps->footstepAudioSource.Get();
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->GetComponent<ApplySettingsToSourse>(), nullptr);
    Animator* anim = boss->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    Step();
    anim->SetInt("MoveID", 4);
    anim->SetBool("Move", true);
    StepSeconds(3);
    int heard = 0;
    for (const auto& clip : steps->footstepClips)
        heard += world().Service<AudioService>().recorder().Count(AudioEventKind::Start, clip->name);
    EXPECT_GE(heard, 3);

    Entity* walker = Instantiate("ZombieAverage");
    ASSERT_NE(walker, nullptr);
    Step();
    walker->GetComponent<Animator>()->SetInt("MoveID", 4);
    walker->GetComponent<Animator>()->SetBool("Move", true);
    StepSeconds(2);
    for (const LogEntry& e : log().Entries()) EXPECT_EQ(e.text.find("has no receiver"), std::string::npos) << e.text;
}

// The boss's controller is the zombies' own with footsteps laid on: a change to the zombie
// state machine that misses the boss's copy fails here.
TEST(ZombieControllers, TheBossControllerIsTheZombieOneWithFootsteps) {
    auto read = [](const char* file) {
        std::ifstream in(std::filesystem::path(BARNHOLD_ASSETS_DIR) / "animators" / file);
        nlohmann::json j = nlohmann::json::parse(in);
        j.erase("name");
        int steps = 0;
        for (nlohmann::json& clip : j["clips"]) {
            if (!clip.contains("events")) continue;
            nlohmann::json& events = clip["events"];
            const size_t before = events.size();
            events.erase(std::remove_if(events.begin(), events.end(),
                                        [](const nlohmann::json& e) { return e.value("op", "") == "PlayFootstepSound"; }),
                         events.end());
            steps += static_cast<int>(before - events.size());
            if (events.empty()) clip.erase("events");
        }
        return std::make_pair(j, steps);
    };
    const auto [zombie, zombieSteps] = read("Zombie.json");
    const auto [boss, bossSteps] = read("ZombieBoss.json");
    EXPECT_EQ(zombieSteps, 0);
    EXPECT_GT(bossSteps, 0);
    EXPECT_EQ(boss, zombie);
}

TEST_F(SceneWiringTest, TheMenuPlaysOneOfItsTracksAndItsSettingsWindowHoldsTheSwitches) {
    ASSERT_TRUE(Open("Menu"));
    EXPECT_EQ(Problems(), "");
    const Menu* menu = Menu::Instance();
    ASSERT_NE(menu, nullptr);
    const UIManager* buttons = world().FindFirst<UIManager>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->playButton.Get(), nullptr);
    // The play button is bound by its helper on its first frame.
    ExpectEveryButtonBound(world(), {buttons->playButton.Get()});
    ASSERT_NE(ExpectSettingsPanel(menu->settingsInterface.Get()), nullptr);

    const std::vector<MainMenuMusic*> players = world().FindAll<MainMenuMusic>(true);
    ASSERT_EQ(players.size(), 1u);
    const MainMenuMusic& music = *players.front();
    ASSERT_FALSE(music.mainMenuMusicClips.empty());
    const AudioSource* source = music.menuMusicSource.Get();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->isPlaying());
    ASSERT_NE(source->clip, nullptr);
    EXPECT_NE(std::find(music.mainMenuMusicClips.begin(), music.mainMenuMusicClips.end(), source->clip),
              music.mainMenuMusicClips.end());
    const AudioEvent* heard = world().Service<AudioService>().recorder().LastStart(source->clip->name);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->source, source->entity().name());
    EXPECT_FALSE(heard->mute);

    // The menu's switch mutes its music at once and lets it be heard again.
    ASSERT_NO_FATAL_FAILURE(Press("MenuWindow/Pivot/SettingsButton"));
    Step();
    ExpectSwitchWorks(*this, "SettingsWindow/Pivot/MusicToggle", AudioSettings::musicStateString, &AudioManager::musicOn);
    EXPECT_TRUE(source->mute);
    ExpectSwitchWorks(*this, "SettingsWindow/Pivot/MusicToggle", AudioSettings::musicStateString, &AudioManager::musicOn);
    EXPECT_FALSE(source->mute);
    ExpectSwitchWorks(*this, "SettingsWindow/Pivot/SoundsToggle", AudioSettings::soundFxStateString, &AudioManager::soundsOn);
}

}  // namespace
}  // namespace barnhold::test
