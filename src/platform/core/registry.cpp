/*
 * Keeps the table of registered types, calls their operations by name, and reads, writes and
 * copies field values as JSON. Searches for a field or operation go from a type to its registered
 * bases, so the nearest declaration wins; components fall back to the common switches at the end.
 * The value readers return false after a message to the load context and then leave the output as
 * it was. Wired events join both halves: loading checks each operation name against the same
 * tables that calling uses later.
 */
#include "platform/core/registry.h"

#include <climits>
#include <cmath>

#include "platform/core/log.h"

namespace bh {

// Looked up on each call, so a base may be registered after its derived type. A base that is not
// registered ends the chain.
const TypeInfo* TypeInfo::Base() const { return baseType ? TypeRegistry::Get().Find(*baseType) : nullptr; }

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (const FieldInfo& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

// The common operations come last, so a type's own "SetActive" hides the common one.
const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (const OpInfo& o : t->ops)
            if (o.name == n) return &o;
    return isComponent ? TypeRegistry::FindCommonOp(n) : nullptr;
}

namespace {
// `call` takes an untyped pointer, so each switch fixes what it must be given: a Component* for
// the common ones, an Entity* for the entity's own. Passing the other kind would be undefined
// behaviour.
OpInfo SwitchOp(std::string name, std::function<void(void*, int)> call, bool common) {
    OpInfo op;
    op.name = std::move(name);
    op.takesInt = true;
    op.call = std::move(call);
    op.common = common;
    return op;
}
}  // namespace

const OpInfo* TypeRegistry::FindCommonOp(std::string_view op) {
    static const OpInfo ops[] = {
        SwitchOp("SetEnabled", [](void* c, int on) { static_cast<Component*>(c)->SetEnabled(on != 0); }, true),
        SwitchOp("SetActive", [](void* c, int on) { static_cast<Component*>(c)->entity().SetActive(on != 0); },
                 true),
    };
    for (const OpInfo& o : ops)
        if (o.name == op) return &o;
    return nullptr;
}

// Kept apart from the common switches because the pointer passed to it is an Entity*, not a
// Component*.
const OpInfo* TypeRegistry::FindEntityOp(std::string_view op) {
    static const OpInfo setActive =
        SwitchOp("SetActive", [](void* e, int on) { static_cast<Entity*>(e)->SetActive(on != 0); }, false);
    return op == setActive.name ? &setActive : nullptr;
}

bool TypeRegistry::CallEntityOperation(Entity& e, std::string_view op, std::optional<int> arg) {
    if (const OpInfo* o = FindEntityOp(op)) {
        // A missing argument counts as 0, so "SetActive" without one switches the entity off.
        o->call(&e, arg.value_or(0));
        return true;
    }
    Log::Warning("Operation \"{}\" not found on entity \"{}\"", op, e.name());
    return false;
}

// Comparing addresses is enough, since the table keeps a single entry per name at a fixed address.
// A type is also itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        if (t == &other) return true;
    return false;
}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::Add(TypeInfo info) {
    auto it = byName_.find(info.name);
    if (it != byName_.end()) {
        // A second registration of one name is a programming error; keep the first.
        Log::Error("Type \"{}\" registered twice", info.name);
        return *it->second;
    }
    // Each entry is allocated on its own, so the raw pointers in both maps stay valid when the
    // vector grows.
    types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
    TypeInfo* t = types_.back().get();
    // Read from the stored entry, because `info` has been moved from.
    byName_[t->name] = t;
    byType_[t->type] = t;
    return *t;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// The exact run-time type is tried first; an unregistered subclass is treated as its closest
// registered ancestor.
const TypeInfo* TypeRegistry::FindFor(const Component& c) const {
    if (const TypeInfo* t = Find(std::type_index(typeid(c)))) return t;
    // The nearest registered base: the one whose cast succeeds with the most bases
    // above it in the table's own chain.
    const TypeInfo* best = nullptr;
    // Below any real depth, so a type without a base can still be chosen.
    int bestDepth = -1;
    for (auto& t : types_) {
        if (!t->isComponent || !t->fromComponent(const_cast<Component*>(&c))) continue;
        int depth = 0;
        for (const TypeInfo* b = t->Base(); b; b = b->Base()) ++depth;
        // With a base at depth 0 and its child at depth 1 both matching, the child wins. On equal
        // depth the one registered first stays.
        if (depth > bestDepth) {
            best = t.get();
            bestDepth = depth;
        }
    }
    return best;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& t : types_) out.push_back(t.get());
    return out;
}

bool TypeRegistry::CallOperation(Component& c, std::string_view op, std::optional<int> arg) {
    return CallOperation(c, op, arg, nullptr);
}

