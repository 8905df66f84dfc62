// The type table: one registration per component type and per configuration record
// type, naming its fields (with their defaults, which are the members' initial values)
// and the operations scene data may bind to (no argument or one integer). The same table
// serves scene loading, template instantiation, copying live entities, scheduled calls
// by name and wired events.
//
//   BH_REGISTER_COMPONENT(JUHealth, "JUHealth") {
//       r.Field("MaxHealth", &JUHealth::MaxHealth);
//       r.Op("Die", &JUHealth::Die);
//   }
//
// Registrations run at static initialisation; the libraries are linked whole so none
// is dropped.
//
// Besides its registered operations every component type answers "SetEnabled" and
// "SetActive" (one integer: 0 off, otherwise on), on the component and on its entity, so
// scene data can switch any of them; FindOp finds them after the type's own operations.
// Entities answer "SetActive" (FindEntityOp, CallEntityOperation).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/math/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bh {

using Json = nlohmann::json;

// What a loader offers a field while it reads: reference resolution and warnings.
class FieldLoadContext {
public:
    virtual ~FieldLoadContext() = default;
    // "#self", "#path/of/names" inside the file being loaded; null when not found.
    virtual Entity* ResolveEntityRef(std::string_view ref) = 0;
    // "@Kind/Name": an asset of the database, null when not found or of another type.
    virtual std::shared_ptr<void> ResolveAssetRef(std::string_view ref, std::type_index type) = 0;
    // A problem with the current field: logged with the file and key.
    virtual void Warn(std::string_view problem) = 0;
    // A value refused outright (a whole number outside its field's range): logged as an
    // error with the file and key. The field keeps its value and the load goes on.
    virtual void Error(std::string_view problem) { Warn(problem); }
};

// Originals to copies while copying entities; references into the copied tree follow
// the copy, others stay.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { map_[original] = copy; }
    Object* Find(const Object* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }
    template <class T>
    Handle<T> Remap(const Handle<T>& h) const;

private:
    std::unordered_map<const Object*, Object*> map_;
};

struct FieldInfo {
    std::string name;
    std::function<bool(void* self, const Json& value, FieldLoadContext& ctx)> read;
    std::function<Json(const void* self)> write;
    std::function<void(const void* src, void* dst, const CloneMap& map)> copy;
};

struct OpInfo {
    std::string name;
    bool takesInt = false;
    std::function<void(void* self, int arg)> call;
    // Operations on an entity (what a wired event raised with an object passes on). For
    // them `call` passes null, so calls by name and plain invokes still reach them.
    bool takesEntity = false;
    std::function<void(void* self, Entity* arg)> callEntity;
    // One of the operations every component answers: `call` takes the Component* (not
    // the registered type's pointer); CallOperation hands it over.
    bool common = false;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    bool isComponent = false;
    // A plain record's name in warnings; empty for other types.
    std::string label;
    // Resolved on use: the base may register later in static initialisation.
    std::optional<std::type_index> baseType;
    const TypeInfo* Base() const;
    std::function<std::unique_ptr<Component>()> createComponent;
    std::function<std::shared_ptr<void>()> createRecord;
    // From a component of this type (or derived) to the pointer the fields expect.
    std::function<void*(Component*)> fromComponent;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    // Searches this type, then its bases.
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
    bool IsA(const TypeInfo& other) const;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    // The registration of a component's dynamic type, or of its nearest registered base.
    const TypeInfo* FindFor(const Component& c) const;
    std::vector<const TypeInfo*> All() const;
    TypeInfo& Add(TypeInfo info);

    // Calls a registered operation on a component; false (with a warning) when the type
    // has no operation of that name.
    static bool CallOperation(Component& c, std::string_view op, std::optional<int> arg);
    // The same, handing `entityArg` to an operation on an entity (others ignore it).
    static bool CallOperation(Component& c, std::string_view op, std::optional<int> arg, Entity* entityArg);

