/*
 * Keeps loaded assets by kind and name and fills itself from JSON in stages. ReadFile sorts the
 * documents: scenes and templates are stored at once, assets of a registered kind wait in the
 * Batch, and record types are stored with their fields unread. ParsePending then builds the
 * waiting ones, early when another asset refers to them, and a last pass fills the record fields
 * once everything they may name is there. References given to assets do not own their target, so
 * Insert and Clear move displaced objects to replaced_ instead of freeing them.
 */
#include "platform/assets/asset_database.h"

#include "platform/core/log.h"
#include "platform/storage/files.h"
#include "platform/storage/json_file.h"

#include <algorithm>

namespace bh {
namespace fs = std::filesystem;

namespace {

// How assets of one registered kind are made: the parser, and the type its objects have. The type
// is stored beside each object because a shared_ptr<void> cannot tell what it points to.
struct Kind {
    std::type_index type = typeid(void);
    AssetDatabase::Parser parse;
};

// A function-local static, because kinds are registered by initialisers of globals in other source
// files, whose order is not fixed. The map is built by whichever call comes first.
std::map<std::string, Kind, std::less<>>& Kinds() {
    static std::map<std::string, Kind, std::less<>> kinds;
    return kinds;
}

AssetDatabase*& CurrentSlot() {
    static AssetDatabase* current = nullptr;
    return current;
}

// Fields write asset references back as "@Kind/Name".
const bool g_nameLookupInstalled = [] {
    SetAssetNameLookup([](const void* asset) { return AssetDatabase::Current().ReferenceOf(asset); });
    return true;
}();

constexpr int kMaxParseNesting = 64;
constexpr int kMaxCycleSearchDepth = 33;

// Joins the parts as "file: key: problem", for instance "ui.json: name: expected a text". An empty
// key is left out together with its colon.
std::string Message(std::string_view file, std::string_view key, std::string_view problem) {
    std::string m(file);
    if (!key.empty()) m.append(": ").append(key);
    m.append(": ").append(problem);
    return m;
}

bool AnyContains(const std::vector<std::string>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

}  // namespace

bool LoadResult::HasError(std::string_view text) const { return AnyContains(errors, text); }
bool LoadResult::HasWarning(std::string_view text) const { return AnyContains(warnings, text); }

void LoadReport::Warn(std::string_view file, std::string_view key, std::string_view problem) {
    std::string m = Message(file, key, problem);
    Log::Warning(m);
    result_.warnings.push_back(std::move(m));
}

void LoadReport::Error(std::string_view file, std::string_view key, std::string_view problem) {
    std::string m = Message(file, key, problem);
    Log::Error(m);
    result_.errors.push_back(std::move(m));
    result_.ok = false;
}

// ---- One load ----

struct AssetDatabase::Batch {
    explicit Batch(LoadReport& r) : report(r) {}

    // An asset of a registered kind that has been read but not built. It goes from Waiting through
    // Parsing to Done; Superseded marks one whose name was defined again in the same load, which
    // is then never parsed.
    struct Pending {
        std::string kind;
        std::string name;
        std::string file;
        Kind parser;
        Json data;
        enum class State { Waiting, Parsing, Done, Superseded } state = State::Waiting;
        std::shared_ptr<void> object;
    };
    // An asset made from a registered type. Its object is already in the database, and `data` is
    // kept for the second pass that fills the fields.
    struct RecordItem {
        const TypeInfo* type;
        std::string name;
        std::string file;
        std::string key;
        std::shared_ptr<void> object;
        Json data;
    };

    LoadReport& report;
    std::vector<Pending> pending;
    // Leads from a KeyOf key to the newest definition in `pending`. Indices are stored rather than
    // pointers because the vector may move its elements as it grows.
    std::unordered_map<std::string, size_t> pendingByKey;
    std::vector<RecordItem> records;
    std::vector<std::shared_ptr<Template>> templates;
    int parseNesting = 0;
};

// What parsers and field readers see of the database during a load. It resolves references,
// building a waiting asset on the spot if need be, and puts the current file and key in front of
// each message.
class AssetDatabase::AssetContext final : public FieldLoadContext {
public:
    AssetContext(AssetDatabase& db, Batch& batch, std::string file, std::string key)
        : db_(db), batch_(batch), file_(std::move(file)), key_(std::move(key)) {}

