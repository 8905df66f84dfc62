// Music: the level music player and the menu music.
//  - BackgroundMusic: three sources (preparation, battle, win), a list of battle tracks, a
//    wave-start sound and a defeat clip; moves between them with linear crossfades of
//    `transitionDuration` seconds, and follows the sound service's music switch by muting
//    its preparation and battle sources (never the win source).
//  - MainMenuMusic: one random track in the menu, muted only when the music switch is
//    next set.
//
// Assumes: one BackgroundMusic per level scene, reached through
// Game::Instance()->backgroundMusicManager; the sound service is AudioManager::Instance();
// the battle and win sources do not play on awake (the player's sources may be set up
// after it, and a play on awake would undo its stopped battle source).
// Guarantees:
//  - Fades are routines of the player on scaled time, stepped once a frame from the call
//    on; "stopping all fades" cancels them where they stand. A missing source is skipped
//    in every step, so no request ever crashes.
//  - With the music switch off the win music never starts; the defeat clip plays once as
//    a one-shot on the battle source (silent while that source is muted).
//  - Without a sound service "trouble here" is logged and the music ignores the switch.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <memory>
#include <vector>

namespace bh {
class AudioSource;
}

namespace barnhold {

class AudioManager;

class BackgroundMusic : public bh::Component {
public:
    bh::Handle<bh::AudioSource> PrepStageMusic;
    bh::Handle<bh::AudioSource> BattleMusicSource;
    bh::Handle<bh::AudioSource> WinMusicSource;
    std::vector<std::shared_ptr<bh::AudioClip>> BattleTracks;
    std::shared_ptr<bh::AudioClip> WaveStartSound;  // may be empty
    std::shared_ptr<bh::AudioClip> defeatSound;
    float transitionDuration = 2;
    bool musicOff = false;

    void PlayPrepMusic();
    void PlayRandomBattleTheme();
    void PlayWinMusic();
    void PlayDefeatTheme();
    void PlayOneShot(const std::shared_ptr<bh::AudioClip>& audioClip);
    void SetMusicState(bool state);
    void PlayBattleTheme();
    void ToggleVolume(bool isOn);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    bh::Routine Crossfade(bh::Handle<bh::AudioSource> from, bh::Handle<bh::AudioSource> to);
    bh::Routine Fade(bh::Handle<bh::AudioSource> source, float targetVolume);
    void StopAllFades() { StopAllRoutines(); }
    bh::Handle<AudioManager> listeningTo_;
};

class MainMenuMusic : public bh::Component {
public:
    std::vector<std::shared_ptr<bh::AudioClip>> mainMenuMusicClips;
    bh::Handle<bh::AudioSource> menuMusicSource;

    void ApplySettings();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    bool subscribed_ = false;
};

}  // namespace barnhold