    // The operations every component answers ("SetEnabled", "SetActive"); null for others.
    static const OpInfo* FindCommonOp(std::string_view op);
    // An entity's own operations ("SetActive"); `call` takes the Entity*.
    static const OpInfo* FindEntityOp(std::string_view op);
    // False (with a warning) for an operation entities do not answer.
    static bool CallEntityOperation(Entity& e, std::string_view op, std::optional<int> arg);

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
};

// ---- Field codecs: how one field type reads, writes and copies. ----
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
bool ReadBool(const Json& j, bool& out, FieldLoadContext& ctx);
bool ReadInt(const Json& j, long long& out, FieldLoadContext& ctx);
bool ReadFloat(const Json& j, double& out, FieldLoadContext& ctx);
Component* ResolveComponentRef(FieldLoadContext& ctx, const Json& j, const std::function<Component*(Entity&)>& pick,
                               Entity** entityOut);
}  // namespace detail

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, bool>>> {
    static bool Read(const Json& j, T& out, FieldLoadContext& ctx) { return detail::ReadBool(j, out, ctx); }
    static Json Write(const T& v) { return v; }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // Out of T's range is refused rather than wrapped: -1 into an unsigned count would
    // otherwise become four billion. (Unsigned 64-bit fields stop at the signed maximum.)
    static bool Read(const Json& j, T& out, FieldLoadContext& ctx) {
        long long v;
        if (!detail::ReadInt(j, v, ctx)) return false;
        if (!std::in_range<T>(v)) {
            ctx.Error(std::to_string(v) + " is outside the range " + std::to_string(std::numeric_limits<T>::min()) +
                      " to " + std::to_string(std::numeric_limits<T>::max()) + "; the field keeps its value");
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    static Json Write(const T& v) { return v; }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Read(const Json& j, T& out, FieldLoadContext& ctx) {
        long long v;
        if (!detail::ReadInt(j, v, ctx)) return false;
        out = static_cast<T>(v);
        return true;
    }
    static Json Write(const T& v) { return static_cast<long long>(v); }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    // Beyond T's range is refused: it would read as infinity, which no game value means
    // and which turns into nonsense (or undefined behaviour) wherever it is made whole.
    static bool Read(const Json& j, T& out, FieldLoadContext& ctx) {
        double v;
        if (!detail::ReadFloat(j, v, ctx)) return false;
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
            ctx.Error(j.dump() + " is outside the range of a " + (sizeof(T) == sizeof(float) ? "float" : "double") +
                      "; the field keeps its value");
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    static Json Write(const T& v) { return v; }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& j, std::string& out, FieldLoadContext& ctx);
    static Json Write(const std::string& v) { return v; }
    static void Copy(const std::string& s, std::string& d, const CloneMap&) { d = s; }
};

// Math types through their JSON forms (platform/math/json.h).
#define BH_MATH_FIELD_CODEC(Type, Reader)                                                        \
    template <>                                                                                  \
    struct FieldCodec<Type> {                                                                    \
        static bool Read(const Json& j, Type& out, FieldLoadContext& ctx) {                      \
            std::string error;                                                                   \
            if (Reader(j, out, error)) return true;                                              \
            ctx.Warn(error);                                                                     \
            return false;                                                                        \
        }                                                                                        \
        static Json Write(const Type& v) { return ToJson(v); }                                   \
        static void Copy(const Type& s, Type& d, const CloneMap&) { d = s; }                     \
    };
BH_MATH_FIELD_CODEC(Vec2, Vec2FromJson)
BH_MATH_FIELD_CODEC(Vec3, Vec3FromJson)
BH_MATH_FIELD_CODEC(Vec4, Vec4FromJson)
BH_MATH_FIELD_CODEC(Quat, QuatFromJson)
BH_MATH_FIELD_CODEC(Color, ColorFromJson)
BH_MATH_FIELD_CODEC(Curve, CurveFromJson)
#undef BH_MATH_FIELD_CODEC

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const Json& j, std::vector<T>& out, FieldLoadContext& ctx) {
        if (!j.is_array()) {
            ctx.Warn("expected an array");
            return false;
        }
        std::vector<T> items;
        items.reserve(j.size());
        for (const Json& e : j) {
            T item{};
            // Wired events are addressed by position (the n-th wave's event): a bad
            // element keeps its place, empty, so the later ones do not shift.
            if constexpr (std::is_same_v<T, WiredEvent>) {
                if (!e.is_array() && !e.is_null()) {
                    ctx.Warn("element " + std::to_string(items.size()) +
                             " is not an array of bindings; it is kept as an empty event");
                    items.emplace_back();
                    continue;
                }
            }
            if (!FieldCodec<T>::Read(e, item, ctx)) {
                if constexpr (requires { item.IsDestroyed(); }) {
                    items.push_back(T{});  // keep the list's length: an empty slot
                    continue;
                }
                continue;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const T& e : v) a.push_back(FieldCodec<T>::Write(e));
        return a;
    }
    static void Copy(const std::vector<T>& s, std::vector<T>& d, const CloneMap& m) {
        d.clear();
        d.reserve(s.size());
        for (const T& e : s) {
            T item{};
            FieldCodec<T>::Copy(e, item, m);
            d.push_back(std::move(item));
        }
    }
};

template <>
struct FieldCodec<Handle<Entity>> {
    static bool Read(const Json& j, Handle<Entity>& out, FieldLoadContext& ctx);
    static Json Write(const Handle<Entity>& v);
    static void Copy(const Handle<Entity>& s, Handle<Entity>& d, const CloneMap& m) { d = m.Remap(s); }
};

template <>
struct FieldCodec<Handle<Transform>> {
    static bool Read(const Json& j, Handle<Transform>& out, FieldLoadContext& ctx);
    static Json Write(const Handle<Transform>& v);
    static void Copy(const Handle<Transform>& s, Handle<Transform>& d, const CloneMap& m);
};

// Component handles: "#path/Type" names the component, "#path" takes the first of
// the handle's type on that entity.
template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T> || std::is_polymorphic_v<T>>> {
    static bool Read(const Json& j, Handle<T>& out, FieldLoadContext& ctx) {
        if (j.is_null()) {
            out.Reset();
            return true;
        }
        Entity* e = nullptr;
        Component* c = detail::ResolveComponentRef(ctx, j, [](Entity& en) -> Component* {
            for (auto& comp : en.components())
                if (dynamic_cast<T*>(comp.get())) return comp.get();
            return nullptr;
        }, &e);
        T* t = c ? dynamic_cast<T*>(c) : nullptr;
        if (!t) {
            if (e) ctx.Warn("the entity has no component of the field's type");
            out.Reset();
            return false;
        }
        out = Handle<T>(t);
        return true;
    }
    static Json Write(const Handle<T>& v);
    static void Copy(const Handle<T>& s, Handle<T>& d, const CloneMap& m) { d = m.Remap(s); }
};

// Asset references: "@Kind/Name".
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    static bool Read(const Json& j, std::shared_ptr<T>& out, FieldLoadContext& ctx) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        if (!j.is_string()) {
            ctx.Warn("expected an asset reference \"@Kind/Name\"");
            return false;
        }
        auto p = ctx.ResolveAssetRef(j.get<std::string>(), typeid(T));
        if (!p) {
            ctx.Warn("unknown asset " + j.get<std::string>());
            return false;
        }
        out = std::static_pointer_cast<T>(p);
        return true;
    }
    static Json Write(const std::shared_ptr<T>& v);
    static void Copy(const std::shared_ptr<T>& s, std::shared_ptr<T>& d, const CloneMap&) { d = s; }
};

