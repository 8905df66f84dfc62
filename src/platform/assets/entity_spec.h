// The checked form of entity JSON, shared by scenes and templates.
//
// Assumes: the JSON was parsed with the depth limit, so recursion over it is bounded.
// Guarantees: reading never throws and never fails as a whole. Every problem is reported
// once, at load, as "file: key: problem" (key = the entity's path of names from the top of
// the file, then ".member" or "/ComponentType.field"); the faulty part keeps its default or
// is left out:
//  - an unknown member, or a value of the wrong kind: warning, default kept;
//  - an unknown component type, a record type used as a component, or a component type
//    that cannot be made: warning, that component is left out;
//  - an unknown field of a component or of an override: warning, that field is left out.
// Field values themselves are checked when they are read into a component, because only
// then are references resolvable.
// A component names its type with "type"; a type that has a field named "type" itself is
// named with "component" instead, and its "type" key is then that field:
//   {"component": "PressFeedback", "type": 2}
#pragma once

#include "platform/core/registry.h"
#include "platform/math/vector.h"

#include <optional>
#include <string>
#include <vector>

namespace bh {

class LoadReport;

// The values of an entity's own members. For an instance they replace the template
// root's; for an ordinary entity an absent one takes its default.
struct EntityValues {
    std::optional<std::string> name;
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<bool> active;
    std::optional<Vec3> position;
    std::optional<Quat> rotation;
    std::optional<Vec3> scale;

    // `over` wins where it has a value.
    static EntityValues Merge(const EntityValues& under, const EntityValues& over);
};

struct ComponentSpec {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    Json fields = Json::object();  // known fields only
    std::string key;               // "Zombie/Head/SphereCollider"
};

// Field values applied to a component of an instance after the template's own.
struct OverrideSpec {
    std::string path;  // child names below the instance root; empty for the root itself
    const TypeInfo* type = nullptr;
    std::optional<bool> enabled;
    Json fields = Json::object();
    std::string key;  // "Zombie (1).overrides.Head/SphereCollider"
};

struct EntitySpec {
    EntityValues values;
    // Non-empty for a template instance.
    std::string instance;
    std::vector<OverrideSpec> overrides;
    // For an instance, added to the instance root after the template's own.
    std::vector<ComponentSpec> components;
    std::vector<EntitySpec> children;
    std::string key;

    bool IsInstance() const { return !instance.empty(); }
};

// Reads one entity (an object) of `file`. `parentKey` is the key of the enclosing entity
// (empty at the top) and `defaultName` the name an entity without "name" gets.
EntitySpec ReadEntitySpec(const Json& j, const std::string& file, const std::string& parentKey,
                          const std::string& defaultName, LoadReport& report);

// Names of every template instanced anywhere in the tree, in order.
void CollectInstances(const EntitySpec& node, std::vector<const EntitySpec*>& out);

}  // namespace bh