    void SetKey(std::string key) { key_ = std::move(key); }

    Entity* ResolveEntityRef(std::string_view) override {
        Warn("an asset cannot reference entities");
        return nullptr;
    }

    std::shared_ptr<void> ResolveAssetRef(std::string_view ref, std::type_index type) override {
        if (ref.size() < 2 || ref.front() != '@' || ref.find('/') == std::string_view::npos) {
            Warn("\"" + std::string(ref) + "\" is not an asset reference \"@Kind/Name\"");
            return nullptr;
        }
        // "@Timeline/TutorialIntro" has its slash at 9, which gives the kind "Timeline" and the
        // name "TutorialIntro". Only the first slash splits, so a name may contain more of them.
        size_t slash = ref.find('/');
        std::string_view kind = ref.substr(1, slash - 1);
        std::string_view name = ref.substr(slash + 1);
        std::shared_ptr<void> object;
        std::type_index actual = typeid(void);
        if (const Entry* e = db_.FindEntry(kind, name)) {
            object = e->object;
            actual = e->type;
        }
        // A definition waiting in this load goes before an object already stored under the same
        // key, so that a reload does not link to the one about to be replaced.
        auto it = batch_.pendingByKey.find(KeyOf(kind, name));
        if (it != batch_.pendingByKey.end() && batch_.pending[it->second].state != Batch::Pending::State::Done) {
            // The target is further up the current chain of parsers, so its object does not exist
            // yet. Parsing it again would never end; the reference is left empty and the rest of
            // the asset still loads.
            if (batch_.pending[it->second].state == Batch::Pending::State::Parsing) {
                Warn(std::string(ref) + " refers back to an asset being read; left empty");
                return nullptr;
            }
            object = db_.ParsePending(batch_, it->second);
            actual = batch_.pending[it->second].parser.type;
        }
        // The caller will cast the void pointer to the field's type, so a mismatch has to stop
        // here.
        if (object && actual != type) {
            Warn(std::string(ref) + " is not of the type this field holds");
            return nullptr;
        }
        // Not owning: assets may reference each other in cycles, and the database keeps
        // them all alive.
        return std::shared_ptr<void>(std::shared_ptr<void>(), object.get());
    }