// Plain records: small structs nested in components or assets (a list entry, a table
// row), registered with their fields like any record but never an asset kind of their
// own. Marked in the header that declares them with BH_PLAIN_RECORD(Type), registered in
// a source file with BH_REGISTER_PLAIN_RECORD(Type, "Name", "label"); the label names the
// record in warnings ("expected a wave group ...", "unknown wave group key ...").
// An element reads as a JSON object by field names, starting from the struct's defaults;
// an unknown key warns and the others still load. Copies take the whole struct, then
// each field through its own codec, so entity references into a copied tree follow it.
template <class T>
struct IsPlainRecord : std::false_type {};

namespace detail {
const TypeInfo& PlainRecordInfo(std::type_index type);
bool ReadPlainRecord(const TypeInfo& info, const Json& j, void* out, FieldLoadContext& ctx);
Json WritePlainRecord(const TypeInfo& info, const void* v);
void CopyPlainRecordFields(const TypeInfo& info, const void* s, void* d, const CloneMap& m);
}  // namespace detail

template <class T>
struct FieldCodec<T, std::enable_if_t<IsPlainRecord<T>::value>> {
    static bool Read(const Json& j, T& out, FieldLoadContext& ctx) {
        T entry{};
        if (!detail::ReadPlainRecord(detail::PlainRecordInfo(typeid(T)), j, &entry, ctx)) return false;
        out = std::move(entry);
        return true;
    }
    static Json Write(const T& v) { return detail::WritePlainRecord(detail::PlainRecordInfo(typeid(T)), &v); }
    static void Copy(const T& s, T& d, const CloneMap& m) {
        d = s;
        detail::CopyPlainRecordFields(detail::PlainRecordInfo(typeid(T)), &s, &d, m);
    }
};

