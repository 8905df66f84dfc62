#include "session/level_config.h"

using namespace bh;

namespace barnhold {

// The JSON "name" of an asset is its asset name, so the label fields called `name` keep
// their defaults: nothing in the game reads them.
BH_REGISTER_RECORD(GroupSO, "GroupSO") {
    r.Field("Enemy", &GroupSO::Enemy);
    r.Field("entrance", &GroupSO::entrance);
    r.Field("timerToSpawnZombie", &GroupSO::timerToSpawnZombie);
}

BH_REGISTER_PLAIN_RECORD(WaveSO::WaveGroup, "WaveSO.WaveGroup", "wave group") {
    r.Field("group", &WaveSO::WaveGroup::group);
    r.Field("timerToSpawn", &WaveSO::WaveGroup::timerToSpawn);
}

BH_REGISTER_RECORD(WaveSO, "WaveSO") {
    r.Field("Groups", &WaveSO::Groups);
}

BH_REGISTER_RECORD(LevelWavesConfig, "LevelWavesConfig") {
    r.Field("WavesConfig", &LevelWavesConfig::WavesConfig);
}

BH_REGISTER_RECORD(ConfigSO, "ConfigSO") {
    r.Field("levelWaves", &ConfigSO::levelWaves);
    r.Field("LevelID", &ConfigSO::LevelID);
}

}  // namespace barnhold