    void Warn(std::string_view problem) override { batch_.report.Warn(file_, key_, problem); }
    // Logged as an error, yet the record keeps loading with the field's default.
    void Error(std::string_view problem) override {
        std::string m = Message(file_, key_, problem);
        Log::Error(m);
        // Put among the warnings on purpose of the result: LoadBatch derives `ok` from the error
        // list, and a problem in one field does not fail the load.
        batch_.report.result().warnings.push_back(std::move(m));
    }

private:
    AssetDatabase& db_;
    Batch& batch_;
    std::string file_;
    std::string key_;
};

// ---- Database ----

AssetDatabase& AssetDatabase::Current() {
    static AssetDatabase empty;
    AssetDatabase* db = CurrentSlot();
    return db ? *db : empty;
}

void AssetDatabase::SetCurrent(AssetDatabase* db) { CurrentSlot() = db; }

// Registering a kind again replaces its parser. Assets waiting in a running load keep the one they
// were queued with, since they hold a copy.
void AssetDatabase::RegisterKind(std::string kind, std::type_index type, Parser parse) {
    Kinds()[std::move(kind)] = Kind{type, std::move(parse)};
}

// The newline separates the parts, where a slash would be ambiguous: kind "A" with name "B/C" and
// kind "A/B" with name "C" would share one key. NameOf and ReferenceOf split the key at the first
// newline.
std::string AssetDatabase::KeyOf(std::string_view kind, std::string_view name) {
    std::string k(kind);
    k.push_back('\n');
    k.append(name);
    return k;
}

const AssetDatabase::Entry* AssetDatabase::FindEntry(std::string_view kind, std::string_view name) const {
    auto it = entries_.find(KeyOf(kind, name));
    return it == entries_.end() ? nullptr : &it->second;
}

// The one way into entries_. A second definition takes the place of the first with a warning, so
// the last one loaded wins. A null report is for assets added from code, whose warning goes only
// to the log.
void AssetDatabase::Insert(Entry entry, LoadReport* report) {
    std::string key = KeyOf(entry.kind, entry.name);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        std::string problem = "defined again (first in " + it->second.file + "); the later one is used";
        if (report) report->Warn(entry.file, entry.kind + "/" + entry.name, problem);
        else Log::Warning(Message(entry.file, entry.kind + "/" + entry.name, problem));
        // Fields of other assets may still point to the old object without owning it, so it has to
        // stay alive.
        if (it->second.object) replaced_.push_back(std::move(it->second.object));
        it->second = std::move(entry);
    } else {
        // Only a new key is listed, so a redefined asset keeps its first place and NamesOf shows
        // no name twice. This comes before the entry is moved from in the next line.
        namesByKind_[entry.kind].push_back(entry.name);
        it = entries_.emplace(key, std::move(entry)).first;
    }
    if (it->second.object) keyByObject_[it->second.object.get()] = key;
}

// "(code)" stands where a file name would, so a later redefinition warning can say where the first
// one came from.
void AssetDatabase::Add(std::string kind, std::string name, std::type_index type, std::shared_ptr<void> asset) {
    if (!asset) {
        Log::Warning("Asset {}/{} added without an object; ignored", kind, name);
        return;
    }
    Insert(Entry{std::move(kind), std::move(name), "(code)", type, std::move(asset)}, nullptr);
}

void AssetDatabase::Clear() {
    // The lookups are emptied but the objects are kept, for the same reason as in Insert: pointers
    // handed out before must not dangle. Clearing reported_ lets the once-only messages be logged
    // again.
    for (auto& [k, e] : entries_)
        if (e.object) replaced_.push_back(std::move(e.object));
    entries_.clear();
    namesByKind_.clear();
    buildList_.clear();
    reported_.clear();
}

// Quiet on failure: a missing asset and one of another type both give null. GetChecked is the
// variant that logs which of the two it was.
std::shared_ptr<void> AssetDatabase::Find(std::string_view kind, std::string_view name, std::type_index type) const {
    const Entry* e = FindEntry(kind, name);
    return e && e->type == type ? e->object : nullptr;
}

bool AssetDatabase::Contains(std::string_view kind, std::string_view name) const {
    return FindEntry(kind, name) != nullptr;
}

std::shared_ptr<void> AssetDatabase::GetChecked(std::string_view kind, std::string_view name,
                                                std::type_index type) const {
    const Entry* e = FindEntry(kind, name);
    if (!e) {
        Log::Warning("Asset @{}/{} not found", kind, name);
        return nullptr;
    }
    if (e->type != type) {
        Log::Warning("Asset @{}/{} is not of the type asked for", kind, name);
        return nullptr;
    }
    return e->object;
}

// Splits the reference as the load context does, but looks only at stored assets and stays quiet
// about a malformed one.
std::shared_ptr<void> AssetDatabase::Resolve(std::string_view ref, std::type_index type) const {
    if (ref.size() < 2 || ref.front() != '@') return nullptr;
    size_t slash = ref.find('/');
    if (slash == std::string_view::npos) return nullptr;
    return Find(ref.substr(1, slash - 1), ref.substr(slash + 1), type);
}

const Template* AssetDatabase::FindTemplate(std::string_view name) const {
    return GetTemplate(name).get();
}

// The static cast is valid because Find returned the object only after comparing its stored type
// with Template.
TemplateRef AssetDatabase::GetTemplate(std::string_view name) const {
    return std::static_pointer_cast<const Template>(Find(kTemplateKind, name, typeid(Template)));
}

const SceneAsset* AssetDatabase::FindScene(std::string_view name) const {
    return static_cast<const SceneAsset*>(Find(kSceneKind, name, typeid(SceneAsset)).get());
}

std::vector<std::string> AssetDatabase::NamesOf(std::string_view kind) const {
    auto it = namesByKind_.find(kind);
    return it == namesByKind_.end() ? std::vector<std::string>{} : it->second;
}

std::string AssetDatabase::NameOf(const void* asset) const {
    auto it = keyByObject_.find(asset);
    if (it == keyByObject_.end()) return {};
    return it->second.substr(it->second.find('\n') + 1);
}

std::string AssetDatabase::ReferenceOf(const void* asset) const {
    auto it = keyByObject_.find(asset);
    if (it == keyByObject_.end()) return {};
    // The key "Timeline\nTutorialIntro" becomes "@Timeline/TutorialIntro", which Resolve can read
    // back. Only the first newline is replaced, the one KeyOf put in.
    std::string ref = "@" + it->second;
    ref[ref.find('\n')] = '/';
    return ref;
}

// Shares its memory with ErrorOnce, so a text logged by one is not logged again by the other.
// Clear resets it.
void AssetDatabase::WarnOnce(const std::string& message) const {
    if (reported_.insert(message).second) Log::Warning(message);
}

void AssetDatabase::ErrorOnce(const std::string& message) const {
    if (reported_.insert(message).second) Log::Error(message);
}

// ---- Loading ----

LoadResult AssetDatabase::LoadFolder(const fs::path& root) {
    LoadResult result;
    LoadReport report(result);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        report.Error(root.string(), "", "no such folder");
        return result;
    }
    std::vector<std::pair<std::string, fs::path>> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // An error code of its own, so that one file whose status cannot be read is skipped
        // without ending the walk, which stops on `ec`.
        std::error_code fileEc;
        if (it->path().extension() != ".json" || !it->is_regular_file(fileEc)) continue;
        found.emplace_back(it->path().lexically_relative(root).generic_string(), it->path());
    }
    // A walk that broke off is an error, but the files found up to then are still loaded.
    if (ec) report.Error(root.string(), "", "could not list the folder: " + ec.message());
    // Directory order differs between systems, and later definitions win over earlier ones.
    // Sorting by relative path makes the same folder give the same result everywhere.
    std::sort(found.begin(), found.end());

    std::vector<std::pair<std::string, std::string>> files;
    for (auto& [name, path] : found) {
        std::string text;
        if (bh::ReadFile(path, text) != ReadStatus::Ok) {
            report.Error(name, "", "could not be read");
            continue;
        }
        files.emplace_back(name, std::move(text));
    }
    // The result goes along with the errors collected so far, so an unreadable file still makes
    // the finished load not ok.
    return LoadBatch(files, std::move(result));
}

