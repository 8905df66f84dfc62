/*
 * Plays level and menu music by starting sources and letting per-frame routines move their
 * volumes. In the level, a request starts the wanted source first, then a crossfade brings it up
 * while another sinks and stops. The music switch acts through mute and musicOff, apart from
 * volume, so a fade and a mute do not overwrite each other. Both players subscribe with their own
 * address as the key and must unsubscribe before they go, because the callbacks hold a raw this.
 */
#include "audio/music.h"

#include "audio/audio_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

#include <algorithm>

using namespace bh;

namespace barnhold {

namespace {
// The source being faded out dips to this at once, so the new music leads.
constexpr float kFadeOutStart = 0.8f;
}

void BackgroundMusic::OnCreate() {
    if (AudioSource* prep = PrepStageMusic.Get()) {
        prep->volume = 1;
        prep->Play();
    }
    if (AudioSource* battle = BattleMusicSource.Get()) {
        battle->volume = 0;
        battle->Stop();
    }
}

void BackgroundMusic::OnFirstFrame() {
    AudioManager* audio = AudioManager::Instance();
    if (!audio) {
        Log::Info("trouble here");
        return;
    }
    // Remembers which service took the listener, so OnDestroyed removes it from that one and does
    // nothing if the service is already gone.
    listeningTo_ = audio;
    audio->OnMusicStateChanged.Subscribe([this](bool state) { SetMusicState(state); }, this);
    // Comes after the subscription, so a notification raised by this call reaches SetMusicState.
    audio->ForceSetMusicState();
}

void BackgroundMusic::OnDestroyed() {
    if (AudioManager* audio = listeningTo_.Get()) audio->OnMusicStateChanged.UnsubscribeKey(this);
    listeningTo_.Reset();
}

Routine BackgroundMusic::Crossfade(Handle<AudioSource> from, Handle<AudioSource> to) {
    float elapsed = 0;
    while (elapsed < transitionDuration) {
        elapsed += world().time().deltaTime;
        // Clamped so a long last frame cannot overshoot. With a duration of 2 and 0.5 s elapsed, t
        // is 0.25: the old source stands at 0.8 * 0.75 = 0.6 and the new one at 0.25.
        const float t = std::min(elapsed / transitionDuration, 1.0f);
        if (AudioSource* f = from.Get()) f->volume = kFadeOutStart * (1 - t);
        if (AudioSource* s = to.Get()) s->volume = t;
        co_await NextFrame{};
    }
    // A duration of zero or less skips the loop and lands here at once, with no division by zero.
    // A cancelled fade never gets here, so its outgoing source keeps playing.
    if (AudioSource* f = from.Get()) f->Stop();
    if (AudioSource* s = to.Get()) s->volume = 1;
}

Routine BackgroundMusic::Fade(Handle<AudioSource> source, float targetVolume) {
    // Starts from the volume the source has now, so the fade does not jump. From 1 towards 0 over
    // 2 s, the volume after 0.5 s is 1 + 0.25 * (0 - 1) = 0.75.
    const float start = source.Get() ? source.Get()->volume : 0.0f;
    float elapsed = 0;
    while (elapsed < transitionDuration) {
        elapsed += world().time().deltaTime;
        if (AudioSource* s = source.Get()) s->volume = start + std::min(elapsed / transitionDuration, 1.0f) * (targetVolume - start);
        co_await NextFrame{};
    }
    if (AudioSource* s = source.Get()) {
        s->volume = targetVolume;
        if (targetVolume == 0) s->Stop();
    }
}

void BackgroundMusic::PlayPrepMusic() {
    AudioSource* prep = PrepStageMusic.Get();
    if (!prep) return;
    prep->Play();
    // An older fade must go before the new one starts: it would keep writing the same volumes, and
    // its last step would stop the source it was fading out, which may be the one just started.
    StopAllFades();
    StartRoutine(Crossfade(BattleMusicSource, PrepStageMusic));
}

void BackgroundMusic::PlayRandomBattleTheme() {
    AudioSource* battle = BattleMusicSource.Get();
    if (!battle || BattleTracks.empty()) return;
    // The empty check above keeps this index valid, given that the upper bound is exclusive. The
    // clip is set before Play so that the new track is the one that starts.
    battle->clip = BattleTracks[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(BattleTracks.size())))];
    battle->Play();
    if (WaveStartSound) battle->PlayOneShot(WaveStartSound);
    StopAllFades();
    StartRoutine(Crossfade(PrepStageMusic, BattleMusicSource));
}

void BackgroundMusic::PlayWinMusic() {
    AudioSource* win = WinMusicSource.Get();
    if (musicOff || !win) return;
    win->Play();
    AudioSource* prep = PrepStageMusic.Get();
    // A preparation source that is still playing is the one faded out; otherwise the battle source
    // is.
    if (prep && prep->isPlaying()) {
        StopAllFades();
        StartRoutine(Crossfade(PrepStageMusic, WinMusicSource));
    } else {
        StartRoutine(Crossfade(BattleMusicSource, WinMusicSource));
    }
}

