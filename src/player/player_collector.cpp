/*
 * Turns contacts and coin payments into rewards or penalties. Trigger contacts are sorted by tag
 * into healing or the poop routine, while coins come in through CollectCoin; each path shows a
 * pooled effect, plays a sound and reaches the wallet or player through the level session. The
 * first frame must have filled in the audio source and sound service before sounds can play. Speed
 * changes are handed to Player, which keeps just the latest one, so food and poop override each
 * other.
 */
#include "player/player_collector.h"

#include "audio/audio_manager.h"
#include "audio/sound_settings.h"
#include "combat/health.h"
#include "economy/currency.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/physics/colliders.h"
#include "player/pickups.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"

using namespace bh;

namespace barnhold {

namespace {
constexpr const char* kHealerTag = "Healer";
constexpr const char* kPoopTag = "Poop";
}  // namespace

void PlayerCollector::WarnOnce(Missing bit, const char* what) {
    if (warned_.First(bit)) Log::Warning("PlayerCollector on \"{}\": {}", name(), what);
}

void PlayerCollector::OnFirstFrame() {
    if (!m_audioSource) {
        AudioSource& added = entity().AddComponent<AudioSource>();
        m_audioSource = &added;
        // The object's sources follow the sound switch; so must this one.
        if (GetComponent<ApplySettingsToSourse>()) {
            // A second follower is added because the one found on the object has a source of its
            // own to serve. ApplySettings is called by hand once selfSourse is set, so the new
            // source has the current setting before its first sound.
            ApplySettingsToSourse& follow = entity().AddComponent<ApplySettingsToSourse>();
            follow.selfSourse = &added;
            follow.ApplySettings();
        }
    }
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    // The coin pool decides for all three, as the scenes were set up that way.
    if (ObjectPool* coins = _coinParticle.Get(world())) {
        coins->Initialize(false);
        if (ObjectPool* heal = _healParticle.Get(world())) heal->Initialize(false);
        if (ObjectPool* poop = _poopParticle.Get(world())) poop->Initialize(false);
    }
}

void PlayerCollector::PlayPickupSound(const ClipList& clips) {
    AudioManager* audio = m_audioManager.Get();
    AudioSource* source = m_audioSource.Get();
    if (!audio || !source) {
        WarnOnce(kNoSound, "no sound service or audio source; pickups play no sound");
        return;
    }
    audio->PlaySoundExternal(source, true, true, false, clips);
}

// The result also steers the caller: OnPoop deals damage and plays its sound only when an entity
// comes back.
Entity* PlayerCollector::ShowEffect(const PoolRef& pool, const Vec3& position, Missing bit) {
    ObjectPool* p = pool.Get(world());
    if (!p) {
        WarnOnce(bit, bit == kNoCoinPool   ? "no coin effect pool; coins show no effect"
                      : bit == kNoHealPool ? "no heal effect pool; heal food shows no effect"
                                           : "no poop effect pool; poop shows no effect, deals no damage, plays no sound");
        return nullptr;
    }
    return p->Take(position);
}

// Walks from session to registry to player, and a gap at any link gives null with the same single
// warning. Looked up at each use and not stored, so callers must check the result each time.
Player* PlayerCollector::LevelPlayer() {
    Game* game = Game::Instance();
    LevelController* registry = game ? game->LevelController.Get() : nullptr;
    Player* player = registry ? registry->Player.Get() : nullptr;
    if (!player) WarnOnce(kNoPlayer, "no player in the level registry; no speed change or heal");
    return player;
}

// The effect and the sound do not depend on the wallet, so a coin still looks and sounds collected
// when nothing can be paid.
void PlayerCollector::CollectCoin(float value) {
    ShowEffect(_coinParticle, transform().position(), kNoCoinPool);
    Game* game = Game::Instance();
    StatusBar* bar = game ? game->StatusBar.Get() : nullptr;
    if (CurrencyController* gold = bar ? bar->Money() : nullptr)
        gold->AddMoney(value);
    else
        WarnOnce(kNoWallet, "no gold wallet; collected coins pay nothing");
    PlayPickupSound(CoinCollectSounds);
}

void PlayerCollector::OnTriggerEnter(Collider& other) {
    Entity& pickup = other.entity();
    if (!pickup.activeInHierarchy()) return;
    if (pickup.CompareTag(kHealerTag)) {
        Heal(pickup);
    } else if (pickup.CompareTag(kPoopTag)) {
        // The routine belongs to the collector and not to the poop, so sending the poop back in
        // the next line does not cut the effect short.
        StartRoutine(OnPoop());
        DelayedRemoval::Release(pickup);
    }
}

// The death check comes before anything is shown or released, so refused food stays usable. With
// no player or no health the food is still used up, with its effect and sound, but heals nothing.
void PlayerCollector::Heal(Entity& food) {
    Player* player = LevelPlayer();
    JUHealth* health = player ? player->health.Get() : nullptr;
    if (health && health->IsDead) return;  // a knocked-out player waits for the respawn
    ShowEffect(_healParticle, transform().position(), kNoHealPool);
    DelayedRemoval::Release(food);
    // Twice the default speed for 3 s; it replaces a poop slow-down that is still running.
    if (player) player->SlowDownForSeconds(kHealSpeedSeconds, kHealSpeedFactor);
    PlayPickupSound(healCollectSounds);
    // Past MaxHealth for a moment: the health's periodic check brings it back.
    if (health)
        health->Health += kHealAmount;
    else if (player)
        WarnOnce(kNoHealth, "the player has no health; heal food heals nothing");
}

void PlayerCollector::PoopSlowDown() { StartRoutine(OnPoop()); }

Routine PlayerCollector::OnPoop() {
    Game* game = Game::Instance();
    if (!game) {
        WarnOnce(kNoSession, "no level session; poop does nothing");
        co_return;
    }
    const Vec3 above = transform().position() + kPoopEffectHeight * Vec3(0, 1, 0);
    if (ShowEffect(_poopParticle, above, kNoPoopPool)) {
        if (JUHealth* own = GetComponent<JUHealth>())
            own->DoDamage(game->PoopDamage, Vec3(0.0f));
        else
            WarnOnce(kNoHealth, "no health on the collector's object; poop deals no damage");
        PlayPickupSound(poopCollectSounds);
    }
    game->PoopEffectOn();
    // Read once, so the slow-down and the tint get the same length even if the setting changes
    // during the wait.
    const float seconds = game->PoopEffectTimer;
    // Each contact restarts the slow-down: with a timer of 3 s and contacts at 0 s and 1 s, the
    // speed returns at 4 s.
    if (Player* player = LevelPlayer()) player->SlowDownForSeconds(seconds, game->PoopSlowDown);
    co_await WaitSeconds{seconds};
    // The session may have gone with its scene while this waited.
    if (Game* now = Game::Instance()) now->PoopEffectOff();
}

BH_REGISTER_COMPONENT(PlayerCollector, "PlayerCollector") {
    r.Field("_coinParticle", &PlayerCollector::_coinParticle);
    r.Field("_healParticle", &PlayerCollector::_healParticle);
    r.Field("_poopParticle", &PlayerCollector::_poopParticle);
    r.Field("CoinCollectSounds", &PlayerCollector::CoinCollectSounds);
    r.Field("healCollectSounds", &PlayerCollector::healCollectSounds);
    r.Field("poopCollectSounds", &PlayerCollector::poopCollectSounds);
    r.Field("m_audioSource", &PlayerCollector::m_audioSource);
    r.Field("m_audioManager", &PlayerCollector::m_audioManager);
    r.Op("PoopSlowDown", &PlayerCollector::PoopSlowDown);
}

}  // namespace barnhold