LoadResult AssetDatabase::LoadText(std::string_view fileName, std::string_view jsonText) {
    return LoadBatch({{std::string(fileName), std::string(jsonText)}}, LoadResult{});
}

LoadResult AssetDatabase::LoadTexts(const std::vector<std::pair<std::string, std::string>>& files) {
    return LoadBatch(files, LoadResult{});
}

// The order of the stages matters: all files are read before anything is parsed, so references may
// point to files that come later; parsed assets come before record fields; template cycles are
// searched last, when the templates of this load are stored.
LoadResult AssetDatabase::LoadBatch(const std::vector<std::pair<std::string, std::string>>& files,
                                    LoadResult result) {
    LoadReport report(result);
    Batch batch(report);
    for (auto& [name, text] : files) {
        std::string error;
        std::optional<Json> doc = ParseJson(text, &error);
        if (!doc) {
            report.Error(name, "", error);
            continue;
        }
        // An exception costs only the file it came from. What that file had already stored or
        // queued before the throw stays.
        try {
            ReadFile(batch, name, *doc);
        } catch (const std::exception& ex) {
            report.Error(name, "", std::string("could not be read: ") + ex.what());
        }
    }

    // Entries already built through a reference return at once. By index, as ParsePending expects.
    for (size_t i = 0; i < batch.pending.size(); ++i) ParsePending(batch, i);

    // Second pass over records: every record of the load exists now.
    for (auto& item : batch.records) {
        const Entry* current = FindEntry(item.type->name, item.name);
        // A record redefined in this load has two items but only one stored object; the fields of
        // the displaced one are not worth reading or warning about.
        if (!current || current->object != item.object) continue;  // replaced later in this load
        AssetContext ctx(*this, batch, item.file, item.key);
        for (auto& [k, v] : item.data.items()) {
            // Both were used by ReadAssetObject to choose the type and the name and are not
            // fields.
            if (k == "type" || k == "name") continue;
            // Messages then name the exact field, such as "Sword.damage" for a record called
            // Sword.
            ctx.SetKey(item.key + "." + k);
            const FieldInfo* field = item.type->FindField(k);
            if (!field) {
                ctx.Warn("unknown field of " + item.type->name + "; ignored");
                continue;
            }
            // Caught per field, so a reader that throws costs one value and the record's other
            // fields are still read.
            try {
                field->read(item.object.get(), v, ctx);
            } catch (const std::exception& ex) {
                ctx.Warn(std::string("could not be read: ") + ex.what());
            }
        }
    }

    CheckInstanceCycles(batch);
    result.ok = result.errors.empty();
    return result;
}

