#include "audio/music.h"

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void BackgroundMusic::PlayPrepMusic() { Log::Info("Not built yet: BackgroundMusic.PlayPrepMusic"); }
void BackgroundMusic::PlayRandomBattleTheme() { Log::Info("Not built yet: BackgroundMusic.PlayRandomBattleTheme"); }
void BackgroundMusic::PlayWinMusic() { Log::Info("Not built yet: BackgroundMusic.PlayWinMusic"); }
void BackgroundMusic::PlayDefeatTheme() { Log::Info("Not built yet: BackgroundMusic.PlayDefeatTheme"); }

BH_REGISTER_COMPONENT(BackgroundMusic, "BackgroundMusic") {
    r.Field("PrepStageMusic", &BackgroundMusic::PrepStageMusic);
    r.Field("BattleMusicSource", &BackgroundMusic::BattleMusicSource);
    r.Field("WinMusicSource", &BackgroundMusic::WinMusicSource);
    r.Op("PlayPrepMusic", &BackgroundMusic::PlayPrepMusic);
    r.Op("PlayRandomBattleTheme", &BackgroundMusic::PlayRandomBattleTheme);
    r.Op("PlayWinMusic", &BackgroundMusic::PlayWinMusic);
    r.Op("PlayDefeatTheme", &BackgroundMusic::PlayDefeatTheme);
}

}  // namespace barnhold
