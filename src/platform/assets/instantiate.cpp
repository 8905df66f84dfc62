/*
 * Turns parsed entity specs into live entities in two passes: the tree is built while field reads
 * are queued, then the queue is run in order. Template copies and scenes both go through Builder,
 * which recurses between plain entities, instances and templates. Queued reads hold pointers into
 * the specs, scopes and file names, so those must stay in place until ReadFields has run. Both
 * ways in keep the order BeginCreation, build, ReadFields, EndCreation, and a field can therefore
 * refer to an entity made after its own.
 */
#include "platform/assets/instantiate.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/layer_table.h"

#include <algorithm>
#include <deque>

namespace bh {
namespace {

// Counts the templates open at once, the outermost included: with 32 on the stack the next one is
// refused.
constexpr size_t kMaxInstanceDepth = 32;

std::string Message(std::string_view file, std::string_view key, std::string_view problem) {
    std::string m(file);
    if (!key.empty()) m.append(": ").append(key);
    m.append(": ").append(problem);
    return m;
}

Entity* EntityAt(Entity& from, std::string_view path) {
    Transform* t = from.transform().Find(path);
    return t ? &t->entity() : nullptr;
}

// What "#/..." is relative to.
struct Scope {
    bool isTemplate = false;
    Entity* root = nullptr;       // a template copy's root
    std::vector<Entity*> roots;   // a scene's root entities

    Entity* Resolve(std::string_view path) const {
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (isTemplate) {
            if (!root) return nullptr;
            return path.empty() ? root : EntityAt(*root, path);
        }
        if (path.empty()) return nullptr;
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        for (Entity* r : roots) {
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r;
            // A root without the rest of the path does not end the search: with two roots named A,
            // of which only the second has a child B, "A/B" gives the second one's B.
            if (Entity* e = EntityAt(*r, path.substr(slash + 1))) return e;
        }
        return nullptr;
    }
};

// One component's fields waiting to be read. The pointers are borrowed. `self` is the entity that
// owns the component, so "#self" in an override means the overridden entity, not the instance
// root.
struct PendingRead {
    Component* component;
    const TypeInfo* type;
    const Json* fields;
    std::optional<bool> enabled;
    const Scope* scope;
    Entity* self;
    const std::string* file;
    std::string key;
};

class EntityContext final : public FieldLoadContext {
public:
    EntityContext(const AssetDatabase& db, const PendingRead& read) : db_(db), read_(read) {}
    void SetKey(std::string key) { key_ = std::move(key); }

    Entity* ResolveEntityRef(std::string_view ref) override {
        if (ref == "#self") return read_.self;
        if (ref.substr(0, 6) == "#self/") return EntityAt(*read_.self, ref.substr(6));
        // The "#self" forms are already handled. Only the '#' is cut here; Resolve drops the
        // slashes at both ends, so "#A/B" and "#/A/B" meet.
        if (!ref.empty() && ref.front() == '#') return read_.scope->Resolve(ref.substr(1));
        return nullptr;
    }

    std::shared_ptr<void> ResolveAssetRef(std::string_view ref, std::type_index type) override {
        std::shared_ptr<void> p = db_.Resolve(ref, type);
        size_t slash = ref.find('/');
        // Tells a wrong type from a missing asset, since Resolve gives null here for both. For
        // "@AudioClip/SND_Button_1" the slash is at 10, so the kind is the 9 characters after '@'
        // and the name is what follows the slash.
        if (!p && !ref.empty() && ref.front() == '@' && slash != std::string_view::npos &&
            db_.Contains(ref.substr(1, slash - 1), ref.substr(slash + 1)))
            Warn(std::string(ref) + " is not of the type this field holds");
        return p;
    }

    void Warn(std::string_view problem) override { db_.WarnOnce(Message(*read_.file, key_, problem)); }
    void Error(std::string_view problem) override { db_.ErrorOnce(Message(*read_.file, key_, problem)); }

private:
    const AssetDatabase& db_;
    const PendingRead& read_;
    std::string key_;
};

// Makes every entity first, queueing field reads, then reads them all.
class Builder {
public:
    Builder(World& world, const AssetDatabase& db) : world_(world), db_(db) {}