// An operation gets either the entity or the integer, by its own declaration; the other argument
// is ignored. The entity may be null, as it is when called through the shorter overload.
bool TypeRegistry::CallOperation(Component& c, std::string_view op, std::optional<int> arg, Entity* entityArg) {
    const TypeInfo* ti = c.typeInfo();
    if (ti) {
        for (const TypeInfo* t = ti; t; t = t->Base()) {
            for (const OpInfo& o : t->ops) {
                if (o.name != op) continue;
                // The operation expects a pointer to the type that declared it, which can differ
                // from the Component address, so the cast is made with that type's own function.
                void* self = t->fromComponent(&c);
                // Leaves only this type's operations; the search goes on with its base.
                if (!self) break;
                if (o.takesEntity)
                    o.callEntity(self, entityArg);
                else
                    o.call(self, arg.value_or(0));
                return true;
            }
        }
    }
    // These take the Component itself, so no cast is needed, and a component without type info
    // answers them too.
    if (const OpInfo* o = FindCommonOp(op)) {
        o->call(&c, arg.value_or(0));
        return true;
    }
    Log::Warning("Operation \"{}\" not found on {} of \"{}\"", op, c.TypeName(), c.name());
    return false;
}

// ---- Codecs ----
namespace detail {

bool ReadBool(const Json& j, bool& out, FieldLoadContext& ctx) {
    if (j.is_boolean()) {
        out = j.get<bool>();
        return true;
    }
    // Whole numbers count as switches, so 0 is false and 2 is true; 1.0 is refused.
    if (j.is_number_integer()) {
        out = j.get<long long>() != 0;
        return true;
    }
    ctx.Warn("expected true or false");
    return false;
}

bool ReadInt(const Json& j, long long& out, FieldLoadContext& ctx) {
    // Checked first, because converting such a number to long long would wrap it to a negative
    // one.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
        ctx.Error(j.dump() + " is out of range; the field keeps its value");
        return false;
    }
    if (j.is_number_integer()) {
        out = j.get<long long>();
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // Converting a double beyond long long is undefined; 2^63 is the first one past it.
        constexpr double kLimit = 9223372036854775808.0;
        // 3.0 is taken as 3. A value such as 3.5 falls through to the warning at the end.
        if (std::isfinite(d) && std::trunc(d) == d) {
            // The lower limit is included because -2^63 itself fits in long long, while 2^63 does
            // not.
            if (d >= -kLimit && d < kLimit) {
                out = static_cast<long long>(d);
                return true;
            }
            ctx.Error(j.dump() + " is out of range; the field keeps its value");
            return false;
        }
    }
    if (j.is_boolean()) {
        out = j.get<bool>() ? 1 : 0;
        return true;
    }
    ctx.Warn("expected a whole number");
    return false;
}

bool ReadFloat(const Json& j, double& out, FieldLoadContext& ctx) {
    if (j.is_number()) {
        out = j.get<double>();
        return true;
    }
    ctx.Warn("expected a number");
    return false;
}

// Returns the component and puts the entity it was found on in `entityOut`. That entity can be set
// even when null is returned, so a caller can tell a missing component from a missing entity.
// `pick` chooses the component when the text names only an entity.
Component* ResolveComponentRef(FieldLoadContext& ctx, const Json& j, const std::function<Component*(Entity&)>& pick,
                               Entity** entityOut) {
    *entityOut = nullptr;
    if (!j.is_string()) {
        ctx.Warn("expected a reference \"#path/Type\"");
        return nullptr;
    }
    std::string ref = j.get<std::string>();
    // "#path/Type": the last segment names a registered component type when it is one
    // and the entity before it has such a component; otherwise the whole text is a path
    // (so a child may be named like a type).
    size_t slash = ref.rfind('/');
    if (slash != std::string::npos) {
        std::string last = ref.substr(slash + 1);
        // In "#/Yard/Gate/NavObstacle" the last part is tried as a type on "#/Yard/Gate". If that
        // entity does not exist, the whole text is tried as a path below.
        if (const TypeInfo* want = TypeRegistry::Get().Find(last); want && want->isComponent) {
            if (Entity* e = ctx.ResolveEntityRef(ref.substr(0, slash))) {
                for (auto& c : e->components()) {
                    const TypeInfo* ti = c->typeInfo();
                    // A base type's name matches a derived component too; the first match in
                    // component order is taken.
                    if (ti && ti->IsA(*want)) {
                        *entityOut = e;
                        return c.get();
                    }
                }
                // The entity exists but lacks the component, so the last part may be the name of a
                // child.
                if (Entity* whole = ctx.ResolveEntityRef(ref)) {
                    *entityOut = whole;
                    return pick(*whole);
                }
                *entityOut = e;
                ctx.Warn("entity of " + ref + " has no " + last);
                return nullptr;
            }
        }
    }
    Entity* e = ctx.ResolveEntityRef(ref);
    *entityOut = e;
    if (!e) {
        ctx.Warn("reference " + ref + " names no entity of this file");
        return nullptr;
    }
    return pick(*e);
}

}  // namespace detail

