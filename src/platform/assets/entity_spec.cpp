/*
 * Turns the JSON of one entity and its children into an EntitySpec tree, checking shapes and
 * component types but keeping component field values as raw JSON. ReadEntitySpec makes one
 * SpecReader, whose Read settles an entity's name and key and then hands each member to
 * ReadMember, which calls Read again for children. A bad part becomes a warning and is dropped or
 * left unset, so a node comes back for any input. Merge and CollectInstances work on specs that
 * are already built.
 */
#include "platform/assets/entity_spec.h"

#include "platform/assets/asset_database.h"

#include <cmath>

namespace bh {

// Whether a value is set decides, not what it is: a position of (0, 0, 0) in `over` still beats
// (1, 2, 3) in `under`. A value set in neither stays unset.
EntityValues EntityValues::Merge(const EntityValues& under, const EntityValues& over) {
    EntityValues v;
    v.name = over.name ? over.name : under.name;
    v.tag = over.tag ? over.tag : under.tag;
    v.layer = over.layer ? over.layer : under.layer;
    v.active = over.active ? over.active : under.active;
    v.position = over.position ? over.position : under.position;
    v.rotation = over.rotation ? over.rotation : under.rotation;
    v.scale = over.scale ? over.scale : under.scale;
    return v;
}

namespace {

// Keeps references to the file name and the report, so it must not outlive either.
class SpecReader {
public:
    SpecReader(const std::string& file, LoadReport& report) : file_(file), report_(report) {}

    // The order matters: the key is built from the name, and warnings about members and the keys
    // of children are built from that key. A child "Door" under "Level1" gets the key
    // "Level1/Door".
    EntitySpec Read(const Json& j, const std::string& parentKey, const std::string& defaultName) {
        EntitySpec node;
        if (!j.is_object()) {
            node.key = Join(parentKey, defaultName);
            Warn(node.key, "an entity must be an object; left empty");
            node.values.name = defaultName;
            return node;
        }
        if (auto it = j.find("instance"); it != j.end()) {
            if (it->is_string() && !it->get<std::string>().empty()) node.instance = it->get<std::string>();
            else Warn(Join(parentKey, defaultName), "\"instance\" must name a template");
        }
        std::string ownName = defaultName;
        if (auto it = j.find("name"); it != j.end()) {
            if (it->is_string()) {
                node.values.name = it->get<std::string>();
                ownName = *node.values.name;
            } else {
                Warn(Join(parentKey, defaultName), "name: expected a text");
            }
        }
        // An unnamed instance uses the template's name in its key but leaves values.name unset, so
        // that merging it over the template's values keeps the name found there. A plain entity
        // has nothing to fall back on and takes the default name.
        if (node.IsInstance() && !node.values.name) ownName = node.instance;
        if (!node.IsInstance() && !node.values.name) node.values.name = defaultName;
        node.key = Join(parentKey, ownName);

        for (auto& [k, v] : j.items()) ReadMember(node, k, v);
        return node;
    }

private:
    static std::string Join(const std::string& parent, const std::string& name) {
        return parent.empty() ? name : parent + "/" + name;
    }
    void Warn(const std::string& key, const std::string& problem) { report_.Warn(file_, key, problem); }

    void ReadMember(EntitySpec& node, const std::string& k, const Json& v) {
        const std::string key = node.key + "." + k;
        // Read has already handled both; without this return they would be reported as unknown
        // members.
        if (k == "name" || k == "instance") return;
        if (k == "tag") {
            if (v.is_string()) node.values.tag = v.get<std::string>();
            else Warn(key, "expected a text");
        } else if (k == "layer") {
            // The range is tested as long long before narrowing, since 4294967296 cut down to a
            // 32-bit int could pass as layer 0. A number written as 3.0 is a float in JSON and is
            // refused.
            if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 31)
                node.values.layer = v.get<int>();
            else Warn(key, "expected a whole number from 0 to 31");
        } else if (k == "active") {
            if (v.is_boolean()) node.values.active = v.get<bool>();
            else Warn(key, "expected true or false");
        } else if (k == "position") {
            Vec3 p;
            if (ReadVec3(v, p)) node.values.position = p;
            else Warn(key, "expected [x, y, z]");
        } else if (k == "rotation") {
            ReadRotation(node, v, key);
        } else if (k == "scale") {
            Vec3 s;
            // One number scales all three axes. A number too large for a float falls through to
            // ReadVec3, which refuses it as no array, and so ends in the warning.
            if (v.is_number() && std::isfinite(v.get<float>())) node.values.scale = Vec3(v.get<float>());
            else if (ReadVec3(v, s)) node.values.scale = s;
            else Warn(key, "expected [x, y, z] or a number");
        } else if (k == "components") {
            if (!v.is_array()) {
                Warn(key, "expected an array of components");
                return;
            }
            for (size_t i = 0; i < v.size(); ++i) ReadComponent(node, v[i], i);
        } else if (k == "children") {
            if (!v.is_array()) {
                Warn(key, "expected an array of entities");
                return;
            }
            // Unnamed plain siblings all become "Entity" and share one key, so keys are not unique
            // identifiers.
            for (const Json& c : v) node.children.push_back(Read(c, node.key, "Entity"));
        } else if (k == "overrides" && node.IsInstance()) {
            // On an entity that is no instance, "overrides" fails this condition and is reported
            // as an unknown member.
            ReadOverrides(node, v);
        } else {
            Warn(key, "unknown member; ignored");
        }
    }

    static bool ReadVec3(const Json& v, Vec3& out) {
        if (!v.is_array() || v.size() != 3) return false;
        for (const Json& e : v)
            if (!e.is_number()) return false;
        out = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
        // Catches values that are valid JSON numbers but overflow a float, such as 1e39. `out` has
        // been written by then, so callers use it only when this returns true.
        return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
    }

