// Scene flow: the boot screen, the loading screen's progress display, the per-scene fade
// overlay that loads a scene directly, the two button helpers and the HUD's level label.
// The level manager (level_manager.h) drives the loads themselves.
//
// Assumes: scenes are addressed by build index, except the loading scene ("LoadingScene");
// every wait and fade here runs on scaled time, so callers that may run while the game is
// paused set the time scale back to 1 first (StartLevel does).
// Guarantees:
//  - Launcher::UpdateProgress clamps the progress to 0..1; the text reads
//    "Loading... N%" with N = the fill x 100 rounded to a whole number, and
//    Launcher::OnProgressText is raised whenever that text changes.
//  - SceneLoader::Instance() is the first live overlay; one destroyed with its scene
//    counts as none. An overlay without its group still loads (at once, with a warning).
//  - Missing references (labels, buttons, the session) never crash: the step is skipped,
//    with a warning where the scene is plainly miswired.
//  - A negative BootLoader::dotCount is read as 0 (warning); any other value cycles on.
//  - SceneLoader::Load of a build index outside the build list (a StartLevel button set
//    wrong, say) warns once the overlay is opaque (naming the button when one asked),
//    kills no tween, loads nothing and fades the overlay back out, so the player is not
//    left behind a black, input-blocking screen.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <functional>
#include <string>

namespace bh {
class UiGroup;
class UiText;
class UiImage;
class UiButton;
}  // namespace bh

namespace barnhold {

class BootLoader : public bh::Component {
public:
    bh::Handle<bh::UiText> loadingText;
    bh::Handle<bh::UiImage> spinnerImage;  // optional
    float spinnerSpeed = 200;              // degrees per second, clockwise on screen
    std::string nextSceneName = "LoadingScene";
    std::string baseText = "Loading wait a sec";
    int dotCount = 0;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    bh::Routine Dots();
    bh::Routine NextScene();
};

class Launcher : public bh::Component {
public:
    bh::Handle<bh::UiImage> imgProgressBar;
    bh::Handle<bh::UiText> textProgress;
    float minProgress = 0.05f;

    // Raised with the new text each time the shown text changes (the runner prints it).
    static bh::Event<const std::string&> OnProgressText;

    void UpdateProgress(float progress);
    const std::string& shownText() const { return shown_; }

    void OnFirstFrame() override;

private:
    std::string shown_;
};

class SceneLoader : public bh::Component {
public:
    bh::Handle<bh::UiGroup> canvasGroup;
    float fadeDuration = 0.5f;

    static SceneLoader* Instance() { return instance_.Get(); }

    // true: fades in to opaque, blocking input; false: fades out, letting input through.
    void Fade(bool value, std::function<void()> onCompleted = {});
    // Fades to opaque, then kills every running tween and loads `sceneID` directly.
    void Load(int sceneID);
    // The same; `askedBy` names the caller in the warning about a missing scene.
    void Load(int sceneID, std::string askedBy);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    static bh::Handle<SceneLoader> instance_;
};

class StartLevel : public bh::Component {
public:
    int Level = 0;

    // Button action: time scale back to 1, then the overlay's Load(Level).
    void LevelLoader();
};

class UIManager : public bh::Component {
public:
    bh::Handle<bh::UiButton> playButton;  // optional
    bh::Handle<bh::UiButton> menuButton;  // optional

    void OnFirstFrame() override;
    void OnDestroyed() override;
};

class LevelNumberText : public bh::Component {
public:
    bh::Handle<bh::UiText> LevelLabel;  // optional

    void OnFirstFrame() override;
};

}  // namespace barnhold