// Decides what a document is by the first match in a fixed order: the file name build.json, then
// the members "scene", "template", "assets" and "type". A scene file that also has a "type" is
// thus still a scene, with a warning for the extra member. filesLoaded counts only files that got
// through their branch.
void AssetDatabase::ReadFile(Batch& batch, const std::string& file, const Json& doc) {
    LoadReport& report = batch.report;
    if (!doc.is_object()) {
        report.Error(file, "", "the top level must be an object");
        return;
    }
    const fs::path path(file);
    const std::string stem = path.stem().string();
    auto warnOthers = [&](std::initializer_list<std::string_view> known) {
        for (auto& [k, v] : doc.items())
            if (std::find(known.begin(), known.end(), k) == known.end()) report.Warn(file, k, "unknown member; ignored");
    };
    // The member must exist, since a const document cannot be indexed with a missing key; callers
    // check with contains first. An empty or non-text name falls back to the file's stem.
    auto nameOf = [&](const char* member) {
        const Json& n = doc[member];
        if (n.is_string() && !n.get<std::string>().empty()) return n.get<std::string>();
        report.Warn(file, member, "expected a name; the file's name is used");
        return stem;
    };

    if (path.filename() == "build.json") {
        warnOthers({"scenes"});
        auto it = doc.find("scenes");
        if (it == doc.end() || !it->is_array()) {
            report.Error(file, "scenes", "expected an array of scene names");
            return;
        }
        std::vector<std::string> list;
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& s = (*it)[i];
            if (s.is_string()) {
                list.push_back(s.get<std::string>());
                continue;
            }
            // The slot stays (empty), so the scenes after it keep their build indices.
            report.Warn(file, "scenes[" + std::to_string(i) + "]", "expected a scene name; the slot stays empty");
            list.emplace_back();
        }
        if (!buildList_.empty()) report.Warn(file, "scenes", "replaces the build list loaded before");
        // A build list replaces the one before and is never merged with it, because build indices
        // are positions in one list.
        buildList_ = std::move(list);
        ++report.result().filesLoaded;
        return;
    }

    if (doc.contains("scene")) {
        warnOthers({"scene", "entities"});
        auto scene = std::make_shared<SceneAsset>();
        scene->name = nameOf("scene");
        scene->file = file;
        if (auto it = doc.find("entities"); it != doc.end()) {
            if (it->is_array())
                for (const Json& e : *it) scene->entities.push_back(ReadEntitySpec(e, file, "", "Entity", report));
            else report.Warn(file, "entities", "expected an array of entities");
        }
        Insert(Entry{std::string(kSceneKind), scene->name, file, typeid(SceneAsset), scene}, &report);
        ++report.result().filesLoaded;
        return;
    }

    if (doc.contains("template")) {
        warnOthers({"template", "root"});
        auto tmpl = std::make_shared<Template>();
        tmpl->name = nameOf("template");
        tmpl->file = file;
        auto it = doc.find("root");
        if (it == doc.end() || !it->is_object()) {
            // Without a root there is nothing to instantiate, so the template is not stored and
            // the file does not count as loaded. A scene with unusable entities, by contrast, is
            // stored empty.
            report.Error(file, "root", "a template needs a root entity (an object)");
            return;
        }
        tmpl->root = ReadEntitySpec(*it, file, "", tmpl->name, report);
        Insert(Entry{std::string(kTemplateKind), tmpl->name, file, typeid(Template), tmpl}, &report);
        batch.templates.push_back(std::move(tmpl));
        ++report.result().filesLoaded;
        return;
    }

    if (doc.contains("assets")) {
        warnOthers({"assets"});
        const Json& list = doc["assets"];
        if (!list.is_array()) {
            report.Error(file, "assets", "expected an array of assets");
            return;
        }
        // Entries of a list get no default name, since a file's stem could not tell them apart. A
        // single asset in a file of its own may omit its name and is called after the file.
        for (size_t i = 0; i < list.size(); ++i)
            ReadAssetObject(batch, file, list[i], "", "assets[" + std::to_string(i) + "]");
        ++report.result().filesLoaded;
        return;
    }

    if (doc.contains("type")) {
        ReadAssetObject(batch, file, doc, stem, "");
        ++report.result().filesLoaded;
        return;
    }

    report.Error(file, "", "neither a scene, a template, a build list nor an asset");
}