template <>
struct FieldCodec<WiredEvent> {
    static bool Read(const Json& j, WiredEvent& out, FieldLoadContext& ctx);
    static Json Write(const WiredEvent& v);
    static void Copy(const WiredEvent& s, WiredEvent& d, const CloneMap& m);
};

// Names of assets, for writing references back out.
std::string AssetNameOf(const void* asset);
void SetAssetNameLookup(std::function<std::string(const void*)> fn);

template <class T>
Json FieldCodec<std::shared_ptr<T>>::Write(const std::shared_ptr<T>& v) {
    if (!v) return nullptr;
    return AssetNameOf(v.get());
}

Json WriteObjectRef(const Object* o, std::string_view typeName);

template <class T>
Json FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T> || std::is_polymorphic_v<T>>>::Write(
    const Handle<T>& v) {
    const Component* c = dynamic_cast<const Component*>(v.Get());
    return WriteObjectRef(c, c ? c->TypeName() : std::string_view{});
}

template <class T>
Handle<T> CloneMap::Remap(const Handle<T>& h) const {
    T* t = h.Get();
    if (!t) return h;
    const Object* o = dynamic_cast<const Object*>(t);
    if (!o) return h;
    Object* copy = Find(o);
    if (!copy) return h;
    return Handle<T>(dynamic_cast<T*>(copy));
}