bool FieldCodec<std::string>::Read(const Json& j, std::string& out, FieldLoadContext& ctx) {
    if (j.is_string()) {
        out = j.get<std::string>();
        return true;
    }
    ctx.Warn("expected a text");
    return false;
}

bool FieldCodec<Handle<Entity>>::Read(const Json& j, Handle<Entity>& out, FieldLoadContext& ctx) {
    // An explicit null clears the handle and succeeds, unlike a path that finds nothing, which
    // keeps the old value.
    if (j.is_null()) {
        out.Reset();
        return true;
    }
    if (!j.is_string()) {
        ctx.Warn("expected a reference \"#path\"");
        return false;
    }
    Entity* e = ctx.ResolveEntityRef(j.get<std::string>());
    if (!e) {
        ctx.Warn("reference " + j.get<std::string>() + " names no entity of this file");
        return false;
    }
    out = Handle<Entity>(e);
    return true;
}

bool FieldCodec<Handle<Transform>>::Read(const Json& j, Handle<Transform>& out, FieldLoadContext& ctx) {
    Handle<Entity> e;
    if (!FieldCodec<Handle<Entity>>::Read(j, e, ctx)) return false;
    // The read succeeded, so an empty handle here means null was written.
    out = e ? Handle<Transform>(&e->transform()) : Handle<Transform>();
    return true;
}

// The map is asked for the transform's entity, and the copy's own transform is taken from it. A
// reference to an entity outside the copied set keeps pointing at the original.
void FieldCodec<Handle<Transform>>::Copy(const Handle<Transform>& s, Handle<Transform>& d, const CloneMap& m) {
    Transform* t = s.Get();
    if (!t) {
        d = s;
        return;
    }
    Object* copy = m.Find(&t->entity());
    d = copy ? Handle<Transform>(&static_cast<Entity*>(copy)->transform()) : s;
}

namespace {
// Built from the entity up to its root: Step1 under Tutorial under UI gives "#/UI/Tutorial/Step1".
std::string EntityPath(const Entity& e) {
    std::string p = e.name();
    for (const Entity* a = e.parentEntity(); a; a = a->parentEntity()) p = a->name() + "/" + p;
    return "#/" + p;
}
std::function<std::string(const void*)>& AssetNames() {
    static std::function<std::string(const void*)> fn;
    return fn;
}
}  // namespace

// A component is written as its entity's path followed by the type name the caller gives, the form
// ResolveComponentRef reads. With an empty type name only the path is written.
Json WriteObjectRef(const Object* o, std::string_view typeName) {
    if (!o) return nullptr;
    const Entity* e = dynamic_cast<const Entity*>(o);
    if (!e)
        if (auto* c = dynamic_cast<const Component*>(o)) e = &c->entity();
    if (!e) return nullptr;
    std::string p = EntityPath(*e);
    if (!typeName.empty()) p += "/" + std::string(typeName);
    return p;
}

Json FieldCodec<Handle<Entity>>::Write(const Handle<Entity>& v) { return WriteObjectRef(v.Get(), {}); }
Json FieldCodec<Handle<Transform>>::Write(const Handle<Transform>& v) {
    // Tested before use, because the arrow on a handle whose object is gone would follow a null
    // pointer.
    return v ? WriteObjectRef(&v->entity(), {}) : Json(nullptr);
}

