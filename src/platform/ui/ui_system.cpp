/*
 * Keeps lists of the enabled rects, buttons, toggles and layouts, and answers name lookups and hit
 * tests by scanning them. Input is handled after the frame callbacks: scripted clicks go through
 * PressByName, while pointer presses go through HitTest and ControlFor. Layouts are rebuilt later,
 * after the late frame callbacks, so a hit test in the input step sees the positions of the last
 * rebuild plus any changes made since. The lists hold plain pointers, so a component must
 * unregister before it goes away.
 */
#include "platform/ui/ui_system.h"

#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect.h"

#include <algorithm>

namespace bh {

namespace {

// Registering an item twice leaves one entry, so a layout is not rebuilt twice in a pass and one
// Unregister is enough.
template <class T>
void AddOnce(std::vector<T*>& list, T& item) {
    if (std::find(list.begin(), list.end(), &item) == list.end()) list.push_back(&item);
}

// Removing an item that is not listed does nothing; the others keep their order.
template <class T>
void RemoveItem(std::vector<T*>& list, T& item) {
    list.erase(std::remove(list.begin(), list.end(), &item), list.end());
}

// "Ready" matches an entity named Ready; "HUD/Ready" also needs the parent named HUD.
bool NameMatches(const Entity& e, std::string_view path) {
    // Works from the last path part upwards. For "HUD/Ready", "Ready" is compared with the entity,
    // then the path becomes "HUD" and is compared with its parent. Running out of parents before
    // path parts is a mismatch.
    const Entity* at = &e;
    while (true) {
        size_t slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!at || at->name() != last) return false;
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
        at = at->parentEntity();
    }
}

// The drawing-order path of an entity: its root's creation order, then sibling indices.
void DrawPath(const Entity& e, std::vector<uint64_t>& out) {
    out.clear();
    const Entity* at = &e;
    // Indices are gathered from the entity up to its root and reversed at the end, so the root's
    // number comes first. A root with sequence 7 and sibling indices 2 and then 0 below it give
    // {7, 2, 0}.
    for (; at->parentEntity(); at = at->parentEntity())
        out.push_back(static_cast<uint64_t>(at->transform().GetSiblingIndex()));
    out.push_back(at->sequence());
    std::reverse(out.begin(), out.end());
}

// A button or toggle counts as soon as it is enabled, even if it cannot be pressed now, so it
// still covers what lies beneath it.
bool CatchesHits(const UiRect& r) {
    const Entity& e = r.entity();
    for (auto& c : e.components()) {
        if (!c->enabled()) continue;
        if (auto* img = dynamic_cast<const UiImage*>(c.get()); img && img->hitTarget) return true;
        if (auto* txt = dynamic_cast<const UiText*>(c.get()); txt && txt->hitTarget) return true;
        if (dynamic_cast<const UiButton*>(c.get()) || dynamic_cast<const UiToggle*>(c.get())) return true;
    }
    return false;
}

// Registration alone is not enough for a query: a listed component may be waiting for removal.
bool Live(const Component& c) { return c.isActiveAndEnabled() && !c.IsPendingRemoval(); }

bool CanPress(const Component& c) {
    if (auto* b = dynamic_cast<const UiButton*>(&c)) return b->CanPress();
    if (auto* t = dynamic_cast<const UiToggle*>(&c)) return t->CanPress();
    return false;
}

bool Press(Component& c) {
    if (auto* b = dynamic_cast<UiButton*>(&c)) return b->Press();
    if (auto* t = dynamic_cast<UiToggle*>(&c)) return t->Press();
    return false;
}

}  // namespace

UiSystem* UiSystem::Current() {
    World* w = World::Current();
    return w ? &w->Service<UiSystem>() : nullptr;
}

void UiSystem::Register(UiRect& r) { AddOnce(rects_, r); }
void UiSystem::Unregister(UiRect& r) { RemoveItem(rects_, r); }
void UiSystem::Register(UiButton& b) { AddOnce(buttons_, b); }
void UiSystem::Unregister(UiButton& b) { RemoveItem(buttons_, b); }
void UiSystem::Register(UiToggle& t) { AddOnce(toggles_, t); }
void UiSystem::Unregister(UiToggle& t) { RemoveItem(toggles_, t); }
void UiSystem::Register(UiLayout& l) { AddOnce(layouts_, l); }
void UiSystem::Unregister(UiLayout& l) { RemoveItem(layouts_, l); }

// Scans both lists for the earliest match and the earliest pressable match. If a button with
// sequence 5 cannot be pressed and a toggle with sequence 9 can, the toggle is returned. Comparing
// sequence numbers is needed because the lists are in order of registration, which changes when a
// control is disabled and enabled again.
Component* UiSystem::FindControl(std::string_view name) const {
    Component* first = nullptr;
    Component* pressable = nullptr;
    auto consider = [&](Component* c) {
        if (!Live(*c) || !NameMatches(c->entity(), name)) return;
        if (!first || c->sequence() < first->sequence()) first = c;
        if (CanPress(*c) && (!pressable || c->sequence() < pressable->sequence())) pressable = c;
    };
    for (UiButton* b : buttons_) consider(b);
    for (UiToggle* t : toggles_) consider(t);
    return pressable ? pressable : first;
}

