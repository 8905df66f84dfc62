// The level music player. Only the members the session and the wave director use exist so
// far: the preparation source (whose playing state the director tests) and the music
// requests, which are logged no-ops until the music work lands
// ("Not built yet: BackgroundMusic.PlayPrepMusic", ...).
//
// Assumes: one per level scene, reached through Game::Instance()->backgroundMusicManager.
// Guarantees: the requests change nothing and never crash; PrepStageMusic may be empty.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace bh {
class AudioSource;
}

namespace barnhold {

class BackgroundMusic : public bh::Component {
public:
    bh::Handle<bh::AudioSource> PrepStageMusic;
    bh::Handle<bh::AudioSource> BattleMusicSource;
    bh::Handle<bh::AudioSource> WinMusicSource;

    void PlayPrepMusic();
    void PlayRandomBattleTheme();
    void PlayWinMusic();
    void PlayDefeatTheme();
};

}  // namespace barnhold