namespace detail {

// The fallback is static, so the returned reference stays valid. The error is logged on each call
// that finds no entry.
const TypeInfo& PlainRecordInfo(std::type_index type) {
    if (const TypeInfo* t = TypeRegistry::Get().Find(type)) return *t;
    // Marked but never registered: a programming error. Reads then warn about every key.
    static const TypeInfo unregistered = [] {
        TypeInfo t;
        t.name = "(unregistered record)";
        t.label = "record";
        return t;
    }();
    Log::Error("A plain record of type {} is used but not registered", type.name());
    return unregistered;
}

namespace {
std::string WithArticle(const std::string& label) {
    const bool vowel = !label.empty() && std::string_view("aeiouAEIOU").find(label.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + label;
}
}  // namespace

// Keys not present leave their fields alone, so the record's earlier values act as defaults. Only
// a value that is not an object makes it return false.
bool ReadPlainRecord(const TypeInfo& info, const Json& j, void* out, FieldLoadContext& ctx) {
    if (!j.is_object()) {
        std::string keys;
        for (const FieldInfo& f : info.fields) keys += (keys.empty() ? "\"" : ", \"") + f.name + "\"";
        ctx.Warn("expected " + WithArticle(info.label) + " (an object with the keys " + keys + ")");
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (const FieldInfo* f = info.FindField(it.key()))
            f->read(out, it.value(), ctx);
        else
            ctx.Warn("unknown key \"" + it.key() + "\" in " + WithArticle(info.label));
    }
    return true;
}

Json WritePlainRecord(const TypeInfo& info, const void* v) {
    Json o = Json::object();
    // Fields of the bases go into the same flat object, where FindField finds them again on
    // reading.
    for (const TypeInfo* t = &info; t; t = t->Base())
        for (const FieldInfo& f : t->fields) o[f.name] = f.write(v);
    return o;
}

void CopyPlainRecordFields(const TypeInfo& info, const void* s, void* d, const CloneMap& m) {
    // The map goes along so that fields holding references can point to the copies.
    for (const TypeInfo* t = &info; t; t = t->Base())
        for (const FieldInfo& f : t->fields) f.copy(s, d, m);
}

}  // namespace detail

// Gives an empty text until a lookup is set; setting another replaces the first.
std::string AssetNameOf(const void* asset) { return AssetNames() ? AssetNames()(asset) : std::string(); }
void SetAssetNameLookup(std::function<std::string(const void*)> fn) { AssetNames() = std::move(fn); }

// A wired event is an array of bindings: {"target": "#path/Type", "op": "Name", "arg": 3}, or
// {"entity": "#path", "op": "SetActive", "arg": 0} for an entity's own switch.
bool FieldCodec<WiredEvent>::Read(const Json& j, WiredEvent& out, FieldLoadContext& ctx) {
    // null is how an event without bindings is written by hand.
    if (j.is_null()) {
        // Replaces the whole event, so its run-time listeners go as well.
        out = WiredEvent{};
        return true;
    }
    if (!j.is_array()) {
        ctx.Warn("expected an array of bindings");
        return false;
    }
    // Filled separately: a faulty binding is dropped while the rest still load, and `out` changes
    // only at the end.
    WiredEvent ev;
    for (const Json& b : j) {
        const bool toComponent = b.is_object() && b.contains("target");
        const bool toEntity = b.is_object() && b.contains("entity");
        // Equal flags mean that both keys are there or neither is. "op" must be known to exist
        // before it is indexed, since indexing a constant object by a missing key is undefined.
        if (!b.is_object() || toComponent == toEntity || !b.contains("op") || !b["op"].is_string()) {
            ctx.Warn("a binding needs \"op\" and either \"target\" or \"entity\"");
            continue;
        }
        EventBinding binding{{}, b["op"].get<std::string>(), std::nullopt};
        const bool read = toComponent ? FieldCodec<Handle<Component>>::Read(b["target"], binding.target, ctx)
                                      : FieldCodec<Handle<Entity>>::Read(b["entity"], binding.entity, ctx);
        if (!read) continue;
        // A null reference reads successfully but leaves the handle empty; without this check the
        // target would be dereferenced below.
        if (!binding.target && !binding.entity) {
            ctx.Warn("a binding to null calls nothing; it is dropped");
            continue;
        }
        if (b.contains("arg")) {
            // An argument outside int's range is refused (not wrapped), and so is its binding.
            int a = 0;
            if (!FieldCodec<int>::Read(b["arg"], a, ctx)) continue;
            binding.argument = a;
        }
        if (toComponent) {
            // Checked at load, so a misspelt operation is reported here instead of when the event
            // fires.
            const TypeInfo* ti = binding.target->typeInfo();
            if (!ti || !ti->FindOp(binding.operation)) {
                ctx.Warn("operation " + binding.operation + " not found on the binding's target");
                continue;
            }
        } else if (!TypeRegistry::FindEntityOp(binding.operation)) {
            ctx.Warn("operation " + binding.operation + " not found on entities (they answer SetActive)");
            continue;
        }
        ev.AddBinding(std::move(binding));
    }
    out = std::move(ev);
    return true;
}

Json FieldCodec<WiredEvent>::Write(const WiredEvent& v) {
    Json a = Json::array();
    for (const EventBinding& b : v.bindings()) {
        Json o = b.entity ? Json{{"entity", FieldCodec<Handle<Entity>>::Write(b.entity)}, {"op", b.operation}}
                          : Json{{"target", FieldCodec<Handle<Component>>::Write(b.target)}, {"op", b.operation}};
        // Left out when none is stored, so reading it back gives no argument rather than 0.
        if (b.argument) o["arg"] = *b.argument;
        a.push_back(std::move(o));
    }
    return a;
}

// Only bindings are carried over: the copy starts without run-time listeners, and those `d` had
// are dropped.
void FieldCodec<WiredEvent>::Copy(const WiredEvent& s, WiredEvent& d, const CloneMap& m) {
    WiredEvent ev;
    for (const EventBinding& b : s.bindings())
        ev.AddBinding({m.Remap(b.target), b.operation, b.argument, m.Remap(b.entity)});
    d = std::move(ev);
}

}  // namespace bh