    // `patch` holds the values of the instance being copied and reaches only the template's root;
    // children get null, so an instance's name or position does not spread down the tree.
    Entity* BuildEntity(const EntitySpec& node, const std::string& file, Transform* parent, const Scope& scope,
                        const EntityValues* patch) {
        if (node.IsInstance()) return BuildInstance(node, file, parent, scope, patch);
        const EntityValues v = patch ? EntityValues::Merge(node.values, *patch) : node.values;
        Entity& e = world_.CreateEntity(v.name.value_or("Entity"), parent, v.active.value_or(true));
        if (v.tag) e.SetTag(*v.tag);
        if (v.layer) e.SetLayer(*v.layer);
        if (v.position) e.transform().SetLocalPosition(*v.position);
        if (v.rotation) e.transform().SetLocalRotation(*v.rotation);
        if (v.scale) e.transform().SetLocalScale(*v.scale);
        AddComponents(e, node.components, file, scope);
        for (const EntitySpec& child : node.children) BuildEntity(child, file, &e.transform(), scope, nullptr);
        return &e;
    }

    Entity* BuildTemplate(const Template& t, Transform* parent, const EntityValues* patch, const std::string& viaFile,
                          const std::string& viaKey) {
        // The stack holds templates still being built, not finished ones. The same template may
        // therefore appear twice side by side, but not inside itself.
        if (std::find(stack_.begin(), stack_.end(), &t) != stack_.end()) {
            db_.ErrorOnce(Message(viaFile, viaKey, "template instance cycle through " + t.name + "; instance left out"));
            return nullptr;
        }
        if (stack_.size() >= kMaxInstanceDepth) {
            db_.ErrorOnce(Message(viaFile, viaKey,
                                  "instances nested deeper than " + std::to_string(kMaxInstanceDepth) + "; left out"));
            return nullptr;
        }
        stack_.push_back(&t);
        Scope& scope = scopes_.emplace_back();
        scope.isTemplate = true;
        Entity* root = BuildEntity(t.root, t.file, parent, scope, patch);
        // Reads queued during the build already point at this scope while its root is still null.
        // That works because references are resolved only in ReadFields.
        scope.root = root;
        stack_.pop_back();
        return root;
    }

    // Queue order decides which value stays. A template's own reads come before the overrides of
    // the instance that copies it, so MaxHealth 100 in the template and 5 in the override ends as
    // 5. With nested instances the inner overrides run first and the outer ones win.
    void ReadFields() {
        for (const PendingRead& r : reads_) {
            // Set only by overrides; AddComponents has already applied a component's own flag and
            // leaves this empty.
            if (r.enabled) r.component->SetEnabled(*r.enabled);
            EntityContext ctx(db_, r);
            for (auto& [name, value] : r.fields->items()) {
                ctx.SetKey(r.key + "." + name);
                // Goes from the component's type up through its bases, so a field of a derived
                // type hides a base field of the same name.
                for (const TypeInfo* t = r.type; t; t = t->Base()) {
                    auto f = std::find_if(t->fields.begin(), t->fields.end(),
                                          [&name = name](const FieldInfo& fi) { return fi.name == name; });
                    if (f == t->fields.end()) continue;
                    if (void* self = t->fromComponent(r.component)) {
                        // A throwing reader costs one field: the rest of the queue still runs, and
                        // the caller still reaches EndCreation.
                        try {
                            f->read(self, value, ctx);
                        } catch (const std::exception& ex) {
                            ctx.Warn(std::string("could not be read: ") + ex.what());
                        }
                    }
                    break;
                }
            }
        }
        reads_.clear();
    }

private:
    Entity* BuildInstance(const EntitySpec& node, const std::string& file, Transform* parent, const Scope& outer,
                          const EntityValues* patch) {
        const Template* t = db_.FindTemplate(node.instance);
        if (!t) {
            db_.WarnOnce(Message(file, node.key, "unknown template " + node.instance + "; instance left out"));
            return nullptr;
        }
        // A patch arrives here when a template's root is itself an instance. With layer 3 in the
        // innermost root, 5 in this node and 7 in the patch, the merge gives 7, and BuildTemplate
        // then puts that over the 3.
        const EntityValues v = patch ? EntityValues::Merge(node.values, *patch) : node.values;
        Entity* root = BuildTemplate(*t, parent, &v, file, node.key);
        if (!root) return nullptr;
        AddComponents(*root, node.components, file, outer);
        for (const EntitySpec& child : node.children) BuildEntity(child, file, &root->transform(), outer, nullptr);
        // Overrides come last so that they can also find the components and children this instance
        // has just added, and so that their reads follow those parts' own.
        for (const OverrideSpec& o : node.overrides) QueueOverride(*root, o, file, outer);
        return root;
    }

