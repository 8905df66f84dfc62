// The asset database: the game's content, loaded once per run from a folder of JSON
// files (the repo's assets/), shared by everything and changeable during the run.
//
// A file is one of:
//   a scene      {"scene": "Name", "entities": [ {entity}, ... ]}
//   a template   {"template": "Name", "root": {entity}}
//   a build list build.json: {"scenes": ["Boot", "LoadingScene", "Menu", "Level1", ...]}
//   one asset    {"type": "Kind", "name": "Name", ...fields}   (name: the file's stem)
//   assets       {"assets": [ {"type": "Kind", "name": "Name", ...}, ... ]}  (name required)
// Kinds are the record types registered with BH_REGISTER_RECORD (fields from the
// registration) and the kinds other modules register with RegisterKind, which win over a
// record type of the same name. "Template" and "Scene" are the kinds of templates and
// scenes; "PhysicsLayers" is the layer table (physics/layer_table.h). Entity JSON is described in entity_spec.h and instantiate.h.
//
// Assumes: one thread; the database outlives the lookups made through it.
// Guarantees:
//  - Loading never throws and never crashes on bad input. Malformed JSON, JSON nested
//    deeper than 64 levels, a file of no known shape and a template instance cycle are
//    errors ("file: key: problem", logged and listed in the result); that file (or, for a
//    cycle, that instance when instantiated) is left out and the other files load.
//    A missing field keeps its default; a wrong type, an unknown field, an unknown asset
//    kind, an unknown component type and a reference that cannot be resolved are
//    warnings, and the part concerned keeps its default or is left out.
//  - Files of a folder load in the order of their relative paths. Every record of a load
//    is created before any field is read, so references between records ("@Kind/Name")
//    resolve in any file order. An asset of a registered kind is parsed once, the first
//    time it is needed during its load, so those also reference each other in any order
//    (a cycle among them is a warning). A parser sees the records it references created
//    but perhaps not yet filled.
//  - The database owns its assets. References from one asset to another (record fields,
//    references a registered kind's parser resolves) do not own their target, so assets
//    may reference each other in cycles; such a pointer must not be used after the
//    database is gone. Get, Find and references read into components do own.
//  - A second asset of one kind and name replaces the first, with a warning; the replaced
//    object stays alive as long as the database and keeps its name.
//  - Get<T> matches the exact registered type of the asset.
//  - A record's inherited fields are written through the record's own address, so a
//    record type registered with Base<B>() must have B as its only (or first, non-virtual)
//    base.
#pragma once

#include "platform/assets/entity_spec.h"
#include "platform/core/registry.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bh {

struct LoadResult {
    bool ok = true;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    int filesLoaded = 0;

    bool HasError(std::string_view text) const;
    bool HasWarning(std::string_view text) const;
};

// Collects and logs the problems of one load, "file: key: problem".
class LoadReport {
public:
    explicit LoadReport(LoadResult& result) : result_(result) {}
    void Warn(std::string_view file, std::string_view key, std::string_view problem);
    void Error(std::string_view file, std::string_view key, std::string_view problem);
    LoadResult& result() { return result_; }

private:
    LoadResult& result_;
};

struct Template {
    std::string name;
    std::string file;
    EntitySpec root;
};
// What components hold to make copies of a template: "@Template/Name" in scene data.
using TemplateRef = std::shared_ptr<const Template>;

struct SceneAsset {
    std::string name;
    std::string file;
    std::vector<EntitySpec> entities;
};

class AssetDatabase {
public:
    using Parser = std::function<std::shared_ptr<void>(const Json& data, FieldLoadContext& ctx)>;
    static constexpr std::string_view kTemplateKind = "Template";
    static constexpr std::string_view kSceneKind = "Scene";

    AssetDatabase() = default;
    AssetDatabase(const AssetDatabase&) = delete;
    AssetDatabase& operator=(const AssetDatabase&) = delete;

    // The database the game uses; an empty one when none was set. The caller keeps
    // ownership and must set another (or null) before the database dies.
    static AssetDatabase& Current();
    static void SetCurrent(AssetDatabase* db);

