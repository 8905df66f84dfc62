// The level's wave data: configuration records authored as JSON assets and shared,
// read-only, by the session and the wave director.
//
//   {"type": "ConfigSO", "name": "Level1", "levelWaves": "@LevelWavesConfig/Level1Waves", "LevelID": 1}
//   {"type": "LevelWavesConfig", "name": "Level1Waves", "WavesConfig": ["@WaveSO/W1", "@WaveSO/W2"]}
//   {"type": "WaveSO", "name": "W1", "Groups": [{"group": "@GroupSO/FrontRush", "timerToSpawn": 2}]}
//   {"type": "GroupSO", "name": "FrontRush", "Enemy": ["@Template/ZombieAverage", "Zombies"],
//    "entrance": 0, "timerToSpawnZombie": 0.5}
//
// Assumes: records are owned by the asset database; the references between them do not
// own their targets, so a record is only read while the database lives.
// Guarantees: every field has its documented default when missing; a wave group entry that
// is not an object, or holds unknown keys, is a warning and keeps its defaults. An empty
// element of a list stays in place (as an empty reference) so positions keep their meaning.
#pragma once

#include "platform/core/registry.h"
#include "platform/pool/pool.h"

#include <memory>
#include <string>
#include <vector>

namespace barnhold {

// Where a group comes in; also the position of its entrance in the director's list.
enum class Entrance { Front = 0, Right = 1, Left = 2, Back = 3 };

struct GroupSO {
    std::string name = "Enemy";
    // One zombie per element, in order; a pool listed three times gives three zombies.
    std::vector<bh::PoolRef> Enemy;
    Entrance entrance = Entrance::Front;
    // Seconds waited after each spawn.
    float timerToSpawnZombie = 0.5f;
};

struct WaveSO {
    struct WaveGroup {
        std::shared_ptr<GroupSO> group;
        // Seconds from the start of the previous group (the first: from the announcement).
        float timerToSpawn = 0;
    };
    std::vector<WaveGroup> Groups;
};

struct LevelWavesConfig {
    std::string name = "Waves";
    std::vector<std::shared_ptr<WaveSO>> WavesConfig;
};

struct ConfigSO {
    std::shared_ptr<LevelWavesConfig> levelWaves;
    int LevelID = 0;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::WaveSO::WaveGroup)
