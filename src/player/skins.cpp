/*
 * Turns a stored skin index into a live copy, twice over: for a display that slides copies in and
 * out, and for the level's playable character. The settings store is the link between the two; the
 * display writes the index and the loader reads it. On the display side OnFirstFrame has to get
 * through its checks first, since it fixes the points that each slide uses. After that a switch is
 * a routine that moves both copies a step per frame, and `isTransitioning` keeps a second switch
 * out until the new copy has arrived.
 */
#include "player/skins.h"

#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/storage/settings_store.h"
#include "player/player.h"

using namespace bh;

namespace barnhold {

namespace {
// The sign test comes first, so a negative index never reaches the cast, where it would turn into
// a huge unsigned value. With a count of 0 no index passes.
bool InRange(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }
}  // namespace

// ---- SkinManager ----

void SkinManager::OnFirstFrame() {
    if (skins.empty()) {
        Log::Warning("SkinManager on \"{}\": no skins to show", name());
        return;
    }
    const Transform* spot = spawnPosition.Get();
    if (!spot) {
        Log::Warning("SkinManager on \"{}\": no display spot; no skin shown", name());
        return;
    }
    if (transitionSpeed <= 0) {
        Log::Warning("SkinManager on \"{}\": transitionSpeed {} never arrives; using {}", name(), transitionSpeed,
                     kDefaultTransitionSpeed);
        transitionSpeed = kDefaultTransitionSpeed;
    }
    // The spot is read once and kept, so moving it later does not bend a slide. A spot at x = 2
    // gives 7 for the right end and -3 for the left.
    const Vec3 display = display_ = spot->position();
    offscreenRight = display + kOffscreen * Vec3(1, 0, 0);
    offscreenLeft = display + kOffscreen * Vec3(-1, 0, 0);
    initialRotation = spot->rotation();
    // A bad index is corrected in memory only; the store keeps the old value until the next switch
    // writes one.
    currentSkinIndex = SettingsStore::Current().GetInt(kSelectedSkinIndexKey, 0);
    if (!InRange(currentSkinIndex, skins.size())) currentSkinIndex = 0;
    ShowSkin(currentSkinIndex, display);
    // Set last, so each early return above leaves the buttons dead. It is set even when the first
    // skin could not be made, which lets the user step past it.
    ready_ = true;
}

// `index` must already be in range, as it is used unchecked. Null comes back for an empty template
// or a failed copy, and callers carry on with an empty handle.
Entity* SkinManager::MakeSkin(int index, const Vec3& position) {
    const TemplateRef& tmpl = skins[static_cast<size_t>(index)];
    Entity* made = tmpl ? Instantiate(world(), *tmpl, position, initialRotation) : nullptr;
    if (!made) Log::Warning("SkinManager on \"{}\": skin {} cannot be made", name(), index);
    return made;
}

void SkinManager::ShowSkin(int index, const Vec3& startPosition) { currentSkinInstance = MakeSkin(index, startPosition); }

void SkinManager::NextSkin() {
    if (!ready_ || isTransitioning) return;
    // Next enters from the right and leaves to the left; PreviousSkin swaps the two ends.
    StartRoutine(SwitchSkin(+1, offscreenLeft, offscreenRight));
}

void SkinManager::PreviousSkin() {
    if (!ready_ || isTransitioning) return;
    StartRoutine(SwitchSkin(-1, offscreenRight, offscreenLeft));
}

bool SkinManager::Slide(Entity& skin, const Vec3& to) {
    Transform& t = skin.transform();
    // The step scales with frame time: speed 5 over a 0.02 s frame moves 0.1 units.
    t.SetPosition(MoveTowards(t.position(), to, transitionSpeed * world().time().deltaTime));
    return Distance(t.position(), to) < kArrivedWithin;
}

// The end points are taken by value because the routine keeps running over later frames and needs
// its own copies.
Routine SkinManager::SwitchSkin(int direction, Vec3 exitPosition, Vec3 enterPosition) {
    isTransitioning = true;
    Handle<Entity> leaving = currentSkinInstance;
    const int count = static_cast<int>(skins.size());
    // Adding `count` keeps the left side of % from going negative: with 4 skins, index 0 and -1
    // give (0 - 1 + 4) % 4 = 3, and index 3 and +1 give 8 % 4 = 0.
    const int index = (currentSkinIndex + direction + count) % count;
    const Vec3 display = display_;
    // The new copy starts 0.7 of the way out, 3.5 units instead of 5, so it has less ground to
    // cover than the one leaving.
    Handle<Entity> arriving = MakeSkin(index, display + (enterPosition - display) * kEnterFraction);
    currentSkinIndex = index;
    SettingsStore::Current().SetInt(kSelectedSkinIndexKey, index);

    auto stepLeaving = [&] {
        Entity* gone = leaving.Get();
        if (gone && Slide(*gone, exitPosition)) {
            world().Destroy(*gone);
            leaving.Reset();
        }
    };
    for (bool arrived = false; !arrived;) {
        stepLeaving();
        Entity* skin = arriving.Get();
        arrived = !skin || Slide(*skin, display);  // a skin that could not be made has nothing to wait for
        co_await NextFrame{};
    }
    // Until here `currentSkinInstance` still named the leaving copy. It must name the new one
    // before the flag clears, because the next switch takes it as its own `leaving`; the loop
    // below works on this routine's handle only.
    currentSkinInstance = arriving;
    isTransitioning = false;
    while (leaving) {
        stepLeaving();
        if (leaving) co_await NextFrame{};
    }
}

BH_REGISTER_COMPONENT(SkinManager, "SkinManager") {
    r.Field("skins", &SkinManager::skins);
    r.Field("spawnPosition", &SkinManager::spawnPosition);
    r.Field("transitionSpeed", &SkinManager::transitionSpeed);
    r.Field("currentSkinIndex", &SkinManager::currentSkinIndex);
    r.Field("currentSkinInstance", &SkinManager::currentSkinInstance);
    r.Field("offscreenRight", &SkinManager::offscreenRight);
    r.Field("offscreenLeft", &SkinManager::offscreenLeft);
    r.Field("initialRotation", &SkinManager::initialRotation);
    r.Field("isTransitioning", &SkinManager::isTransitioning);
    r.Op("NextSkin", &SkinManager::NextSkin);
    r.Op("PreviousSkin", &SkinManager::PreviousSkin);
}

// ---- PlayerLoader ----

void PlayerLoader::OnCreate() { LoadPlayer(); }

// The checks that need no copy come first, so only the last failure has something to destroy.
void PlayerLoader::LoadPlayer() {
    if (skins.empty()) {
        Log::Warning("PlayerLoader on \"{}\": no skins; no player made", name());
        return;
    }
    int index = SettingsStore::Current().GetInt(kSelectedSkinIndexKey, 0);
    if (!InRange(index, skins.size())) {
        Log::Warning("Selected skin index is out of range. Defaulting to 0.");
        index = 0;
    }
    const Transform* spawn = spawnPosition.Get();
    if (!spawn) {
        Log::Warning("PlayerLoader on \"{}\": no spawn point; no player made", name());
        return;
    }
    const TemplateRef& tmpl = skins[static_cast<size_t>(index)];
    Entity* made = tmpl ? Instantiate(world(), *tmpl, spawn->position(), spawn->rotation()) : nullptr;
    if (!made) {
        Log::Warning("PlayerLoader on \"{}\": skin {} cannot be made; no player", name(), index);
        return;
    }
    if (!made->GetComponent<Player>()) {
        Log::Warning("PlayerLoader on \"{}\": skin {} (\"{}\") has no Player; no player made", name(), index,
                     made->name());
        world().Destroy(*made);
    }
}

BH_REGISTER_COMPONENT(PlayerLoader, "PlayerLoader") {
    r.Field("skins", &PlayerLoader::skins);
    r.Field("spawnPosition", &PlayerLoader::spawnPosition);
}

}  // namespace barnhold
