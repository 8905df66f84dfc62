/*
 * Each guide reacts to one thing, a trigger contact, a button action or an input, by removing or
 * hiding an entity. Only the panel fade runs over time: OnFrame polls until the first input and
 * starts a routine that waits, records the panel's graphics and writes a falling alpha every
 * frame. Graphics and panel are held by handle and resolved again after each suspension, since
 * either can be destroyed meanwhile.
 */
#include "tutorial/guides.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/physics/colliders.h"
#include "platform/ui/graphics.h"

#include <algorithm>
#include <vector>

namespace barnhold {

using namespace bh;

void TutorialArrow::OnTriggerEnter(Collider& other) {
    if (other.entity().name() == ObjectName) world().Destroy(entity());
}

void TutorialRemoveOnButton::RemoveOnButtonPress() {
    Entity* target = gameObj.Get();
    if (!target) {
        Log::Warning("TutorialRemoveOnButton on \"{}\": nothing to hide", name());
        return;
    }
    target->SetActive(false);
}

void TutorialScript::OnFrame() {
    // The flag limits the component to one fade. It is also a registered field, so a component
    // loaded with it true never starts one.
    if (hasInputReceived) return;
    const Input& input = world().Service<Input>();
    if (!input.AnyKeyDown() && !input.PointerDown(0) && input.touchCount() == 0) return;
    hasInputReceived = true;
    StartRoutine(FadeOut());
}

namespace {
template <class G>
struct Faded {
    Handle<G> graphic;
    Color color;
};

// Takes the set and its colours once: a graphic activated after the fade begins is not in the list
// and keeps its alpha.
template <class G>
std::vector<Faded<G>> Collect(const Entity& panel) {
    std::vector<Faded<G>> out;
    for (G* g : panel.GetComponentsInChildren<G>())
        if (g->isActiveAndEnabled()) out.push_back({Handle<G>(g), g->color});
    return out;
}

// The alpha replaces the recorded one instead of scaling it, so a label that began at 0.4 shows
// 0.8 a fifth of the way through.
template <class G>
void Tint(const std::vector<Faded<G>>& faded, float alpha) {
    for (const Faded<G>& f : faded)
        if (G* g = f.graphic.Get()) g->color = Color(f.color.r, f.color.g, f.color.b, alpha);
}

template <class G>
void Clear(const std::vector<Faded<G>>& faded) {
    for (const Faded<G>& f : faded)
        if (G* g = f.graphic.Get()) g->color.a = 0;
}
}  // namespace

Routine TutorialScript::FadeOut() {
    co_await WaitSeconds{startDelay};
    const Entity* panel = TutorialInfo.Get();
    if (!panel) {
        Log::Warning("TutorialScript on \"{}\": its information panel is gone; nothing to fade", name());
        co_return;
    }
    const auto images = Collect<UiImage>(*panel);
    const auto labels = Collect<UiText>(*panel);
    // A fadeDuration of 0 skips the loop, so the division never meets a zero and Clear alone hides
    // the graphics.
    for (float elapsed = 0; elapsed < fadeDuration;) {
        elapsed += world().time().deltaTime;
        // The clamp catches the last step's overshoot: 5.1 s of a 5 s fade gives 0, not -0.02.
        const float alpha = 1 - std::min(elapsed / fadeDuration, 1.0f);
        Tint(images, alpha);
        Tint(labels, alpha);
        co_await NextFrame{};
    }
    Clear(images);
    Clear(labels);
    // Resolved anew because the pointer taken before the loop may be stale after its waits.
    if (Entity* left = TutorialInfo.Get()) world().Destroy(*left);
}

BH_REGISTER_COMPONENT(TutorialArrow, "TutorialArrow") {
    r.Field("ObjectName", &TutorialArrow::ObjectName);
}

BH_REGISTER_COMPONENT(TutorialRemoveOnButton, "TutorialRemoveOnButton") {
    r.Field("gameObj", &TutorialRemoveOnButton::gameObj);
    r.Op("RemoveOnButtonPress", &TutorialRemoveOnButton::RemoveOnButtonPress);
}

BH_REGISTER_COMPONENT(TutorialScript, "TutorialScript") {
    r.Field("TutorialInfo", &TutorialScript::TutorialInfo);
    r.Field("startDelay", &TutorialScript::startDelay);
    r.Field("fadeDuration", &TutorialScript::fadeDuration);
    r.Field("hasInputReceived", &TutorialScript::hasInputReceived);
}

}  // namespace barnhold
