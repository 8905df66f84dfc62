// Creating entities from content: template copies and scenes.
//
// Entity JSON (scenes' "entities" and templates' "root"):
//   {"name": "Zombie", "tag": "Enemy", "layer": 22, "active": true,
//    "position": [x, y, z], "rotation": [ex, ey, ez] (Euler degrees) or [x, y, z, w],
//    "scale": [x, y, z] or a number,                  (all three local to the parent)
//    "components": [ {"type": "JUHealth", "enabled": true, "MaxHealth": 100, ...} ],
//    "children": [ {entity}, ... ]}
// Defaults: name "Entity" (a template root: the template's name), tag "Untagged",
// layer 0, active, identity pose. "type" and "enabled" are reserved in a component.
// A template instance:
//   {"instance": "ZombieAverage", "name": ..., "tag": ..., "layer": ..., "active": ...,
//    "position"/"rotation"/"scale": ...,       (each replaces the template root's)
//    "overrides": {"JUHealth": {"MaxHealth": 5}, "Head/SphereCollider": {"radius": 1}},
//    "components": [...], "children": [...]}   (added to the copy's root)
// An override key is a path of child names below the copy's root (none for the root),
// then a component type; it applies to the first component of that type (or derived) on
// that entity, after the template's own fields ("enabled" may be overridden too).
// Instances nest up to 32 deep; a cycle is an error and the repeating instance is left
// out.
//
// References in fields:
//   "#self"        the entity owning the component being read; "#self/A/B" below it
//   "#/A/B"        from the top of the file: in a scene the root entity named A, then its
//                  child B; in a template the root itself is the top, so "#/" (or "#") is
//                  the root and "#/A" its child A. "#A/B" reads as "#/A/B".
//   ".../Type"     a trailing registered component type picks that component
//   "@Kind/Name"   an asset of the database
// Names are matched exactly; the first child of a name wins (for a scene's roots the
// first that has the rest of the path). References written in a template resolve inside
// the copy being made; references in an instance's overrides and added parts resolve in
// the file that holds the instance.
//
// Assumes: templates and assets nested in the content are looked up in the current
// database (AssetDatabase::Current()).
// Guarantees: every entity of a copy or a scene is made, then every field is read (so
// references may point forwards), inside one World creation batch: OnCreate runs after
// all fields are set and all references resolved. Problems are logged as
// "file: key: problem", once per database; the part concerned keeps its default.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/world.h"

#include <string_view>
#include <vector>

namespace bh {

// Null when the template cannot be made (its root is an instance of a missing template
// or of itself).
Entity* Instantiate(World& world, const Template& tmpl, Transform* parent = nullptr);
// The copy's root is placed at a world pose.
Entity* Instantiate(World& world, const Template& tmpl, const Vec3& position, const Quat& rotation,
                    Transform* parent = nullptr);

// Creates a scene's entities in the world (the loaded ones stay: replacing a scene is
// the scene manager's business). False, with an error, for an unknown scene.
bool LoadScene(World& world, std::string_view sceneName);
bool LoadScene(World& world, AssetDatabase& db, std::string_view sceneName);
// The created root entities in file order. The database's physics layer table (see
// physics/layer_table.h) is applied to the world's physics first.
std::vector<Entity*> CreateScene(World& world, AssetDatabase& db, const SceneAsset& scene);

// The world's build list becomes the database's (when it has one) and its scenes come
// from LoadScene with this database.
void InstallSceneSource(World& world, AssetDatabase& db);

}  // namespace bh
