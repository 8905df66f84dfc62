// Materials: what a renderer's surface looks like, as data a front end can draw.
//
// A material holds colours and numbers by property name ("_Color", "_EmissionColor",
// "_Metallic", ...) and a set of switched-on keywords ("_EMISSION"). Shared materials are
// assets of kind "Material"; a renderer hands out copies of its own on request
// (renderers.h), so tinting one object leaves the others that share the asset alone.
//
// Asset JSON:
//   {"type": "Material", "name": "ZombieSkin", "shader": "Standard",
//    "color": [1, 1, 1, 1],                          (the "_Color" property)
//    "colors": {"_EmissionColor": [0, 0, 0, 1]},     (colours: [r, g, b], [r, g, b, a],
//                                                     "#RRGGBB" or "#RRGGBBAA")
//    "floats": {"_Metallic": 0.2},
//    "keywords": ["_EMISSION"]}
// Every member is optional; a bad member is a warning and is left out.
//
// Assumes: property names are few per material (a linear search is the fast path).
// Guarantees: a new material has "_Color" white; reading a colour or number that was
// never set gives transparent black or 0, without a warning (it is read every frame by
// effects), and HasColor tells the cases apart.
#pragma once

#include "platform/math/vector.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bh {

class Material {
public:
    static constexpr std::string_view kColor = "_Color";
    static constexpr std::string_view kEmissionColor = "_EmissionColor";
    static constexpr std::string_view kEmissionKeyword = "_EMISSION";

    Material();
    explicit Material(std::string name);

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& shader() const { return shader_; }
    void SetShader(std::string s) { shader_ = std::move(s); }

    // The main colour ("_Color").
    Color color() const { return GetColor(kColor); }
    void SetColor(const Color& c) { SetColor(kColor, c); }

    Color GetColor(std::string_view property) const;
    void SetColor(std::string_view property, const Color& c);
    bool HasColor(std::string_view property) const;
    const std::vector<std::pair<std::string, Color>>& colors() const { return colors_; }

    float GetFloat(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    bool HasFloat(std::string_view property) const;

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& keywords() const { return keywords_; }

    // Whether this material is a renderer's own copy rather than a shared asset.
    bool isCopy() const { return isCopy_; }
    // A copy named "<name> (Copy)".
    std::shared_ptr<Material> MakeCopy() const;

private:
    std::string name_;
    std::string shader_;
    std::vector<std::pair<std::string, Color>> colors_;
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::string> keywords_;
    bool isCopy_ = false;
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace bh