    // A kind of asset parsed by code of another module (clips, controllers, sprites).
    // Process-wide; may be called from static initialisers. `parse` gets the whole
    // object (with "type" and "name") and returns null for an asset it refuses, after
    // warning through the context.
    static void RegisterKind(std::string kind, std::type_index type, Parser parse);

    LoadResult LoadFolder(const std::filesystem::path& root);
    LoadResult LoadText(std::string_view fileName, std::string_view jsonText);
    // Several files as one load: references resolve across them in any order.
    LoadResult LoadTexts(const std::vector<std::pair<std::string, std::string>>& files);

    // An asset made in code.
    void Add(std::string kind, std::string name, std::type_index type, std::shared_ptr<void> asset);
    template <class T>
    void Add(std::string kind, std::string name, std::shared_ptr<T> asset) {
        Add(std::move(kind), std::move(name), typeid(T), std::static_pointer_cast<void>(std::move(asset)));
    }
    void Clear();

    // Null, with a warning, when absent or of another type.
    template <class T>
    std::shared_ptr<T> Get(std::string_view kind, std::string_view name) const {
        return std::static_pointer_cast<T>(GetChecked(kind, name, typeid(T)));
    }
    // Silent lookups.
    std::shared_ptr<void> Find(std::string_view kind, std::string_view name, std::type_index type) const;
    bool Contains(std::string_view kind, std::string_view name) const;
    template <class T>
    std::vector<std::shared_ptr<T>> All(std::string_view kind) const {
        std::vector<std::shared_ptr<T>> out;
        for (const std::string& n : NamesOf(kind))
            if (auto p = Find(kind, n, typeid(T))) out.push_back(std::static_pointer_cast<T>(p));
        return out;
    }
    // "@Kind/Name" to the asset; null when absent or of another type.
    std::shared_ptr<void> Resolve(std::string_view ref, std::type_index type) const;

    const Template* FindTemplate(std::string_view name) const;
    TemplateRef GetTemplate(std::string_view name) const;
    const SceneAsset* FindScene(std::string_view name) const;
    std::vector<std::string> BuildList() const { return buildList_; }
    // Names of the assets of a kind in load order.
    std::vector<std::string> NamesOf(std::string_view kind) const;
    // The asset name ("Pistol01"), empty for an object that is no asset of this database.
    std::string NameOf(const void* asset) const;
    // "@Kind/Name", empty likewise; what fields write back.
    std::string ReferenceOf(const void* asset) const;

    // Problems met while instantiating content repeat for every copy; each distinct
    // message is logged once per database.
    void WarnOnce(const std::string& message) const;
    void ErrorOnce(const std::string& message) const;

private:
    struct Entry {
        std::string kind;
        std::string name;
        std::string file;
        std::type_index type = typeid(void);
        std::shared_ptr<void> object;
    };
    struct Batch;
    class AssetContext;

    static std::string KeyOf(std::string_view kind, std::string_view name);
    std::shared_ptr<void> GetChecked(std::string_view kind, std::string_view name, std::type_index type) const;
    const Entry* FindEntry(std::string_view kind, std::string_view name) const;
    void Insert(Entry entry, LoadReport* report);
    LoadResult LoadBatch(const std::vector<std::pair<std::string, std::string>>& files, LoadResult result);
    void ReadFile(Batch& batch, const std::string& file, const Json& doc);
    void ReadAssetObject(Batch& batch, const std::string& file, const Json& obj, const std::string& defaultName,
                         const std::string& key);
    std::shared_ptr<void> ParsePending(Batch& batch, size_t index);
    void CheckInstanceCycles(Batch& batch);

    std::unordered_map<std::string, Entry> entries_;
    std::map<std::string, std::vector<std::string>, std::less<>> namesByKind_;
    std::unordered_map<const void*, std::string> keyByObject_;
    std::vector<std::shared_ptr<void>> replaced_;  // kept alive so their addresses keep their names
    std::vector<std::string> buildList_;
    mutable std::unordered_set<std::string> reported_;
};

}  // namespace bh
