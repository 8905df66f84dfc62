// Windows and tab strips of the interface.
//  - GameWindow: a full-screen window on an entity with a UI group. It stays active and
//    is opened and closed by fading (and popping its `pivot` in from half size), on
//    unscaled time so it works while the game is paused.
//  - WindowsManager: a set of windows of which at most one is open: Show(w) opens w and
//    closes the others, Hide() closes them all, each over 0.2 s.
//  - VariousContentInterface: a row of tab buttons, a focus image that slides (in world x)
//    and recolours to the chosen button over 0.2 s of scaled time, and per tab a set of
//    objects of which only the chosen tab's are active. Tab 0 is chosen on its first frame.
//
// Assumes: a window's entity carries a UiGroup (found when the window is created).
// Guarantees: every window starts closed at once (alpha 0, no input). A window without a
// group, a missing window in a set, a tab index out of range or a tab without a button is
// a warning, never a crash; the rest of the operation still happens.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/math/vector.h"

#include <vector>

namespace bh {
class UiGroup;
class UiImage;
class UiButton;
}  // namespace bh

namespace barnhold {

class GameWindow : public bh::Component {
public:
    // The content that pops in from half size when the window opens (optional).
    bh::Handle<bh::Transform> pivot;
    // The group on the window's own entity, taken at creation.
    bh::Handle<bh::UiGroup> canvasGroup;

    bool state() const { return _state; }
    // Opens (true) or closes the window over `animationDuration` seconds of real time.
    void State(bool value, float animationDuration);

    void OnCreate() override;

private:
    bool _state = false;
};

class WindowsManager : public bh::Component {
public:
    std::vector<bh::Handle<GameWindow>> windows;

    // A window outside the set is left alone while the whole set closes.
    void Show(GameWindow* window);
    void Show(const bh::Handle<GameWindow>& window) { Show(window.Get()); }
    void Hide();
};

class VariousContentInterface : public bh::Component {
public:
    struct ContentList {
        bh::Handle<bh::UiButton> button;  // optional
        bh::Color color{1, 1, 1, 1};
        std::vector<bh::Handle<bh::Entity>> items;  // empty elements are skipped

        void State(bool value) const;
    };

    bh::Handle<bh::UiImage> focus;
    std::vector<ContentList> contents;

    void ChooseContent(int index);

    void OnFirstFrame() override;
    void OnDestroyed() override;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::VariousContentInterface::ContentList)