// Same choice as FindControl, but a toggle of the same name is not considered. A non-null result
// may still be a button that cannot be pressed.
UiButton* UiSystem::FindButton(std::string_view name) const {
    UiButton* first = nullptr;
    UiButton* pressable = nullptr;
    for (UiButton* b : buttons_) {
        if (!Live(*b) || !NameMatches(b->entity(), name)) continue;
        if (!first || b->sequence() < first->sequence()) first = b;
        if (b->CanPress() && (!pressable || b->sequence() < pressable->sequence())) pressable = b;
    }
    return pressable ? pressable : first;
}

UiToggle* UiSystem::FindToggle(std::string_view name) const {
    UiToggle* first = nullptr;
    UiToggle* pressable = nullptr;
    for (UiToggle* t : toggles_) {
        if (!Live(*t) || !NameMatches(t->entity(), name)) continue;
        if (!first || t->sequence() < first->sequence()) first = t;
        if (t->CanPress() && (!pressable || t->sequence() < pressable->sequence())) pressable = t;
    }
    return pressable ? pressable : first;
}

bool UiSystem::PressByName(std::string_view name) {
    Component* c = FindControl(name);
    if (!c) {
        Log::Warning("UI: no active button or toggle named \"{}\"", name);
        return false;
    }
    if (!CanPress(*c)) {
        // FindControl prefers pressable controls, so reaching this point means no match can be
        // pressed. The reason describes the earliest match, and a group's state is named before
        // the control's own.
        UiGroupState g = UiGroup::Resolve(c->entity());
        const char* why = !g.interactable ? "a UI group above it is not interactable"
                          : !g.blocksInput ? "a UI group above it lets input through"
                                           : "it is not interactable";
        Log::Warning("UI: \"{}\" cannot be pressed: {}", name, why);
        return false;
    }
    return Press(*c);
}

UiRect* UiSystem::HitTest(const Vec2& p) const {
    UiRect* best = nullptr;
    std::vector<uint64_t> bestPath, path;
    for (UiRect* r : rects_) {
        if (!Live(*r) || !r->ContainsScreenPoint(p) || r->IsCulled() || !CatchesHits(*r)) continue;
        if (!UiGroup::Resolve(r->entity()).blocksInput) continue;
        DrawPath(r->entity(), path);
        // Vectors compare element by element and a prefix is smaller, so a child {7, 2, 0} beats
        // its parent {7, 2}, and a later sibling {7, 3} beats both. On equal paths the rect found
        // first stays.
        if (!best || bestPath < path) {
            best = r;
            bestPath.swap(path);
        }
    }
    return best;
}

Component* UiSystem::ControlFor(const UiRect& rect) {
    // The search starts at the hit rect itself, so an image or text inside a button leads to that
    // button. Disabled controls are passed over, but a live one that cannot be pressed still ends
    // the search.
    for (const Entity* e = &rect.entity(); e; e = e->parentEntity())
        for (auto& c : e->components())
            if (Live(*c) && (dynamic_cast<UiButton*>(c.get()) || dynamic_cast<UiToggle*>(c.get()))) return c.get();
    return nullptr;
}

bool UiSystem::PressAt(const Vec2& p) {
    UiRect* hit = HitTest(p);
    Component* c = hit ? ControlFor(*hit) : nullptr;
    return c && Press(*c);
}

void UiSystem::RebuildLayouts() {
    // Inner layouts first, so outer ones place children that already have their size.
    auto& order = layoutOrder_;
    order.clear();
    for (UiLayout* l : layouts_) {
        if (!Live(*l)) continue;
        int depth = 0;
        for (Entity* e = l->entity().parentEntity(); e; e = e->parentEntity()) ++depth;
        // The depth is negated so that an ascending sort puts the deepest first: depths 1 and 3
        // become -1 and -3, and -3 is rebuilt first. Equal depths go by creation order.
        order.emplace_back(-depth, l);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->sequence() < b.second->sequence();
    });
    for (auto& [depth, l] : order) l->ForceRebuild();
}

void UiSystem::HandleInput() {
    Input* input = world_->FindService<Input>();
    if (!input) return;
    // A name that cannot be pressed only logs a warning; the remaining clicks are still handled.
    for (const std::string& name : input->TakeUiClicks()) PressByName(name);
    // Down is handled before up, so a press and release within one frame still count as a click.
    // Going down over no control stores null, which replaces an earlier target.
    if (input->PointerDown(0)) {
        UiRect* hit = HitTest(input->pointerPosition());
        pointerPressed_ = hit ? ControlFor(*hit) : nullptr;
    }
    if (input->PointerUp(0)) {
        Component* pressed = pointerPressed_.Get();
        // Cleared before the press, so each release uses up its target whether or not it ends in a
        // press.
        pointerPressed_.Reset();
        if (!pressed) return;
        UiRect* hit = HitTest(input->pointerPosition());
        // The control is looked up again at the release point. Sliding off it cancels the click,
        // while moving between two images inside the same button does not.
        if (hit && ControlFor(*hit) == pressed) Press(*pressed);
    }
}

void UiSystem::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::AfterFrame) HandleInput();
    else if (phase == ServicePhase::AfterLateFrame && !layouts_.empty()) RebuildLayouts();
}

}  // namespace bh