    void AddComponents(Entity& e, const std::vector<ComponentSpec>& specs, const std::string& file, const Scope& scope) {
        for (const ComponentSpec& cs : specs) {
            std::unique_ptr<Component> c = cs.type->createComponent();
            if (!c) continue;
            // Before attaching: the flag then needs no state change callback.
            c->SetEnabled(cs.enabled);
            Component& added = e.AddComponent(std::move(c));
            reads_.push_back({&added, cs.type, &cs.fields, std::nullopt, &scope, &e, &file, cs.key});
        }
    }

    void QueueOverride(Entity& root, const OverrideSpec& o, const std::string& file, const Scope& scope) {
        Entity* target = o.path.empty() ? &root : EntityAt(root, o.path);
        if (!target) {
            db_.WarnOnce(Message(file, o.key, "the copy has no entity " + o.path + "; override ignored"));
            return;
        }
        Component* found = nullptr;
        for (auto& c : target->components()) {
            const TypeInfo* ti = c->typeInfo();
            if (ti && ti->IsA(*o.type)) {
                found = c.get();
                break;
            }
        }
        if (!found) {
            db_.WarnOnce(Message(file, o.key, "the entity has no " + o.type->name + "; override ignored"));
            return;
        }
        // Uses the component's actual type, which may derive from the one the override names, so
        // the field search starts at the most derived type.
        reads_.push_back({found, found->typeInfo(), &o.fields, o.enabled, &scope, target, &file, o.key});
    }

    World& world_;
    const AssetDatabase& db_;
    std::deque<Scope> scopes_;  // stable addresses: reads point at them
    std::vector<PendingRead> reads_;
    std::vector<const Template*> stack_;
};

// `position` and `rotation` come as a pair: the rotation is dereferenced whenever a position is
// given. The pose is set after the build, so it replaces the local one from the template.
Entity* InstantiateAt(World& world, const Template& tmpl, Transform* parent, const Vec3* position, const Quat* rotation) {
    world.BeginCreation();
    Builder builder(world, AssetDatabase::Current());
    Entity* root = builder.BuildTemplate(tmpl, parent, nullptr, tmpl.file, tmpl.name);
    if (root && position) root->transform().SetPositionAndRotation(*position, *rotation);
    builder.ReadFields();
    world.EndCreation();
    return root;
}

}  // namespace

Entity* Instantiate(World& world, const Template& tmpl, Transform* parent) {
    return InstantiateAt(world, tmpl, parent, nullptr, nullptr);
}

Entity* Instantiate(World& world, const Template& tmpl, const Vec3& position, const Quat& rotation, Transform* parent) {
    return InstantiateAt(world, tmpl, parent, &position, &rotation);
}

std::vector<Entity*> CreateScene(World& world, AssetDatabase& db, const SceneAsset& scene) {
    // Before the entities, so their colliders enter a world that already filters right.
    PhysicsLayers::ApplyFrom(db, world);
    world.BeginCreation();
    Builder builder(world, db);
    Scope scope;
    for (const EntitySpec& node : scene.entities)
        if (Entity* e = builder.BuildEntity(node, scene.file, nullptr, scope, nullptr)) scope.roots.push_back(e);
    builder.ReadFields();
    world.EndCreation();
    return scope.roots;
}

bool LoadScene(World& world, AssetDatabase& db, std::string_view sceneName) {
    const SceneAsset* scene = db.FindScene(sceneName);
    if (!scene) {
        Log::Error("Scene \"{}\" is not among the loaded content", sceneName);
        return false;
    }
    CreateScene(world, db, *scene);
    return true;
}

bool LoadScene(World& world, std::string_view sceneName) { return LoadScene(world, AssetDatabase::Current(), sceneName); }

// The source keeps a reference to `db`, which must therefore outlive its use by the world's
// scenes.
void InstallSceneSource(World& world, AssetDatabase& db) {
    if (!db.BuildList().empty()) world.scenes().SetBuildList(db.BuildList());
    world.scenes().SetSource([&db](World& w, const std::string& name) { return LoadScene(w, db, name); });
}

}  // namespace bh
