// Coins, bonus pickups and poop drops entering a level: the level's collectables spawner,
// held by the session as Game::Instance()->collectableSpawner; the coin, which flies home
// to the player and pays its value; and the chest, which pays out coins once. The spawner forwards every spawn to the level's pooled spawner (Game::Instance()->Spawner),
// so collectables get the same placement and onSpawn notification as zombies.
//
// Assumes: one CollectablesSpawner per level scene; the session and its Spawner are wired;
// the player (found through the level registry) carries a PlayerCollector.
// Guarantees:
//  - Spawn places each object exactly at the position given (no scatter within `radius`;
//    callers that want the object elsewhere move it themselves).
//  - NewObject is the last object the latest Spawn call handed out, and is emptied when
//    that call handed out nothing, so a caller configuring NewObject right after a failed
//    spawn never rewrites an earlier object.
//  - A missing session, spawner or pool logs a warning and spawns nothing (null, or an
//    empty list); a negative count is taken as 0 with a warning.
//  - A coin flies toward the player from its first frame: from `moveSpeed`, gaining
//    `acceleration` a second up to `maxSpeed`, straight at the player's current position,
//    and pays its Value through the player's collector once strictly closer than
//    `collectDistance`. A coin handed out again keeps the speed it had reached (and its
//    player references). Without a player it waits where it is and looks again every
//    frame, quietly: coins may lie in a level before its player exists.
//  - A coin switched off (collected, sent back) loses every tween of its transform, so a
//    drop still running when it was collected never drags its next flight; each hand-out
//    puts it back at the scale it was created with, so a coin collected while a drop was
//    still growing it from 0 is not handed to a chest invisible. (A zombie's drop sets
//    its own scale after the hand-out.)
//  - A chest opens once, for a collider tagged "Player": the "Open" trigger, its sound on
//    the player's source, `_coinsCount` coins of `_coinValue` at its position, and one
//    shrinking routine per coin, which destroy it once its x scale is below 0.3. With no
//    coins it opens and plays its sound but never shrinks. A missing animator, sound
//    service, spawner or pool is warned once and only its step is skipped; the chest
//    still shrinks away for the coins it could not pay.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <string>
#include <vector>

namespace bh {
class Animator;
}

namespace barnhold {

class CollectablesSpawner : public bh::Component {
public:
    float radius = 1;  // held for scenes; the spawns here apply no scatter
    bh::Handle<bh::Entity> NewObject;

    // The spawned object's transform; null when nothing was spawned.
    bh::Transform* Spawn(const bh::PoolRef& pool, const bh::Vec3& position);
    // `number` spawns in a row at the same position; the list holds the ones that came out
    // (it stops at the first spawn that fails). The transforms stay valid for the frame.
    std::vector<bh::Transform*> Spawn(const bh::PoolRef& pool, int number, const bh::Vec3& position);

private:
    bh::Entity* SpawnOne(bh::ObjectPool* pool, const bh::Vec3& position);
    bh::ObjectPool* Resolve(const bh::PoolRef& pool);
};

class PlayerCollector;

class CoinValue : public bh::Poolable {
public:
    int Value = 0;  // gold paid on arrival; set by whoever spawned the coin
    float moveSpeed = 2;
    float acceleration = 5;
    float maxSpeed = 10;
    float collectDistance = 0.3f;
    bh::Handle<bh::Transform> player;
    bh::Handle<PlayerCollector> playerCollector;
    float currentSpeed = 0;

    // Finds the level's player; in every case the flight starts again at moveSpeed.
    void Init();
    void Collect();
    void ReleaseCoin();

    void OnCreate() override;
    void OnEnabled() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDisabled() override;

private:
    bh::Vec3 createdScale_{1, 1, 1};
};

class Chest : public bh::Component {
public:
    bh::Handle<bh::Animator> _chestAnimator;
    bh::PoolRef _coinPool;
    int _coinsCount = 5;
    int _coinValue = 5;
    float _coinsSpeed = 2.2f;  // kept for scenes; the coins fly by their own settings
    bool open = false;
    std::vector<std::string> openChestSound{"SND_Chest_Open_1"};

    static constexpr float kShrinkStep = 0.01f;
    static constexpr float kGoneBelowScale = 0.3f;

    void OnTriggerEnter(bh::Collider& other) override;

private:
    bh::Routine Shrink();
    void WarnOnce(unsigned bit, const char* what);

    bh::OnceFlags warned_;
};

}  // namespace barnhold
