// The level's registry and its kill statistics.
//  - LevelController: what many parts must find without searching the scene: the barn's
//    single health, the container of the barn's hit areas, the placement grid step, the
//    player, and the zombies alive in the scene (without duplicates, in registration
//    order). Leaving the list through RemoveEnemy counts one kill for the zombie's type.
//  - ZombieStatsTracker / ZombieKillStats: one entry per zombie type, in order of the
//    first kill of that type, with the icon of the first kill and the count.
//  - LevelStatsManager: the kill statistics display (win screen, key C): one tile per
//    entry whose number counts up at 0.1 s steps, while the player dances.
//
// Assumes: zombies register at their set-up after a spawn and leave at their death; the
// tile template carries an image and a text label on its root; the player's entity has
// an Animator.
// Guarantees:
//  - Registering twice leaves one entry; removing an unlisted zombie counts nothing.
//  - A listed zombie whose entity is destroyed (not released to its pool) drops out of
//    `enemiesInScene` as it goes (Enemy's destruction calls ForgetEnemy) without counting
//    a kill, so a wave never waits for it; entries that went some other way are pruned
//    at the next AddEnemy or RemoveEnemy. Reading the list never changes it.
//  - GetDestination with no live hit-area health falls back to DestroyTarget (which may
//    be null when none is wired).
//  - Missing templates, grids, animators or labels are warnings; the display goes on
//    with what it has and still plays its particles at the end.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "platform/assets/asset_database.h"

#include <string>
#include <vector>

namespace bh {
class UiParticles;
class UiText;
}  // namespace bh

namespace barnhold {

class JUHealth;
class Enemy;
class Player;
enum class ZombieType;

struct ZombieKillStats {
    ZombieKillStats(ZombieType type, std::string icon) : zombieType(type), icon(std::move(icon)) {}
    ZombieType zombieType;
    std::string icon;  // sprite name
    int killCount = 1;
};

struct ZombieStatsTracker {
    std::vector<ZombieKillStats> zombieStats;

    void UpdateZombieKillStats(ZombieType zombieType, const std::string& icon);
    const std::vector<ZombieKillStats>& GetZombieKillStats() const { return zombieStats; }
};

class LevelController : public bh::Component {
public:
    bh::Handle<JUHealth> DestroyTarget;
    bh::Handle<bh::Entity> BarnDestroyAreasContainer;  // may be empty
    float GridRect = 1;
    bh::Vec2 plane{25, 25};
    bh::Handle<::barnhold::Player> Player;  // found on the first frame (tag "Player")
    ZombieStatsTracker zombieStatsTracker;

    // The registry of the running level session (Game::Instance()'s), or null.
    static LevelController* Current();

    void AddEnemy(Enemy* enemy);
    void RemoveEnemy(Enemy* enemy);
    // A listed zombie being destroyed outright: it leaves without counting a kill.
    void ForgetEnemy(Enemy* enemy);
    // Reading never changes the list, so nested reads are safe while it is walked; it
    // changes only in the calls above. A death removes its zombie at once, so a
    // reader that may kill while it walks the list walks a copy.
    const std::vector<bh::Handle<Enemy>>& enemiesInScene() const { return _enemiesInScene; }
    int GetEnemeisInSceneCount() const { return static_cast<int>(enemiesInScene().size()); }
    // The barn target for a zombie: a random live hit area, else DestroyTarget.
    JUHealth* GetDestination() const;

    // Editor guide of the grid (draws nothing at run time).
    void DrawGuides() const;

    void OnFirstFrame() override;

private:
    void PruneDestroyed();
    std::vector<bh::Handle<Enemy>> _enemiesInScene;
};

class LevelStatsManager : public bh::Component {
public:
    bh::TemplateRef killStatsItem;
    bh::Handle<bh::Transform> levelStatsGrid;
    bh::Handle<bh::UiParticles> levelCompletePrticles;
    std::vector<std::string> cardsOpeningSound{"SND_Kills_Count_1"};

    // Starts a display of its own; earlier tiles stay.
    void ShowZombieKillStats();

    void OnFrame() override;

private:
    bh::Routine ShowRoutine();
};

}  // namespace barnhold
