// The physics layer table: the names of the layers a game uses and the pairs of layers
// that do not collide, kept as content and applied to a world's physics when a scene is
// created (CreateScene does it, so every road into a scene gets it).
//
// Content form, one asset of kind "PhysicsLayers" (the game's is
// assets/configs/physics_layers.json):
//   {"type": "PhysicsLayers", "name": "GameLayers",
//    "layers": {"0": "Default", "9": "Player", "22": "Enemy", ...},
//    "noCollision": [["Enemy", "EnemyHead"], [15, 22], ...]}
// "layers" maps a layer number (0-31, as text) to its name; "noCollision" lists pairs of
// layers, each side a name from "layers" or a number. Unlisted pairs collide.
//
// Assumes: one table per game; when the database holds several, the first loaded is used
// and the others are named in a warning.
// Guarantees: a bad layer number, an empty or repeated name, or a pair naming an unknown
// layer is a warning that drops only that entry. Applying a table sets all 32 names
// (unnamed layers get "") and the whole collision matrix: everything on but the listed
// pairs, so a table applied twice, or after code changed the matrix, gives the same world.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bh {

class AssetDatabase;
class PhysicsWorld;
class World;

struct PhysicsLayers {
    static constexpr std::string_view kKind = "PhysicsLayers";

    std::array<std::string, 32> names;
    std::vector<std::pair<int, int>> noCollision;

    // The number of the layer of that name; -1 when no layer has it.
    int LayerOf(std::string_view name) const;
    void ApplyTo(PhysicsWorld& physics) const;

    // The database's table (null when it has none).
    static std::shared_ptr<const PhysicsLayers> Find(const AssetDatabase& db);
    // Applies the database's table to the world's physics; false when there is none.
    static bool ApplyFrom(const AssetDatabase& db, World& world);
};

}  // namespace bh
