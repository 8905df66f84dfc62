// The stand-in look of named meshes and sprites: content names its meshes and sprites by
// text, and these two tables tell a front end what to draw for each name, since the game
// ships no model or image files.
//
// Asset JSON (one table per kind is enough; several merge, a later name winning):
//   {"type": "MeshShapes", "name": "Meshes",
//    "shapes": {"Barn_Wall": {"primitive": "box", "offset": [0, 2, 0], "size": [8, 4, 6]}}}
//   {"type": "SpriteColors", "name": "Sprites",
//    "sprites": {"Button_Blue": [0.2, 0.45, 0.9, 1]}}
// Primitives: "box", "sphere", "capsule", "cylinder", "plane", "cone"; each fills the
// unit cube about its centre before `size` scales it and `offset` moves it (mesh-local
// units), so a "plane" is the unit square in x-z facing +y and a capsule's or
// cylinder's axis is y. A missing size is (1, 1, 1), a missing offset zero. A bad entry is
// a warning and is left out; an unknown primitive is refused with its name.
//
// Assumes: names are few (hundreds); lookups go through a hash map.
// Guarantees: the tables are plain data, read the same with or without a front end.
#pragma once

#include "platform/math/color.h"
#include "platform/math/vector.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bh {

class AssetDatabase;

enum class Primitive { Box = 0, Sphere, Capsule, Cylinder, Plane, Cone, Count };

std::optional<Primitive> PrimitiveFromName(std::string_view name);
std::string_view PrimitiveName(Primitive p);

struct MeshShape {
    Primitive primitive = Primitive::Box;
    Vec3 offset{0, 0, 0};
    Vec3 size{1, 1, 1};
};

class MeshShapeTable {
public:
    static constexpr std::string_view kKind = "MeshShapes";
    std::unordered_map<std::string, MeshShape> shapes;

    const MeshShape* Find(const std::string& mesh) const;
    // Every table of the database merged, in load order.
    static MeshShapeTable Gather(const AssetDatabase& db);
};

class SpriteColorTable {
public:
    static constexpr std::string_view kKind = "SpriteColors";
    std::unordered_map<std::string, Color> colors;

    const Color* Find(const std::string& sprite) const;
    static SpriteColorTable Gather(const AssetDatabase& db);
};

}  // namespace bh
