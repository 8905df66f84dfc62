/*
 * Stores a material's colours, numbers and keywords in small unsorted lists, and builds materials
 * from JSON assets. The parser is registered with the asset database during static initialisation;
 * it creates a default material and applies each JSON member through the same setters that game
 * code uses. Those setters search before they insert, so a property or keyword occurs at most once
 * in its list.
 */
#include "platform/render/material.h"

#include "platform/assets/asset_database.h"
#include "platform/core/registry.h"
#include "platform/math/json.h"

#include <algorithm>

namespace bh {

namespace {

// Returns a pointer into the list itself, so SetColor and SetFloat can overwrite in place. It is
// valid only until the next insertion, which may move the elements.
template <class V>
V* FindValue(std::vector<std::pair<std::string, V>>& list, std::string_view key) {
    for (auto& [k, v] : list)
        if (k == key) return &v;
    return nullptr;
}
template <class V>
const V* FindValue(const std::vector<std::pair<std::string, V>>& list, std::string_view key) {
    for (auto& [k, v] : list)
        if (k == key) return &v;
    return nullptr;
}

// The detailed error text is dropped; callers issue their own warning naming the member.
bool ReadColor(const Json& j, Color& out) {
    std::string error;
    return ColorFromJson(j, out, error);
}

// Applies what it can: a wrong container skips that member, and a wrong entry inside a container
// skips only that entry. For instance, "floats": {"_Metallic": "0.2"} gives a warning and leaves
// _Metallic unset, so GetFloat reads 0. The shared_ptr<void> still destroys the object as a
// Material.
std::shared_ptr<void> ParseMaterial(const Json& data, FieldLoadContext& ctx) {
    auto m = std::make_shared<Material>(data.value("name", std::string{}));
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        // Both are legitimate members with nothing left to apply here; without this they would
        // reach the unknown-member warning.
        if (key == "type" || key == "name") continue;
        if (key == "shader") {
            if (v.is_string()) m->SetShader(v.get<std::string>());
            else ctx.Warn("shader: expected a text");
        } else if (key == "color") {
            Color c;
            if (ReadColor(v, c)) m->SetColor(c);
            else ctx.Warn("color: expected a colour ([r, g, b], [r, g, b, a] or \"#RRGGBB\")");
        } else if (key == "colors") {
            if (!v.is_object()) {
                ctx.Warn("colors: expected an object of property names to colours");
                continue;
            }
            for (auto c = v.begin(); c != v.end(); ++c) {
                Color col;
                if (ReadColor(c.value(), col)) m->SetColor(c.key(), col);
                else ctx.Warn("colors." + c.key() + ": expected a colour ([r, g, b], [r, g, b, a] or \"#RRGGBB\")");
            }
        } else if (key == "floats") {
            if (!v.is_object()) {
                ctx.Warn("floats: expected an object of property names to numbers");
                continue;
            }
            for (auto f = v.begin(); f != v.end(); ++f) {
                if (f.value().is_number()) m->SetFloat(f.key(), f.value().get<float>());
                else ctx.Warn("floats." + f.key() + ": expected a number");
            }
        } else if (key == "keywords") {
            if (!v.is_array()) {
                ctx.Warn("keywords: expected an array of texts");
                continue;
            }
            for (const Json& k : v) {
                if (k.is_string()) m->EnableKeyword(k.get<std::string>());
                else ctx.Warn("keywords: expected texts");
            }
        } else {
            ctx.Warn("unknown member " + key);
        }
    }
    return m;
}

// The constructor of this global does the registration. The order of static initialisation between
// source files is not fixed, so it must not depend on another file's globals being ready.
struct MaterialKind {
    MaterialKind() { AssetDatabase::RegisterKind("Material", typeid(Material), &ParseMaterial); }
} g_materialKind;

}  // namespace

// Without this entry the main colour would read as transparent black. Nothing removes colours, so
// HasColor(kColor) stays true for the material's whole life.
Material::Material() { colors_.emplace_back(std::string(kColor), Color(1, 1, 1, 1)); }
// Delegates first, so a named material starts with the white entry too.
Material::Material(std::string name) : Material() { name_ = std::move(name); }

Color Material::GetColor(std::string_view property) const {
    const Color* c = FindValue(colors_, property);
    return c ? *c : Color(0, 0, 0, 0);
}

// Overwriting keeps the property's position, so colors() lists properties in the order they were
// first set.
void Material::SetColor(std::string_view property, const Color& c) {
    if (Color* existing = FindValue(colors_, property)) *existing = c;
    else colors_.emplace_back(std::string(property), c);
}

bool Material::HasColor(std::string_view property) const { return FindValue(colors_, property) != nullptr; }

float Material::GetFloat(std::string_view property) const {
    const float* f = FindValue(floats_, property);
    return f ? *f : 0.0f;
}

void Material::SetFloat(std::string_view property, float value) {
    if (float* existing = FindValue(floats_, property)) *existing = value;
    else floats_.emplace_back(std::string(property), value);
}

bool Material::HasFloat(std::string_view property) const { return FindValue(floats_, property) != nullptr; }

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) keywords_.emplace_back(keyword);
}

// Does nothing when the keyword is not enabled.
void Material::DisableKeyword(std::string_view keyword) {
    keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), keyword), keywords_.end());
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

// The lists are held by value, so later changes to the copy do not reach the source. Copying a
// copy adds the suffix again: "ZombieSkin (Copy) (Copy)".
std::shared_ptr<Material> Material::MakeCopy() const {
    auto copy = std::make_shared<Material>(*this);
    copy->name_ = name_ + " (Copy)";
    copy->isCopy_ = true;
    return copy;
}

}  // namespace bh