void BackgroundMusic::PlayDefeatTheme() {
    AudioSource* battle = BattleMusicSource.Get();
    if (!battle) {
        Log::Warning("BackgroundMusic: no battle source for the defeat clip");
        return;
    }
    // Cuts the battle music without a fade. The source keeps defeatSound as its clip until
    // PlayRandomBattleTheme assigns another track.
    battle->Stop();
    battle->clip = defeatSound;
    if (defeatSound) battle->PlayOneShot(defeatSound);
}

// Uses the first playing source in the order preparation, battle, win, so in a crossfade between
// the first two the preparation source carries the sound. With none playing, the request is
// dropped.
void BackgroundMusic::PlayOneShot(const std::shared_ptr<AudioClip>& audioClip) {
    for (const Handle<AudioSource>* h : {&PrepStageMusic, &BattleMusicSource, &WinMusicSource}) {
        AudioSource* source = h->Get();
        if (source && source->isPlaying()) {
            source->PlayOneShot(audioClip);
            return;
        }
    }
}

void BackgroundMusic::SetMusicState(bool state) {
    if (AudioSource* prep = PrepStageMusic.Get()) prep->mute = !state;
    if (AudioSource* battle = BattleMusicSource.Get()) battle->mute = !state;
    musicOff = !state;
}

// Restarts whatever clip the battle source holds. Without that source the crossfade still runs and
// fades the preparation music out to a stop.
void BackgroundMusic::PlayBattleTheme() {
    if (AudioSource* battle = BattleMusicSource.Get()) battle->Play();
    StartRoutine(Crossfade(PrepStageMusic, BattleMusicSource));
}

void BackgroundMusic::ToggleVolume(bool isOn) {
    for (const Handle<AudioSource>* h : {&PrepStageMusic, &BattleMusicSource}) {
        AudioSource* source = h->Get();
        if (source && source->isPlaying()) StartRoutine(Fade(*h, isOn ? 1.0f : 0.0f));
    }
}

void MainMenuMusic::OnCreate() {
    menuMusicSource = GetComponent<AudioSource>();
    // Subscribed even when no source is found, as ApplySettings checks for one itself. The event
    // is static and can outlive this component, hence the removal in OnDestroyed.
    AudioManager::OnApplyMusicSettings.Subscribe([this] { ApplySettings(); }, this);
    subscribed_ = true;
    AudioSource* source = menuMusicSource.Get();
    if (!source) {
        Log::Warning("MainMenuMusic: no audio source on its object; the menu stays silent");
        return;
    }
    source->clip = mainMenuMusicClips.empty()
                       ? nullptr
                       : mainMenuMusicClips[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(mainMenuMusicClips.size())))];
}

void MainMenuMusic::OnFirstFrame() {
    if (AudioSource* source = menuMusicSource.Get()) source->Play();
}

void MainMenuMusic::ApplySettings() {
    AudioSource* source = menuMusicSource.Get();
    if (!source) return;
    AudioManager* audio = AudioManager::Instance();
    // Without a sound service the menu music is unmuted.
    source->mute = audio && !audio->musicOn;
}

void MainMenuMusic::OnDestroyed() {
    if (subscribed_) AudioManager::OnApplyMusicSettings.UnsubscribeKey(this);
    subscribed_ = false;
}

BH_REGISTER_COMPONENT(BackgroundMusic, "BackgroundMusic") {
    r.Field("PrepStageMusic", &BackgroundMusic::PrepStageMusic);
    r.Field("BattleMusicSource", &BackgroundMusic::BattleMusicSource);
    r.Field("WinMusicSource", &BackgroundMusic::WinMusicSource);
    r.Field("BattleTracks", &BackgroundMusic::BattleTracks);
    r.Field("WaveStartSound", &BackgroundMusic::WaveStartSound);
    r.Field("defeatSound", &BackgroundMusic::defeatSound);
    r.Field("transitionDuration", &BackgroundMusic::transitionDuration);
    r.Field("musicOff", &BackgroundMusic::musicOff);
    r.Op("PlayPrepMusic", &BackgroundMusic::PlayPrepMusic);
    r.Op("PlayRandomBattleTheme", &BackgroundMusic::PlayRandomBattleTheme);
    r.Op("PlayWinMusic", &BackgroundMusic::PlayWinMusic);
    r.Op("PlayDefeatTheme", &BackgroundMusic::PlayDefeatTheme);
    r.Op("PlayBattleTheme", &BackgroundMusic::PlayBattleTheme);
}

BH_REGISTER_COMPONENT(MainMenuMusic, "MainMenuMusic") {
    r.Field("mainMenuMusicClips", &MainMenuMusic::mainMenuMusicClips);
    r.Field("menuMusicSource", &MainMenuMusic::menuMusicSource);
    r.Op("ApplySettings", &MainMenuMusic::ApplySettings);
}

}  // namespace barnhold