// Queues the object for its parser or creates a record, and otherwise leaves it out with a
// warning. `key` is its place in the file and is empty when the asset is the whole document, in
// which case messages name the bare member.
void AssetDatabase::ReadAssetObject(Batch& batch, const std::string& file, const Json& obj,
                                    const std::string& defaultName, const std::string& key) {
    LoadReport& report = batch.report;
    if (!obj.is_object()) {
        report.Warn(file, key, "an asset must be an object; left out");
        return;
    }
    auto typeIt = obj.find("type");
    if (typeIt == obj.end() || !typeIt->is_string()) {
        report.Warn(file, key.empty() ? "type" : key + ".type", "expected the asset's kind; left out");
        return;
    }
    const std::string kind = typeIt->get<std::string>();
    std::string name = defaultName;
    if (auto it = obj.find("name"); it != obj.end()) {
        // A name that is not text keeps the default, but an empty text overrides it and the asset
        // is then left out, even in a file of its own.
        if (it->is_string()) name = it->get<std::string>();
        else report.Warn(file, key.empty() ? "name" : key + ".name", "expected a text");
    }
    if (name.empty()) {
        report.Warn(file, key.empty() ? "name" : key + ".name", "an asset needs a name; left out");
        return;
    }

    // Registered kinds are tried before the type registry, so a kind hides a record type of the
    // same name.
    if (auto k = Kinds().find(kind); k != Kinds().end()) {
        const std::string entryKey = KeyOf(kind, name);
        if (auto prev = batch.pendingByKey.find(entryKey); prev != batch.pendingByKey.end()) {
            auto& old = batch.pending[prev->second];
            report.Warn(file, kind + "/" + name, "defined again (first in " + old.file + "); the later one is used");
            old.state = Batch::Pending::State::Superseded;
        }
        // Set after the old entry was marked, so references from here on lead to the newer
        // definition.
        batch.pendingByKey[entryKey] = batch.pending.size();
        batch.pending.push_back({kind, name, file, k->second, obj, Batch::Pending::State::Waiting, nullptr});
        return;
    }

    // Only types that can create a record qualify. The two messages tell a component put among the
    // assets from a type nobody knows.
    const TypeInfo* type = TypeRegistry::Get().Find(kind);
    if (!type || !type->createRecord) {
        std::string why = type && type->isComponent ? kind + " is a component type, not an asset kind; left out"
                                                    : "unknown asset type " + kind + "; left out";
        report.Warn(file, key.empty() ? "type" : key + ".type", why);
        return;
    }
    std::shared_ptr<void> object = type->createRecord();
    // Stored before its fields are read, so that records can refer to each other in any order and
    // even in circles.
    Insert(Entry{kind, name, file, type->type, object}, &report);
    batch.records.push_back({type, name, file, name, object, obj});
}

