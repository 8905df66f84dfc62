/*
 * Reads a layer table from JSON and writes its names and collision matrix into a world's physics.
 * ParseLayers is registered for the asset kind at start-up and builds the table, Find fetches it
 * from the database, and ApplyFrom passes it on through ApplyTo. Parsing stores the names before
 * the pairs, because a pair may refer to a layer by name.
 */
#include "platform/physics/layer_table.h"

#include "platform/assets/asset_database.h"
#include "platform/physics/physics.h"

#include <charconv>
#include <optional>

namespace bh {

int PhysicsLayers::LayerOf(std::string_view name) const {
    // Unnamed layers hold an empty string, so without this check an empty name would match the
    // first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// Starts with every pair colliding and clears the bit in both rows, which keeps the matrix
// symmetric: the pair (15, 22) takes bit 22 from row 15 and bit 15 from row 22. The numbers index
// the array unchecked, so a table filled by code must keep them within 0 to 31, as the parser
// does.
void PhysicsLayers::ApplyTo(PhysicsWorld& physics) const {
    std::array<uint32_t, 32> rows;
    rows.fill(kAllLayers);
    for (auto [a, b] : noCollision) {
        rows[static_cast<size_t>(a)] &= ~LayerBit(b);
        rows[static_cast<size_t>(b)] &= ~LayerBit(a);
    }
    physics.SetCollisionMatrix(rows);
    for (int i = 0; i < 32; ++i) physics.SetLayerName(i, names[static_cast<size_t>(i)]);
}

std::shared_ptr<const PhysicsLayers> PhysicsLayers::Find(const AssetDatabase& db) {
    std::vector<std::string> all = db.NamesOf(kKind);
    if (all.empty()) return nullptr;
    if (all.size() > 1) {
        std::string others;
        for (size_t i = 1; i < all.size(); ++i) others += (i > 1 ? ", " : "") + all[i];
        db.WarnOnce("Physics layer table \"" + all[0] + "\" is used; also found and ignored: " + others);
    }
    // The cast is unchecked; it relies on this kind being registered with ParseLayers, which
    // creates a PhysicsLayers.
    return std::static_pointer_cast<const PhysicsLayers>(db.Find(kKind, all[0], typeid(PhysicsLayers)));
}

// Without a table the world's physics is left untouched.
bool PhysicsLayers::ApplyFrom(const AssetDatabase& db, World& world) {
    auto table = Find(db);
    if (!table) return false;
    table->ApplyTo(world.Service<PhysicsWorld>());
    return true;
}

namespace {

std::optional<int> LayerNumber(std::string_view text) {
    int n = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end check refuses text with anything after the digits, such as "9a"; the range check
    // refuses "-1" and "32".
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || n > 31) return std::nullopt;
    return n;
}

std::shared_ptr<void> ParseLayers(const Json& data, FieldLoadContext& ctx) {
    auto table = std::make_shared<PhysicsLayers>();
    for (auto& [key, value] : data.items())
        if (key != "type" && key != "name" && key != "layers" && key != "noCollision")
            ctx.Warn("unknown key \"" + key + "\" ignored");
    if (auto it = data.find("layers"); it != data.end()) {
        if (!it->is_object()) {
            ctx.Warn("\"layers\" is not an object of layer numbers to names; no layer is named");
        } else {
            for (auto& [key, value] : it->items()) {
                std::optional<int> n = LayerNumber(key);
                if (!n) {
                    ctx.Warn("layer \"" + key + "\" is not a number from 0 to 31; left out");
                    continue;
                }
                if (!value.is_string() || value.get<std::string>().empty()) {
                    ctx.Warn("layer " + key + " has no name; left out");
                    continue;
                }
                std::string name = value.get<std::string>();
                // Only names stored so far are searched, so the first layer visited keeps a
                // repeated name.
                if (int other = table->LayerOf(name); other >= 0) {
                    ctx.Warn("layer " + key + " repeats the name \"" + name + "\" of layer " +
                             std::to_string(other) + "; left unnamed");
                    continue;
                }
                table->names[static_cast<size_t>(*n)] = std::move(name);
            }
        }
    }
    // Resolves one side of a pair to a layer number. A number in range is accepted even if that
    // layer has no name; a string must match a name stored above.
    auto side = [&](const Json& j) -> std::optional<int> {
        if (j.is_number_integer()) {
            long long v = j.get<long long>();
            if (v >= 0 && v <= 31) return static_cast<int>(v);
            return std::nullopt;
        }
        if (j.is_string()) {
            int n = table->LayerOf(j.get<std::string>());
            if (n >= 0) return n;
        }
        return std::nullopt;
    };
    if (auto it = data.find("noCollision"); it != data.end()) {
        if (!it->is_array()) {
            ctx.Warn("\"noCollision\" is not a list of layer pairs; every layer collides");
        } else {
            for (const Json& pair : *it) {
                // Both stay empty unless the entry is a two-element list, so the one check below
                // covers a wrong form as well as an unknown layer.
                std::optional<int> a, b;
                if (pair.is_array() && pair.size() == 2) {
                    a = side(pair[0]);
                    b = side(pair[1]);
                }
                if (!a || !b) {
                    ctx.Warn("pair " + pair.dump() + " does not name two known layers; left out");
                    continue;
                }
                table->noCollision.emplace_back(*a, *b);
            }
        }
    }
    return table;
}

// Initialising this constant is what registers the parser, so no other code has to call it; the
// value itself carries no meaning.
const bool g_layersKind = [] {
    AssetDatabase::RegisterKind(std::string(PhysicsLayers::kKind), typeid(PhysicsLayers), &ParseLayers);
    return true;
}();

}  // namespace

}  // namespace bh
