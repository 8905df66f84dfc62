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

namespace bh {

bool FieldCodec<barnhold::WaveSO::WaveGroup>::Read(const Json& j, barnhold::WaveSO::WaveGroup& out,
                                                   FieldLoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("expected a wave group {\"group\": \"@GroupSO/Name\", \"timerToSpawn\": seconds}");
        return false;
    }
    barnhold::WaveSO::WaveGroup g;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "group")
            FieldCodec<std::shared_ptr<barnhold::GroupSO>>::Read(it.value(), g.group, ctx);
        else if (it.key() == "timerToSpawn")
            FieldCodec<float>::Read(it.value(), g.timerToSpawn, ctx);
        else
            ctx.Warn("unknown wave group key \"" + it.key() + "\"");
    }
    out = std::move(g);
    return true;
}

Json FieldCodec<barnhold::WaveSO::WaveGroup>::Write(const barnhold::WaveSO::WaveGroup& v) {
    return Json{{"group", FieldCodec<std::shared_ptr<barnhold::GroupSO>>::Write(v.group)},
                {"timerToSpawn", v.timerToSpawn}};
}

}  // namespace bh
