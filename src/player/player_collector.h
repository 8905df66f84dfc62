// The player's pickups: coins paid into the gold wallet, heal food and poop, each with
// an effect from its pool and a sound. The food and poop objects are pooled pickups
// (tags "Healer" and "Poop") carrying DelayedRemoval (pickups.h); coins arrive by
// themselves and call CollectCoin (economy/collectables.h).
//
// Assumes: the collector sits on the player character, beside the player's JUHealth
// (poop hurts that one); the session (Game::Instance()) holds the gold wallet, the level
// registry with the player, and the poop settings.
// Guarantees:
//  - Heal food is ignored while the player is dead: it used to revive a knocked-out
//    player by writing Health past 0. The food stays where it lies, and no effect, sound
//    or speed-up happens.
//  - A pickup is taken once: a trigger whose entity is no longer active (already sent
//    back by an earlier contact of the same step) is ignored.
//  - Without the poop effect pool the poop deals no damage and plays no sound; the tint
//    and the slow-down still happen. Without the coin or heal pool only the effect is
//    missing.
//  - Each missing part (sound service, audio source, effect pool, wallet, registry or
//    player, own health) is reported once per collector with a warning and its step is
//    skipped; nothing is dereferenced that is not there.
//  - The source added on the first frame (when none is given) follows the sound switch
//    whenever the object's own source does (ApplySettingsToSourse), so pickups never
//    leave an unmuted source behind on a muted player.
//  - Poop routines of several contacts run side by side; each switches the tint off when
//    its own wait ends. They run on the collector's entity, so they end with it.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/routine.h"
#include "platform/pool/pool.h"

#include <memory>
#include <vector>

namespace bh {
class AudioSource;
}

namespace barnhold {

class AudioManager;
class Player;

class PlayerCollector : public bh::Component {
public:
    using ClipList = std::vector<std::shared_ptr<bh::AudioClip>>;

    bh::PoolRef _coinParticle;
    bh::PoolRef _healParticle;
    bh::PoolRef _poopParticle;
    ClipList CoinCollectSounds;
    ClipList healCollectSounds;
    ClipList poopCollectSounds;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<AudioManager> m_audioManager;

    static constexpr float kHealAmount = 10;
    static constexpr float kHealSpeedSeconds = 3;
    static constexpr float kHealSpeedFactor = 2;
    static constexpr float kPoopEffectHeight = 0.4f;

    void CollectCoin(float value);
    void PoopSlowDown();

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    enum Missing : unsigned {
        kNoSound = 1u << 0,
        kNoWallet = 1u << 1,
        kNoPlayer = 1u << 2,
        kNoHealth = 1u << 3,
        kNoSession = 1u << 4,
        kNoCoinPool = 1u << 5,
        kNoHealPool = 1u << 6,
        kNoPoopPool = 1u << 7,
    };
    bh::Routine OnPoop();
    void Heal(bh::Entity& food);
    void PlayPickupSound(const ClipList& clips);
    // The effect from `pool` at `position`, switched on; null (warned once) without one.
    bh::Entity* ShowEffect(const bh::PoolRef& pool, const bh::Vec3& position, Missing bit);
    Player* LevelPlayer();
    void WarnOnce(Missing bit, const char* what);

    bh::OnceFlags warned_;
};

}  // namespace barnhold