// Builds one waiting asset and stores it, or returns what an earlier call made of it. It runs
// recursively: the parser resolves a reference through its context, which comes back here for the
// target. Null means superseded, too deep or unreadable.
std::shared_ptr<void> AssetDatabase::ParsePending(Batch& batch, size_t index) {
    using State = Batch::Pending::State;
    auto& p = batch.pending[index];
    if (p.state == State::Done || p.state == State::Superseded) return p.object;
    AssetContext ctx(*this, batch, p.file, p.kind + "/" + p.name);
    if (p.state == State::Parsing) {
        ctx.Warn("references itself through other assets; that reference is left empty");
        return nullptr;
    }
    // Bounds the recursion on a long chain of references. The state is still Waiting here, so the
    // loop in LoadBatch builds this asset later at its own turn; only the reference that led here
    // stays empty.
    if (batch.parseNesting >= kMaxParseNesting) {
        ctx.Warn("assets nested deeper than " + std::to_string(kMaxParseNesting) + " levels; reference left empty");
        return nullptr;
    }
    p.state = State::Parsing;
    ++batch.parseNesting;
    std::shared_ptr<void> object;
    try {
        // A copy: the parser may grow the pending list through references.
        Kind parser = p.parser;
        Json data = p.data;
        object = parser.parse(data, ctx);
    } catch (const std::exception& ex) {
        ctx.Warn(std::string("could not be read: ") + ex.what());
        object = nullptr;
    }
    --batch.parseNesting;
    auto& done = batch.pending[index];
    // Done is set on failure too, so a broken asset is parsed and warned about once, however many
    // others refer to it.
    done.state = State::Done;
    done.object = object;
    if (!object) {
        ctx.Warn("could not be read; left out");
        return nullptr;
    }
    Insert(Entry{done.kind, done.name, done.file, done.parser.type, object}, &batch.report);
    return object;
}

// Searches depth first through the templates of this load for one that contains itself by way of
// its instances, which could never be fully expanded. Cycles are reported as errors; the templates
// stay stored.
void AssetDatabase::CheckInstanceCycles(Batch& batch) {
    std::unordered_set<std::string> reportedCycles;
    std::unordered_set<const Template*> explored;  // keeps shared sub-templates from being walked again
    // Each template on the path with the key of the instance followed out of it.
    std::vector<std::pair<const Template*, std::string>> path;
    std::function<void(const Template&)> visit = [&](const Template& t) {
        auto on = std::find_if(path.begin(), path.end(), [&](auto& step) { return step.first == &t; });
        // The template is already on the path, so the steps from its first place onwards form the
        // cycle. With A holding B and B holding A, the path is A, B and the chain reads "A -> B ->
        // A". Steps before that place only lead to the cycle and are not named.
        if (on != path.end()) {
            std::vector<std::string> members;
            for (auto i = on; i != path.end(); ++i) members.push_back(i->first->name);
            // Sorted so that a cycle has the same id wherever the walk entered it. If B holds two
            // instances of A, both close the same circle and only the first is reported.
            std::vector<std::string> sorted = members;
            std::sort(sorted.begin(), sorted.end());
            std::string id;
            for (auto& m : sorted) id += m + "\n";
            if (!reportedCycles.insert(id).second) return;
            std::string chain;
            for (auto& m : members) chain += m + " -> ";
            chain += t.name;
            batch.report.Error(on->first->file, on->second, "template instance cycle " + chain);
            return;
        }
        // The cycle test has to come before this one: a template on the path is not yet explored,
        // and meeting it again is the very thing looked for.
        if (explored.count(&t) || static_cast<int>(path.size()) >= kMaxCycleSearchDepth) return;
        std::vector<const EntitySpec*> instances;
        CollectInstances(t.root, instances);
        path.emplace_back(&t, std::string());
        for (const EntitySpec* inst : instances) {
            const Template* next = FindTemplate(inst->instance);
            if (!next) continue;
            // Noted before going down, so that a cycle found below can point to the instance that
            // leads into it.
            path.back().second = inst->key;
            visit(*next);
        }
        path.pop_back();
        // Marked only after its instances were followed and it has left the path.
        explored.insert(&t);
    };
    for (auto& t : batch.templates) visit(*t);
}

}  // namespace bh