// ---- Builder ----
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member](void* self, const Json& j, FieldLoadContext& ctx) {
            return FieldCodec<M>::Read(j, static_cast<T*>(self)->*member, ctx);
        };
        f.write = [member](const void* self) { return FieldCodec<M>::Write(static_cast<const T*>(self)->*member); };
        f.copy = [member](const void* s, void* d, const CloneMap& m) {
            FieldCodec<M>::Copy(static_cast<const T*>(s)->*member, static_cast<T*>(d)->*member, m);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A whole-number field with an upper limit: a larger value in content is refused with an
    // error naming the file and key, and the field keeps its value.
    template <class M>
    TypeBuilder& FieldAtMost(std::string name, M T::*member, M limit) {
        static_assert(std::is_integral_v<M>);
        Field(std::move(name), member);
        info_.fields.back().read = [member, limit](void* self, const Json& j, FieldLoadContext& ctx) {
            M v{};
            if (!FieldCodec<M>::Read(j, v, ctx)) return false;
            if (v > limit) {
                ctx.Error(std::to_string(v) + " is above the limit of " + std::to_string(limit) +
                          "; the field keeps its value");
                return false;
            }
            static_cast<T*>(self)->*member = v;
            return true;
        };
        return *this;
    }
    TypeBuilder& Op(std::string name, void (T::*fn)()) {
        OpInfo op;
        op.name = std::move(name);
        op.call = [fn](void* self, int) { (static_cast<T*>(self)->*fn)(); };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    TypeBuilder& Op(std::string name, void (T::*fn)(int)) {
        OpInfo op;
        op.name = std::move(name);
        op.takesInt = true;
        op.call = [fn](void* self, int a) { (static_cast<T*>(self)->*fn)(a); };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    TypeBuilder& Op(std::string name, void (T::*fn)(Entity*)) {
        OpInfo op;
        op.name = std::move(name);
        op.call = [fn](void* self, int) { (static_cast<T*>(self)->*fn)(nullptr); };
        op.takesEntity = true;
        op.callEntity = [fn](void* self, Entity* e) { (static_cast<T*>(self)->*fn)(e); };
        info_.ops.push_back(std::move(op));
        return *this;
    }
    // Inherit the fields and operations of a registered base.
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.baseType = std::type_index(typeid(B));
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
struct ComponentRegistrar {
    ComponentRegistrar(const char* name, void (*body)(TypeBuilder<T>&)) {
        TypeInfo info;
        info.name = name;
        info.type = typeid(T);
        info.isComponent = true;
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info.createComponent = [] { return std::unique_ptr<Component>(new T()); };
        info.fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
        TypeBuilder<T> b(TypeRegistry::Get().Add(std::move(info)));
        if (body) body(b);
    }
};

template <class T>
struct RecordRegistrar {
    RecordRegistrar(const char* name, void (*body)(TypeBuilder<T>&)) {
        TypeInfo info;
        info.name = name;
        info.type = typeid(T);
        info.createRecord = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
        TypeBuilder<T> b(TypeRegistry::Get().Add(std::move(info)));
        if (body) body(b);
    }
};

template <class T>
struct PlainRecordRegistrar {
    PlainRecordRegistrar(const char* name, const char* label, void (*body)(TypeBuilder<T>&)) {
        static_assert(IsPlainRecord<T>::value, "mark the type with BH_PLAIN_RECORD in its header");
        TypeInfo info;
        info.name = name;
        info.label = label;
        info.type = typeid(T);
        TypeBuilder<T> b(TypeRegistry::Get().Add(std::move(info)));
        if (body) body(b);
    }
};

}  // namespace bh

#define BH_CAT_INNER(a, b) a##b
#define BH_CAT(a, b) BH_CAT_INNER(a, b)
// Registers a component type; the block that follows fills the builder `r`.
#define BH_REGISTER_COMPONENT(Type, Name)                                                         \
    static void BH_CAT(bh_register_body_, __LINE__)(::bh::TypeBuilder<Type> & r);                 \
    static ::bh::ComponentRegistrar<Type> BH_CAT(bh_registrar_, __LINE__)(Name,                    \
                                                                         &BH_CAT(bh_register_body_, __LINE__)); \
    static void BH_CAT(bh_register_body_, __LINE__)([[maybe_unused]] ::bh::TypeBuilder<Type> & r)
// Registers a configuration record type (a plain struct loaded from assets/configs).
#define BH_REGISTER_RECORD(Type, Name)                                                            \
    static void BH_CAT(bh_register_body_, __LINE__)(::bh::TypeBuilder<Type> & r);                 \
    static ::bh::RecordRegistrar<Type> BH_CAT(bh_registrar_, __LINE__)(Name,                       \
                                                                      &BH_CAT(bh_register_body_, __LINE__)); \
    static void BH_CAT(bh_register_body_, __LINE__)([[maybe_unused]] ::bh::TypeBuilder<Type> & r)
// Marks a plain record for the general field codec; at namespace scope, outside any namespace.
#define BH_PLAIN_RECORD(Type) \
    template <>               \
    struct bh::IsPlainRecord<Type> : std::true_type {};
// Registers a plain record; `Label` names it in warnings.
#define BH_REGISTER_PLAIN_RECORD(Type, Name, Label)                                               \
    static void BH_CAT(bh_register_body_, __LINE__)(::bh::TypeBuilder<Type> & r);                 \
    static ::bh::PlainRecordRegistrar<Type> BH_CAT(bh_registrar_, __LINE__)(Name, Label,             \
                                                                           &BH_CAT(bh_register_body_, __LINE__)); \
    static void BH_CAT(bh_register_body_, __LINE__)([[maybe_unused]] ::bh::TypeBuilder<Type> & r)
