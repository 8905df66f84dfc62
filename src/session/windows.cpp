/*
 * Windows fade and switch their input through a UI group, and a manager reaches them by one pass
 * over its set, so opening one window and closing the rest is the same loop. The tab strip works
 * apart from them: a click or its first frame leads to ChooseContent, which moves and tints the
 * focus image and then switches the tabs' items. Handles are resolved at each use, so an object
 * that has gone is passed over.
 */
#include "session/windows.h"

#include "platform/core/log.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"

using namespace bh;

namespace barnhold {

namespace {
constexpr float kWindowDuration = 0.2f;
constexpr float kPivotStartScale = 0.5f;
constexpr float kFocusDuration = 0.2f;
}  // namespace

// ---- GameWindow ----

void GameWindow::OnCreate() {
    canvasGroup = GetComponent<UiGroup>();
    if (!canvasGroup) Log::Warning("GameWindow \"{}\" has no UiGroup; it only tracks its state", name());
    // Closes through the group found just above, so the lookup has to come first.
    State(false, 0);
}

void GameWindow::State(bool value, float animationDuration) {
    TweenService& tweens = world().Service<TweenService>();
    // Input switches at once while the alpha takes the whole duration, so a closing window stops
    // taking clicks before it has faded out.
    if (UiGroup* group = canvasGroup.Get()) {
        group->interactable = value;
        group->blocksInput = value;
        tweens.KillTweensOf(*group);
        FadeTo(tweens, *group, value ? 1.0f : 0.0f, animationDuration).UseRealTime();
    }
    // Closing leaves the pivot's scale alone; opening resets it to half size and grows it to 1. An
    // unchanged value is not filtered out, so showing an open window again replays the pop-in.
    if (Transform* p = pivot.Get(); p && value) {
        // A pop-in still running from an earlier open would fight the new one.
        tweens.KillTweensOf(*p);
        p->SetLocalScale(Vec3(kPivotStartScale));
        tweens.ScaleTo(*p, 1.0f, animationDuration).UseRealTime();
    }
    _state = value;
}

BH_REGISTER_COMPONENT(GameWindow, "GameWindow") {
    // canvasGroup is not a field here, because OnCreate finds it on the entity.
    r.Field("pivot", &GameWindow::pivot);
}

// ---- WindowsManager ----

void WindowsManager::Show(GameWindow* window) {
    if (!window) Log::Warning("WindowsManager \"{}\": Show without a window closes every window", name());
    // For a set of A, B and C, Show(B) passes false, true, false. A null window equals no live
    // element, so the same comparison closes them all.
    for (const Handle<GameWindow>& w : windows)
        if (GameWindow* g = w.Get()) g->State(g == window, kWindowDuration);
}

void WindowsManager::Hide() {
    for (const Handle<GameWindow>& w : windows)
        if (GameWindow* g = w.Get()) g->State(false, kWindowDuration);
}

BH_REGISTER_COMPONENT(WindowsManager, "WindowsManager") {
    r.Field("windows", &WindowsManager::windows);
    r.Op("Hide", &WindowsManager::Hide);
}

// ---- VariousContentInterface ----

void VariousContentInterface::ContentList::State(bool value) const {
    for (const Handle<Entity>& item : items)
        if (Entity* e = item.Get()) e->SetActive(value);
}

void VariousContentInterface::OnFirstFrame() {
    for (size_t k = 0; k < contents.size(); ++k) {
        if (UiButton* b = contents[k].button.Get()) {
            // Each listener captures its own copy of the tab number, as k moves on. The strip
            // itself is the listener key, by which OnDestroyed finds it again.
            const int index = static_cast<int>(k);
            b->onClick.AddListener([this, index] { ChooseContent(index); }, this);
        }
    }
    // With no tabs this ends in the range warning and changes nothing.
    ChooseContent(0);
}

void VariousContentInterface::OnDestroyed() {
    // The buttons may outlive the strip; one listener was added per tab with a button.
    if (!started()) return;
    // The listeners hold a raw pointer to the strip, so a click after its destruction would call
    // into a dead object if they stayed.
    for (const ContentList& tab : contents)
        if (UiButton* b = tab.button.Get()) b->onClick.RemoveListenerKey(this);
}

void VariousContentInterface::ChooseContent(int index) {
    // Tested while still signed: a negative index cast to size_t would become a huge position.
    if (index < 0 || index >= static_cast<int>(contents.size())) {
        Log::Warning("VariousContentInterface \"{}\": no tab {} (it has {})", name(), index, contents.size());
        return;
    }
    const ContentList& chosen = contents[static_cast<size_t>(index)];
    TweenService& tweens = world().Service<TweenService>();
    if (UiImage* f = focus.Get()) {
        if (UiButton* b = chosen.button.Get())
            tweens.MoveAxisTo(f->transform(), Axis::X, b->transform().position().x, kFocusDuration, Space::World);
        else
            Log::Warning("VariousContentInterface \"{}\": tab {} has no button to move the focus to", name(), index);
        ColorTo(tweens, *f, chosen.color, kFocusDuration);
    } else {
        Log::Warning("VariousContentInterface \"{}\" has no focus image", name());
    }
    // An entity listed under several tabs takes the state of the last of them: in tabs 0 and 2, it
    // ends inactive when tab 0 is chosen.
    for (size_t i = 0; i < contents.size(); ++i) contents[i].State(static_cast<int>(i) == index);
}

// A tab reads {"button": "#path", "color": [r, g, b, a], "items": ["#path", ...]}.
BH_REGISTER_PLAIN_RECORD(VariousContentInterface::ContentList, "VariousContentInterface.ContentList", "tab") {
    r.Field("button", &VariousContentInterface::ContentList::button);
    r.Field("color", &VariousContentInterface::ContentList::color);
    r.Field("items", &VariousContentInterface::ContentList::items);
}

BH_REGISTER_COMPONENT(VariousContentInterface, "VariousContentInterface") {
    r.Field("focus", &VariousContentInterface::focus);
    r.Field("contents", &VariousContentInterface::contents);
    r.Op("ChooseContent", &VariousContentInterface::ChooseContent);
}

}  // namespace barnhold
