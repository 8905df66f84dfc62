/*
 * Loads the shape and colour tables from asset JSON and answers lookups by name. A static
 * initialiser registers one parser per kind with the asset database; the parsers warn about bad
 * input and still return a table, possibly an empty one. Gather then merges the loaded tables of a
 * kind into one value, which Find searches.
 */
#include "platform/render/shapes.h"

#include "platform/assets/asset_database.h"
#include "platform/core/registry.h"
#include "platform/math/json.h"

#include <array>

namespace bh {

namespace {

// The position of a name is its enum value, so the order must match Primitive: "capsule" at index
// 2 is Primitive::Capsule. Adding a primitive needs a name here at the same place, and in the
// warning text of ParseShapes.
constexpr std::array<std::string_view, static_cast<size_t>(Primitive::Count)> kPrimitiveNames = {
    "box", "sphere", "capsule", "cylinder", "plane", "cone"};

// Returned as shared_ptr<void> to fit the registry; the pointer still destroys the table as its
// real type.
std::shared_ptr<void> ParseShapes(const Json& data, FieldLoadContext& ctx) {
    auto table = std::make_shared<MeshShapeTable>();
    auto it = data.find("shapes");
    if (it == data.end() || !it->is_object()) {
        ctx.Warn("shapes: expected an object of mesh names to shapes");
        return table;
    }
    for (auto s = it->begin(); s != it->end(); ++s) {
        const std::string where = "shapes." + s.key();
        const Json& v = s.value();
        if (!v.is_object()) {
            ctx.Warn(where + ": expected an object");
            continue;
        }
        MeshShape shape;
        const auto prim = v.find("primitive");
        std::optional<Primitive> p;
        // A missing, non-text or unknown primitive all leave p empty and share the warning below.
        // The entry is then skipped, while the rest of the table still loads.
        if (prim != v.end() && prim->is_string()) p = PrimitiveFromName(prim->get<std::string>());
        if (!p) {
            ctx.Warn(where + ".primitive: expected one of box, sphere, capsule, cylinder, plane, cone");
            continue;
        }
        shape.primitive = *p;
        std::string error;
        // An absent offset or size is no error: the defaults of MeshShape stay, zero and (1, 1,
        // 1).
        if (auto o = v.find("offset"); o != v.end() && !Vec3FromJson(*o, shape.offset, error))
            ctx.Warn(where + ".offset: " + error);
        if (auto z = v.find("size"); z != v.end() && !Vec3FromJson(*z, shape.size, error))
            ctx.Warn(where + ".size: " + error);
        table->shapes[s.key()] = shape;
    }
    return table;
}

std::shared_ptr<void> ParseSprites(const Json& data, FieldLoadContext& ctx) {
    auto table = std::make_shared<SpriteColorTable>();
    auto it = data.find("sprites");
    if (it == data.end() || !it->is_object()) {
        ctx.Warn("sprites: expected an object of sprite names to colours");
        return table;
    }
    for (auto s = it->begin(); s != it->end(); ++s) {
        Color c;
        std::string error;
        // Only a colour that parsed is stored, so a bad entry is not found later instead of
        // showing up as some default colour.
        if (ColorFromJson(s.value(), c, error))
            table->colors[s.key()] = c;
        else
            ctx.Warn("sprites." + s.key() + ": " + error);
    }
    return table;
}

// Exists for its side effect: initialising it registers both kinds during static initialisation.
// The typeid must name the same table type that the parser creates.
const bool g_kinds = [] {
    AssetDatabase::RegisterKind(std::string(MeshShapeTable::kKind), typeid(MeshShapeTable), &ParseShapes);
    AssetDatabase::RegisterKind(std::string(SpriteColorTable::kKind), typeid(SpriteColorTable), &ParseSprites);
    return true;
}();

}  // namespace

std::optional<Primitive> PrimitiveFromName(std::string_view name) {
    // Names match exactly, including case, so "Box" is not found.
    for (size_t i = 0; i < kPrimitiveNames.size(); ++i)
        if (kPrimitiveNames[i] == name) return static_cast<Primitive>(i);
    return std::nullopt;
}

std::string_view PrimitiveName(Primitive p) {
    const auto i = static_cast<size_t>(p);
    // Count, or a number cast from outside the enum, reads as "box" rather than indexing past the
    // array.
    return i < kPrimitiveNames.size() ? kPrimitiveNames[i] : std::string_view("box");
}

namespace {

template <class Map>
const typename Map::mapped_type* FindIn(const Map& map, const std::string& name) {
    // Uses find, since operator[] would insert missing names. The pointer stays valid until that
    // entry or the map goes.
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

// Every table of a kind in load order, a later entry of a name replacing an earlier one.
template <class Table, class Map>
Table GatherAll(const AssetDatabase& db, Map Table::*entries) {
    // The member pointer lets one function serve both table types. A later entry replaces the
    // whole value: if it sets only a size, the earlier table's offset is not kept.
    Table all;
    for (const auto& t : db.All<Table>(Table::kKind))
        for (const auto& [name, value] : (*t).*entries) (all.*entries)[name] = value;
    return all;
}

}  // namespace

const MeshShape* MeshShapeTable::Find(const std::string& mesh) const { return FindIn(shapes, mesh); }
// The result is a separate copy, so tables loaded afterwards do not appear in it until Gather is
// called again.
MeshShapeTable MeshShapeTable::Gather(const AssetDatabase& db) { return GatherAll(db, &MeshShapeTable::shapes); }

const Color* SpriteColorTable::Find(const std::string& sprite) const { return FindIn(colors, sprite); }
SpriteColorTable SpriteColorTable::Gather(const AssetDatabase& db) { return GatherAll(db, &SpriteColorTable::colors); }

}  // namespace bh
