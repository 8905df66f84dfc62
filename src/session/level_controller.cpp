/*
 * Keeps the list of zombies in play, turns their removals into kill counts per type, and plays
 * those counts back as tiles that count up. A zombie enters through AddEnemy and leaves through
 * RemoveEnemy, which passes its type and icon to the tracker, or through ForgetEnemy, which does
 * not. The display later reaches the same tracker through the running session's LevelController
 * and reads it across several waits, so it relies on tracker entries never being removed or
 * reordered. Missing scene parts are tolerated throughout, mostly with a warning.
 */
#include "session/level_controller.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/gizmos.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_particles.h"
#include "player/player.h"
#include "session/game.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include <algorithm>
#include <string>

using namespace bh;

namespace barnhold {

namespace {
// Display timing in seconds. With two entries of 3 and 1 kills, the particles start after about
// 0.2 + (3 * 0.1 + 0.3) + (1 * 0.1 + 0.3) = 1.2 s.
constexpr float kTilesAppear = 0.2f;
constexpr float kCountStep = 0.1f;
constexpr float kTileGap = 0.3f;
// Grid lines on each side of the centre line, so each direction gets 2 * 32 + 1 = 65 lines.
constexpr int kGuideHalfLines = 32;
}  // namespace

// ---- ZombieStatsTracker ----

void ZombieStatsTracker::UpdateZombieKillStats(ZombieType zombieType, const std::string& icon) {
    // A linear search keeps the entries in order of first kill, which the display uses as its tile
    // order. Kills of types A, B, A give two entries: A with 2 and B with 1.
    for (ZombieKillStats& s : zombieStats) {
        if (s.zombieType == zombieType) {
            ++s.killCount;
            return;
        }
    }
    // The new entry's count starts at 1, so this kill is already included and must not be
    // incremented again.
    zombieStats.emplace_back(zombieType, icon);
}

// ---- LevelController ----

void LevelController::OnFirstFrame() {
    Entity* tagged = world().FindWithTag("Player");
    Player = tagged ? tagged->GetComponent<::barnhold::Player>() : nullptr;
    if (!Player) Log::Warning("LevelController: no Player on an object tagged \"Player\"");
}

// AddEnemy and RemoveEnemy call this before they search, so the iterators they take afterwards are
// not invalidated by it.
void LevelController::PruneDestroyed() {
    // A zombie destroyed outright (never released to its pool) cannot die any more; keeping
    // it listed would hold the wave open for good.
    const size_t gone = std::erase_if(_enemiesInScene, [](const Handle<Enemy>& e) { return !e.IsAlive(); });
    if (gone > 0)
        Log::Warning("LevelController on \"{}\": {} listed zombie(s) were destroyed without dying; they leave the "
                     "list without a kill",
                     entity().name(), gone);
}

// Looked up through the session on each call, so callers must accept null when there is no session
// or its reference is empty.
LevelController* LevelController::Current() {
    Game* game = Game::Instance();
    return game ? game->LevelController.Get() : nullptr;
}

void LevelController::AddEnemy(Enemy* enemy) {
    if (!enemy) {
        Log::Warning("LevelController.AddEnemy without a zombie");
        return;
    }
    PruneDestroyed();
    // A zombie registered again keeps its first position in the list.
    if (std::find(_enemiesInScene.begin(), _enemiesInScene.end(), Handle<Enemy>(enemy)) != _enemiesInScene.end()) return;
    _enemiesInScene.emplace_back(enemy);
}

void LevelController::RemoveEnemy(Enemy* enemy) {
    // Runs before the null test, so even a call without a zombie clears dead entries.
    PruneDestroyed();
    if (!enemy) return;
    auto it = std::find(_enemiesInScene.begin(), _enemiesInScene.end(), Handle<Enemy>(enemy));
    // This exit keeps a kill from being counted twice: once the first removal has erased the
    // entry, a repeated call stops here.
    if (it == _enemiesInScene.end()) return;
    // The zombie leaves the list whether or not it has a config; only the count depends on it.
    if (enemy->config)
        zombieStatsTracker.UpdateZombieKillStats(enemy->config->type, enemy->config->zombieIcon);
    else
        Log::Warning("LevelController: zombie \"{}\" has no config; its kill is not counted", enemy->name());
    _enemiesInScene.erase(it);
}

void LevelController::ForgetEnemy(Enemy* enemy) {
    // Still alive while its destruction callbacks run, so it is found by identity here.
    std::erase_if(_enemiesInScene, [enemy](const Handle<Enemy>& e) { return !e.IsAlive() || e.Get() == enemy; });
}

// Picks anew on each call, so a caller that wants to stay on one area must keep the result.
// Without a container the fallback is taken with no warning.
JUHealth* LevelController::GetDestination() const {
    if (Entity* container = BarnDestroyAreasContainer.Get()) {
        std::vector<JUHealth*> areas = container->GetComponentsInChildren<JUHealth>();
        if (!areas.empty()) return areas[static_cast<size_t>(Random::Range(0, static_cast<int>(areas.size())))];
        Log::Warning("LevelController: no hit-area health under \"{}\"; the barn itself is the target",
                     container->name());
    }
    return DestroyTarget.Get();
}

void LevelController::DrawGuides() const {
    Gizmos::SetColor(Color(1, 1, 1, 0.5f));
    const float edge = kGuideHalfLines * GridRect;
    for (int k = -kGuideHalfLines; k <= kGuideHalfLines; ++k) {
        const float at = static_cast<float>(k) * GridRect;
        Gizmos::Line(Vec3(at, 0, -edge), Vec3(at, 0, edge));
        Gizmos::Line(Vec3(-edge, 0, at), Vec3(edge, 0, at));
    }
    // The plane's y is its depth along world z, since the grid lies flat at height 0.
    Gizmos::WireBox(Vec3(0, 0, 0), Vec3(plane.x, 0, plane.y));
}

// The player, the zombie list and the kill counts are left out because they are filled while the
// level runs.
BH_REGISTER_COMPONENT(LevelController, "LevelController") {
    r.Field("DestroyTarget", &LevelController::DestroyTarget);
    r.Field("BarnDestroyAreasContainer", &LevelController::BarnDestroyAreasContainer);
    r.Field("GridRect", &LevelController::GridRect);
    r.Field("plane", &LevelController::plane);
}

// ---- LevelStatsManager ----

void LevelStatsManager::OnFrame() {
    if (world().Service<Input>().KeyDown(Key::C)) ShowZombieKillStats();
}

void LevelStatsManager::ShowZombieKillStats() { StartRoutine(ShowRoutine()); }

// Builds the tiles with hidden labels, plays the sound, then reveals and counts the tiles one
// after another. Anything used after a wait is fetched again from its handle, because it may have
// been destroyed in the meantime.
Routine LevelStatsManager::ShowRoutine() {
    Game* game = Game::Instance();
    const Handle<::barnhold::LevelController> registryHandle =
        game ? game->LevelController : Handle<::barnhold::LevelController>();
    ::barnhold::LevelController* registry = registryHandle.Get();
    if (!registry) Log::Warning("LevelStatsManager: no session or level controller; no kills to show");

    ::barnhold::Player* player = registry ? registry->Player.Get() : nullptr;
    Animator* animator = player ? player->GetComponent<Animator>() : nullptr;
    if (animator)
        animator->SetBool("Dancing", true);
    else
        Log::Warning("LevelStatsManager: no player animator to dance");

    // Tiles for the entries as they are now; later entries wait for the next display.
    std::vector<Handle<UiText>> labels;
    // Without a registry this is 0, so no tiles are made, but the sound and the particles still
    // play.
    const size_t entries = registry ? registry->zombieStatsTracker.zombieStats.size() : 0;
    const Template* tile = killStatsItem.get();
    if (entries > 0 && !tile) Log::Warning("LevelStatsManager: no tile template; the counts are not shown");
    for (size_t i = 0; i < entries && tile; ++i) {
        Entity* copy = bh::Instantiate(world(), *tile, levelStatsGrid.Get());
        if (!copy) {
            // An empty handle holds the place of a failed tile, so that labels[i] still matches
            // zombieStats[i] in the counting loop.
            labels.emplace_back();
            continue;
        }
        if (UiImage* image = copy->GetComponentInChildren<UiImage>())
            image->sprite = registry->zombieStatsTracker.zombieStats[i].icon;
        UiText* label = copy->GetComponent<UiText>();
        if (label)
            label->SetEnabled(false);
        else
            Log::Warning("LevelStatsManager: tile \"{}\" has no text label on its root", copy->name());
        labels.emplace_back(label);
    }

    Log::Info("TryShowZombieStats");
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayClipAtPlayerSourse(cardsOpeningSound);

    co_await WaitSeconds{kTilesAppear};

    for (size_t i = 0; i < labels.size(); ++i) {
        if (UiText* label = labels[i].Get()) label->SetEnabled(true);
        // The count as it reads when this tile's turn comes (the list only ever grows).
        registry = registryHandle.Get();
        // Read once per tile, so a kill that arrives while this tile is counting does not extend
        // its count. If the registry has gone the count is 0 and only the gap is waited.
        const int kills = registry ? registry->zombieStatsTracker.zombieStats[i].killCount : 0;
        for (int n = 1; n <= kills; ++n) {
            // A missing label skips only the text; the wait below still runs, so the pace of the
            // display does not change.
            if (UiText* l = labels[i].Get()) l->SetText(std::to_string(n));
            co_await WaitSeconds{kCountStep};
        }
        co_await WaitSeconds{kTileGap};
    }

    if (UiParticles* particles = levelCompletePrticles.Get()) particles->Play();
}

BH_REGISTER_COMPONENT(LevelStatsManager, "LevelStatsManager") {
    r.Field("killStatsItem", &LevelStatsManager::killStatsItem);
    r.Field("levelStatsGrid", &LevelStatsManager::levelStatsGrid);
    r.Field("levelCompletePrticles", &LevelStatsManager::levelCompletePrticles);
    r.Field("cardsOpeningSound", &LevelStatsManager::cardsOpeningSound);
    r.Op("ShowZombieKillStats", &LevelStatsManager::ShowZombieKillStats);
}

}  // namespace barnhold