    void ReadRotation(EntitySpec& node, const Json& v, const std::string& key) {
        // An empty array passes as numbers but matches neither length below, so it reaches the
        // final warning.
        bool numbers = v.is_array();
        if (numbers)
            for (const Json& e : v) numbers = numbers && e.is_number();
        if (numbers && v.size() == 3) {
            node.values.rotation = Euler(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            return;
        }
        if (numbers && v.size() == 4) {
            // The constructor takes w first while the JSON puts it last, hence index 3 in front.
            Quat q(v[3].get<float>(), v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            float len = glm::length(q);
            // Guards the division that normalises: [0, 0, 0, 2] becomes [0, 0, 0, 1], while a
            // length near zero leaves the rotation unset.
            if (len > 1e-6f && std::isfinite(len)) {
                node.values.rotation = q / len;
                return;
            }
            Warn(key, "a quaternion of length 0; identity kept");
            return;
        }
        Warn(key, "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
    }

    // Known fields of `type` go to `fields`; "enabled" is returned apart.
    // `typeKey` is the member that named the component's type (none for overrides).
    void ReadFields(const Json& obj, const TypeInfo& type, const std::string& key, Json& fields,
                    std::optional<bool>& enabled, std::string_view typeKey) {
        for (auto& [k, v] : obj.items()) {
            // Only the member that named the type is skipped. When "component" did so, "type" goes
            // on to the field lookup like any other member.
            if (!typeKey.empty() && k == typeKey) continue;
            if (k == "enabled") {
                if (v.is_boolean()) enabled = v.get<bool>();
                else Warn(key + ".enabled", "expected true or false");
                continue;
            }
            if (!type.FindField(k)) {
                Warn(key + "." + k, "unknown field of " + type.name + "; ignored");
                continue;
            }
            // Only the field's name has been checked here; a value of the wrong type passes
            // through unnoticed.
            fields[k] = v;
        }
    }

    // A type usable as a component, or null after a warning.
    const TypeInfo* ComponentType(const std::string& name, const std::string& key) {
        // Abstract component types are accepted, so an override may name one; ReadComponent makes
        // the stricter check for createComponent itself.
        const TypeInfo* t = TypeRegistry::Get().Find(name);
        if (!t) {
            Warn(key, "unknown component type " + name + "; left out");
            return nullptr;
        }
        if (!t->isComponent) {
            Warn(key, name + " is not a component type; left out");
            return nullptr;
        }
        return t;
    }

    void ReadComponent(EntitySpec& node, const Json& c, size_t index) {
        // Until the type is known, warnings identify the component by position, as in
        // "Door.components[0]"; afterwards the key is "Door/" and the type name.
        const std::string at = node.key + ".components[" + std::to_string(index) + "]";
        if (!c.is_object()) {
            Warn(at, "a component must be an object; left out");
            return;
        }
        // "component" names the type when "type" is a field of it.
        auto namedIt = c.find("component");
        const bool named = namedIt != c.end();
        auto typeIt = named ? namedIt : c.find("type");
        if (typeIt == c.end() || !typeIt->is_string()) {
            Warn(at, named ? "\"component\" must name a component type; left out"
                           : "a component needs \"type\"; left out");
            return;
        }
        const std::string typeName = typeIt->get<std::string>();
        const TypeInfo* t = ComponentType(typeName, at);
        if (!t) return;
        if (!t->createComponent) {
            Warn(at, typeName + " cannot be created (abstract); left out");
            return;
        }
        ComponentSpec cs;
        cs.type = t;
        cs.key = node.key + "/" + typeName;
        std::optional<bool> enabled;
        ReadFields(c, *t, cs.key, cs.fields, enabled, named ? "component" : "type");
        // A component is enabled unless told otherwise. Overrides keep the optional instead, so
        // "not mentioned" stays distinct from true.
        cs.enabled = enabled.value_or(true);
        node.components.push_back(std::move(cs));
    }

    void ReadOverrides(EntitySpec& node, const Json& v) {
        const std::string base = node.key + ".overrides";
        if (!v.is_object()) {
            Warn(base, "expected an object of \"path/Type\": {fields}");
            return;
        }
        for (auto& [k, fields] : v.items()) {
            OverrideSpec o;
            o.key = base + "." + k;
            // The last slash splits path from type: "Arm/Hand/Mesh" gives path "Arm/Hand" and type
            // "Mesh", and plain "Mesh" gives an empty path.
            size_t slash = k.rfind('/');
            std::string typeName = slash == std::string::npos ? k : k.substr(slash + 1);
            o.path = slash == std::string::npos ? std::string() : k.substr(0, slash);
            o.type = ComponentType(typeName, o.key);
            // ComponentType has already warned.
            if (!o.type) continue;
            if (!fields.is_object()) {
                Warn(o.key, "expected an object of fields");
                continue;
            }
            ReadFields(fields, *o.type, o.key, o.fields, o.enabled, {});
            node.overrides.push_back(std::move(o));
        }
    }

    const std::string& file_;
    LoadReport& report_;
};

}  // namespace

EntitySpec ReadEntitySpec(const Json& j, const std::string& file, const std::string& parentKey,
                          const std::string& defaultName, LoadReport& report) {
    SpecReader reader(file, report);
    return reader.Read(j, parentKey, defaultName);
}

// Appends to `out` without clearing it, parents before their children. The pointers lead into the
// given tree, so they are valid only while it lives and its child lists do not change. Templates
// named by instances are not followed.
void CollectInstances(const EntitySpec& node, std::vector<const EntitySpec*>& out) {
    if (node.IsInstance()) out.push_back(&node);
    for (const EntitySpec& c : node.children) CollectInstances(c, out);
}

}  // namespace bh
