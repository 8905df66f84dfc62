/*
 * Covers what the player sees while scenes change. BootLoader animates its text and loads the
 * loading scene; there Launcher asks the level manager to continue and shows the progress that the
 * manager reports back every frame. SceneLoader is the other road: it fades to opaque and loads a
 * build index from the fade's completion callback, usually on behalf of StartLevel. UIManager ties
 * two buttons to the level manager, and LevelNumberText writes the session's level number.
 */
#include "session/scene_flow.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_manager.h"

#include <algorithm>

using namespace bh;

namespace barnhold {

// ---- Boot screen ----

void BootLoader::OnFirstFrame() {
    // The two routines are independent: the dots go on until this component goes, whatever becomes
    // of the load.
    StartRoutine(Dots());
    StartRoutine(NextScene());
}

void BootLoader::OnFrame() {
    if (UiImage* spinner = spinnerImage.Get())
        spinner->transform().Rotate(Vec3(0, 0, -spinnerSpeed * world().time().deltaTime), Space::Self);
}

Routine BootLoader::Dots() {
    while (true) {
        // A negative count would ask for a negative number of dots.
        if (dotCount < 0) {
            Log::Warning("BootLoader on \"{}\": dotCount {} is negative; read as 0", entity().name(), dotCount);
            dotCount = 0;
        }
        // Runs 0, 1, 2, 3 and back to 0. The inner remainder brings a large starting value into
        // range before 1 is added, so the sum cannot overflow: 7 gives 3 + 1 = 4, then 0.
        dotCount = (dotCount % 4 + 1) % 4;
        if (UiText* text = loadingText.Get()) text->SetText(baseText + std::string(static_cast<size_t>(dotCount), '.'));
        co_await WaitSeconds{0.4f};
    }
}

Routine BootLoader::NextScene() {
    co_await WaitSeconds{0.5f};
    std::shared_ptr<AsyncLoad> load = world().scenes().LoadAsync(nextSceneName);
    if (!load) co_return;  // the scene manager said why
    // A plain loop: lambdas that capture coroutine locals are not safe with our compiler.
    while (!load->IsDone()) co_await NextFrame{};
}

// ---- Loading screen ----

Event<const std::string&> Launcher::OnProgressText;

void Launcher::OnFirstFrame() {
    // Puts the bar at minProgress before any load has reported, 5% with the default.
    UpdateProgress(0);
    // Coming from the boot scene, this starts the target load. When LoadLevel opened the loading
    // scene, isLoading is up, the call returns at once, and the load already under way feeds this
    // bar.
    if (LevelManager* manager = LevelManager::Instance(world())) manager->ContinueLoading();
}

void Launcher::UpdateProgress(float progress) {
    // NaN clamps to nothing sensible; it counts as no progress.
    const float p = progress == progress ? std::clamp(progress, 0.f, 1.f) : 0.f;
    // Maps 0..1 onto minProgress..1, so the bar is never quite empty. With 0.05, a progress of 0.2
    // gives 0.05 + 0.2 x 0.95 = 0.24, shown as 24%.
    const float fill = minProgress + p * (1 - minProgress);
    if (UiImage* bar = imgProgressBar.Get()) bar->SetFillAmount(fill);
    std::string text = "Loading... " + FormatFixed(fill * 100, 0) + "%";
    if (UiText* label = textProgress.Get()) label->SetText(text);
    // Called every frame, but many frames round to the same percentage; listeners hear only of a
    // change. shown_ starts empty, so the first call raises the event. It is stored before the
    // raise, so shownText() already agrees inside a listener.
    if (text != shown_) {
        shown_ = std::move(text);
        OnProgressText.Raise(shown_);
    }
}

// ---- Fade overlay ----

Handle<SceneLoader> SceneLoader::instance_;

void SceneLoader::OnCreate() {
    // The first live overlay keeps the place; a later one takes it only when the handle reads
    // null.
    if (!instance_.Get()) instance_ = this;
}

void SceneLoader::OnDestroyed() {
    // A second overlay that never became the instance must not clear the first one's handle.
    if (instance_ == this) instance_.Reset();
}

// A scene starts covered and is then revealed; input passes from the start of this fade, not from
// its end.
void SceneLoader::OnFirstFrame() { Fade(false); }

void SceneLoader::Fade(bool value, std::function<void()> onCompleted) {
    UiGroup* group = canvasGroup.Get();
    if (!group) {
        Log::Warning("SceneLoader on \"{}\": no canvasGroup; the fade is skipped", entity().name());
        // The callback still runs, so a Load waiting on it goes through without an overlay.
        if (onCompleted) onCompleted();
        return;
    }
    TweenService& tweens = world().Service<TweenService>();
    // An earlier fade still running would go on writing the same alpha against the new one.
    tweens.KillTweensOf(*group);
    // The alpha jumps to the starting end of the fade, whatever it was when the earlier fade was
    // cut off.
    group->SetAlpha(value ? 0.f : 1.f);
    group->blocksInput = value;
    group->interactable = value;
    Tween fade = FadeTo(tweens, *group, value ? 1.f : 0.f, fadeDuration);
    // Load's callback captures this component, so the tween is tied to its life.
    fade.BindTo(*this);
    if (onCompleted) fade.WhenDone(std::move(onCompleted));
}

void SceneLoader::Load(int sceneID) { Load(sceneID, {}); }

void SceneLoader::Load(int sceneID, std::string askedBy) {
    // The callback runs after the caller has returned, so the index and the name are captured by
    // value.
    Fade(true, [this, sceneID, askedBy = std::move(askedBy)] {
        // A scene that is not there would leave the screen black and every input blocked.
        if (sceneID < 0 || sceneID >= world().scenes().sceneCount()) {
            Log::Warning("SceneLoader on \"{}\": build index {}{} is not in the build list; nothing is loaded "
                         "and the overlay fades back out",
                         entity().name(), sceneID, askedBy.empty() ? "" : " (asked by \"" + askedBy + "\")");
            Fade(false);
            return;
        }
        // Tweens go before the load, so that none is left working on objects of the scene being
        // left.
        world().Service<TweenService>().KillEverything();
        world().scenes().Load(sceneID);
    });
}

// ---- Button helpers ----

void StartLevel::LevelLoader() {
    // The fade runs on scaled time; at a time scale of 0 it would never finish, and the load
    // waiting on it would never start.
    if (world().timeScale() != 1) world().SetTimeScale(1);
    if (SceneLoader* loader = SceneLoader::Instance()) {
        loader->Load(Level, entity().name());
        return;
    }
    Log::Warning("StartLevel on \"{}\": the scene has no SceneLoader; loading build index {} at once", entity().name(),
                 Level);
    world().scenes().Load(Level);
}

void UIManager::OnFirstFrame() {
    if (UiButton* play = playButton.Get())
        play->onClick.AddListener(
            [this] {
                // Looked up at each click rather than kept from the first frame, so a manager made
                // or replaced since then is the one used.
                if (LevelManager* m = LevelManager::Instance(world())) m->PlayGame();
            },
            this);
    if (UiButton* menu = menuButton.Get())
        menu->onClick.AddListener(
            [this] {
                if (LevelManager* m = LevelManager::Instance(world())) m->ToMenu();
            },
            this);
}

void UIManager::OnDestroyed() {
    // The buttons may outlive this helper; their listeners must not call into it.
    if (UiButton* play = playButton.Get()) play->onClick.RemoveListenerKey(this);
    // Removal by key takes off what was added with this helper as the key; other listeners of the
    // button stay.
    if (UiButton* menu = menuButton.Get()) menu->onClick.RemoveListenerKey(this);
}

void LevelNumberText::OnFirstFrame() {
    UiText* label = LevelLabel.Get();
    if (!label) return;
    Game* game = Game::Instance();
    if (!game || !game->Config) {
        Log::Warning("LevelNumberText on \"{}\": no session configuration; the label is left as it is",
                     entity().name());
        return;
    }
    // Switched on only once there is a number to show, so a label saved inactive stays hidden
    // without a session.
    label->entity().SetActive(true);
    // The number comes from the session's configuration, not from the build index of the scene.
    label->SetText("Day: " + std::to_string(game->Config->LevelID));
}

BH_REGISTER_COMPONENT(BootLoader, "BootLoader") {
    r.Field("loadingText", &BootLoader::loadingText);
    r.Field("spinnerImage", &BootLoader::spinnerImage);
    r.Field("spinnerSpeed", &BootLoader::spinnerSpeed);
    r.Field("nextSceneName", &BootLoader::nextSceneName);
    r.Field("baseText", &BootLoader::baseText);
    r.Field("dotCount", &BootLoader::dotCount);
}

BH_REGISTER_COMPONENT(Launcher, "Launcher") {
    r.Field("imgProgressBar", &Launcher::imgProgressBar);
    r.Field("textProgress", &Launcher::textProgress);
    r.Field("minProgress", &Launcher::minProgress);
}

BH_REGISTER_COMPONENT(SceneLoader, "SceneLoader") {
    r.Field("canvasGroup", &SceneLoader::canvasGroup);
    r.Field("fadeDuration", &SceneLoader::fadeDuration);
    // Load has two overloads; the cast picks the one that takes only an index.
    r.Op("Load", static_cast<void (SceneLoader::*)(int)>(&SceneLoader::Load));
}

BH_REGISTER_COMPONENT(StartLevel, "StartLevel") {
    r.Field("Level", &StartLevel::Level);
    r.Op("LevelLoader", &StartLevel::LevelLoader);
}

BH_REGISTER_COMPONENT(UIManager, "UIManager") {
    r.Field("playButton", &UIManager::playButton);
    r.Field("menuButton", &UIManager::menuButton);
}

BH_REGISTER_COMPONENT(LevelNumberText, "LevelNumberText") {
    r.Field("LevelLabel", &LevelNumberText::LevelLabel);
}

}  // namespace barnhold
