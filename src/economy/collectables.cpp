/*
 * Spawns collectables, flies coins to the player and pays out chests. When the player touches a
 * chest, it asks CollectablesSpawner for coins one at a time, and each request goes through the
 * level's Spawner. The chest writes its coin value onto the object left in NewObject. A coin then
 * chases the player with growing speed and, once close, pays its Value to the PlayerCollector and
 * returns to its pool. The services are looked up through Game, and a missing one stops only the
 * step that needs it.
 */
#include "economy/collectables.h"

#include "audio/audio_manager.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/physics/colliders.h"
#include "platform/tween/tween.h"
#include "player/player.h"
#include "player/player_collector.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/spawner.h"

#include <algorithm>

using namespace bh;

namespace barnhold {

ObjectPool* CollectablesSpawner::Resolve(const PoolRef& pool) {
    ObjectPool* p = pool.Get(world());
    if (!p) Log::Warning("CollectablesSpawner on \"{}\": no pool to spawn from", name());
    return p;
}

Entity* CollectablesSpawner::SpawnOne(ObjectPool* pool, const Vec3& position) {
    Game* game = Game::Instance();
    Spawner* spawner = game ? game->Spawner.Get() : nullptr;
    if (!spawner) {
        Log::Warning("CollectablesSpawner on \"{}\": no level spawner to spawn through", name());
        return nullptr;
    }
    return spawner->Spawn(pool, position);  // warns itself when the pool hands out nothing
}

Transform* CollectablesSpawner::Spawn(const PoolRef& pool, const Vec3& position) {
    // Cleared first, so after a failed spawn NewObject does not still name the object of an
    // earlier call.
    NewObject.Reset();
    ObjectPool* p = Resolve(pool);
    if (!p) return nullptr;
    Entity* obj = SpawnOne(p, position);
    if (!obj) return nullptr;
    NewObject = obj;
    return &obj->transform();
}

// May return fewer transforms than asked for, down to none; NewObject ends as the last one
// spawned.
std::vector<Transform*> CollectablesSpawner::Spawn(const PoolRef& pool, int number, const Vec3& position) {
    NewObject.Reset();
    std::vector<Transform*> spawned;
    // Caught before the reserve below, where a negative number cast to size_t would ask for an
    // enormous block.
    if (number < 0) {
        Log::Warning("CollectablesSpawner on \"{}\": cannot spawn {} objects; spawning none", name(), number);
        return spawned;
    }
    if (number == 0) return spawned;
    ObjectPool* p = Resolve(pool);
    if (!p) return spawned;
    spawned.reserve(static_cast<size_t>(number));
    for (int i = 0; i < number; ++i) {
        Entity* obj = SpawnOne(p, position);
        if (!obj) break;  // a spawn that failed once fails for the rest as well
        NewObject = obj;
        spawned.push_back(&obj->transform());
    }
    return spawned;
}

BH_REGISTER_COMPONENT(CollectablesSpawner, "CollectablesSpawner") {
    r.Field("radius", &CollectablesSpawner::radius);
    r.Field("NewObject", &CollectablesSpawner::NewObject);
}

// ---- CoinValue ----

void CoinValue::Init() {
    Game* game = Game::Instance();
    LevelController* registry = game ? game->LevelController.Get() : nullptr;
    if (::barnhold::Player* found = registry ? registry->Player.Get() : nullptr) {
        player = &found->transform();
        playerCollector = found->GetComponent<PlayerCollector>();
    }
    // Reset even when no player was found, so a coin that had to wait sets off at moveSpeed.
    currentSpeed = moveSpeed;
}

void CoinValue::Collect() {
    // Without a collector nothing is paid, but the coin still goes back to its pool.
    if (PlayerCollector* collector = playerCollector.Get()) collector->CollectCoin(static_cast<float>(Value));
    ReleaseToPool();
}

void CoinValue::ReleaseCoin() { ReleaseToPool(); }

void CoinValue::OnCreate() { createdScale_ = transform().localScale(); }

// A pooled coin may return with a scale changed during its last use, for example by a tween
// stopped halfway, so the size from its creation is put back.
void CoinValue::OnEnabled() { transform().SetLocalScale(createdScale_); }

void CoinValue::OnFirstFrame() { Init(); }

void CoinValue::OnFrame() {
    const Transform* target = player.Get();
    // While either handle is empty the coin stands still and repeats the lookup each frame.
    if (!target || !playerCollector) {
        Init();
        return;
    }
    const Vec3 here = transform().position();
    const Vec3 toPlayer = target->position() - here;
    // Tested before moving: with a positive collectDistance, the vector normalised below cannot be
    // zero.
    if (glm::length(toPlayer) < collectDistance) {
        Collect();
        return;
    }
    const float dt = world().time().deltaTime;
    // From speed 5 with acceleration 10, a frame of 0.1 s gives speed 6 and a step of 0.6, as long
    // as maxSpeed allows it.
    currentSpeed = std::min(currentSpeed + acceleration * dt, maxSpeed);
    transform().SetPosition(here + Normalize(toPlayer) * (currentSpeed * dt));
}

// A tween left running would go on changing the coin in its pool or during its next use.
void CoinValue::OnDisabled() {
    // Looked up, not made: a coin switched off while its world winds down needs no service.
    if (TweenService* tweens = world().FindService<TweenService>()) tweens->KillTweensOf(transform());
}

BH_REGISTER_COMPONENT(CoinValue, "CoinValue") {
    r.Field("Value", &CoinValue::Value);
    r.Field("moveSpeed", &CoinValue::moveSpeed);
    r.Field("acceleration", &CoinValue::acceleration);
    r.Field("maxSpeed", &CoinValue::maxSpeed);
    r.Field("collectDistance", &CoinValue::collectDistance);
    r.Field("player", &CoinValue::player);
    r.Field("playerCollector", &CoinValue::playerCollector);
    r.Field("currentSpeed", &CoinValue::currentSpeed);
    r.Op("Collect", &CoinValue::Collect);
    r.Op("ReleaseCoin", &CoinValue::ReleaseCoin);
}

// ---- Chest ----

namespace {
// One bit per reason, so a warning already given does not silence a different one.
enum ChestWarnings : unsigned { kNoAnimator = 1u << 0, kNoSound = 1u << 1, kNoSpawner = 1u << 2, kNoPool = 1u << 3 };
}  // namespace

void Chest::WarnOnce(unsigned bit, const char* what) {
    if (warned_.First(bit)) Log::Warning("Chest \"{}\": {}", name(), what);
}

void Chest::OnTriggerEnter(Collider& other) {
    if (open || !other.entity().CompareTag("Player")) return;
    // Set before anything is paid, so entering the trigger again cannot open the chest twice.
    open = true;
    if (Animator* animator = _chestAnimator.Get())
        animator->SetTrigger("Open");
    else
        WarnOnce(kNoAnimator, "no animator; it opens without its animation");
    if (AudioManager* audio = AudioManager::Instance())
        audio->PlayClipAtPlayerSourse(openChestSound);
    else
        WarnOnce(kNoSound, "no sound service; it opens silently");

    Game* game = Game::Instance();
    CollectablesSpawner* spawner = game ? game->collectableSpawner.Get() : nullptr;
    ObjectPool* pool = _coinPool.Get(world());
    if (_coinsCount > 0 && !spawner) WarnOnce(kNoSpawner, "no collectables spawner; it pays no coins");
    // Asks for the spawner too, so a chest lacking both reports only the spawner. A chest with no
    // coins to pay reports neither.
    if (_coinsCount > 0 && spawner && !pool) WarnOnce(kNoPool, "no coin pool; it pays no coins");
    bool paying = spawner && pool;
    const Vec3 at = transform().position();
    for (int i = 0; i < _coinsCount; ++i) {
        if (paying) {
            Entity* coin = spawner->Spawn(pool, 1, at).empty() ? nullptr : spawner->NewObject.Get();
            // Written on each coin because a pooled one still carries the value of its last use.
            if (CoinValue* value = coin ? coin->GetComponent<CoinValue>() : nullptr) value->Value = _coinValue;
            paying = coin != nullptr;  // the spawner warned; the next coins would fail alike
        }
        // Starts one routine per coin, paid or not, and they all shrink the same chest: with 5
        // coins it loses five steps of scale per interval. A count of 0 starts none, and the chest
        // stays.
        StartRoutine(Shrink());
    }
}

// kShrinkStep is both the wait and the amount taken off, so a single routine removes about 1 unit
// of scale per second whatever the step. Only x is tested, and the chest is destroyed once it
// falls below kGoneBelowScale.
Routine Chest::Shrink() {
    while (transform().localScale().x >= kGoneBelowScale) {
        co_await WaitSeconds{kShrinkStep};
        transform().SetLocalScale(transform().localScale() - Vec3(kShrinkStep));
    }
    world().Destroy(entity());
}

BH_REGISTER_COMPONENT(Chest, "Chest") {
    r.Field("_chestAnimator", &Chest::_chestAnimator);
    r.Field("_coinPool", &Chest::_coinPool);
    r.Field("_coinsCount", &Chest::_coinsCount);
    r.Field("_coinValue", &Chest::_coinValue);
    r.Field("_coinsSpeed", &Chest::_coinsSpeed);
    r.Field("open", &Chest::open);
    r.Field("openChestSound", &Chest::openChestSound);
}

}  // namespace barnhold
