/*
 * Converts humanoid bones between enum values, names and transform handles, and loads, saves and
 * clones a character's bone table. The enum value is the array index throughout: loading turns a
 * JSON key into an index through the name table, and saving turns it back. The component's lookups
 * then index or scan the same handles.
 */
#include "platform/animation/bone_map.h"

namespace bh {

namespace {
// Must stay in HumanBone order, since values are cast straight to indices: Head is 4, so kNames[4]
// must be "Head". These strings are also the saved keys, so renaming one makes existing data warn
// and lose that bone.
constexpr std::array<std::string_view, kHumanBoneCount> kNames = {
    "Hips",          "Spine",        "Chest",         "UpperChest",    "Head",         "LeftUpperLeg",
    "LeftLowerLeg",  "LeftFoot",     "RightUpperLeg", "RightLowerLeg", "RightFoot",    "LeftUpperArm",
    "LeftLowerArm",  "LeftHand",     "RightUpperArm", "RightLowerArm", "RightHand",
};

bool ValidBone(HumanBone b) { return static_cast<int>(b) >= 0 && static_cast<int>(b) < kHumanBoneCount; }
}  // namespace

std::string_view HumanBoneName(HumanBone bone) {
    return ValidBone(bone) ? kNames[static_cast<size_t>(bone)] : std::string_view("?");
}

std::optional<HumanBone> HumanBoneFromName(std::string_view name) {
    for (int i = 0; i < kHumanBoneCount; ++i)
        if (kNames[static_cast<size_t>(i)] == name) return static_cast<HumanBone>(i);
    return std::nullopt;
}

bool FieldCodec<BoneTable>::Read(const Json& j, BoneTable& out, FieldLoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("expected an object of bone names to transform references");
        return false;
    }
    // Filled separately and moved at the end, so non-object input leaves out untouched, while an
    // object replaces the whole table: bones it omits are reset, not kept.
    BoneTable table;
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto bone = HumanBoneFromName(it.key());
        if (!bone) {
            ctx.Warn("unknown bone \"" + it.key() + "\"; ignored");
            continue;
        }
        FieldCodec<Handle<Transform>>::Read(*it, table.bones[static_cast<size_t>(*bone)], ctx);
    }
    out = std::move(table);
    return true;
}

Json FieldCodec<BoneTable>::Write(const BoneTable& v) {
    Json o = Json::object();
    for (int i = 0; i < kHumanBoneCount; ++i)
        if (v.bones[static_cast<size_t>(i)])
            o[std::string(kNames[static_cast<size_t>(i)])] = FieldCodec<Handle<Transform>>::Write(v.bones[static_cast<size_t>(i)]);
    return o;
}

void FieldCodec<BoneTable>::Copy(const BoneTable& s, BoneTable& d, const CloneMap& m) {
    for (size_t i = 0; i < s.bones.size(); ++i) FieldCodec<Handle<Transform>>::Copy(s.bones[i], d.bones[i], m);
}

Transform* BoneMap::GetBone(HumanBone bone) const {
    return ValidBone(bone) ? bones.bones[static_cast<size_t>(bone)].Get() : nullptr;
}

void BoneMap::SetBone(HumanBone bone, Transform* t) {
    if (ValidBone(bone)) bones.bones[static_cast<size_t>(bone)] = Handle<Transform>(t);
}

// Scans in enum order, so a transform mapped to two bones reports the lower one.
std::optional<HumanBone> BoneMap::BoneOf(const Transform& t) const {
    for (int i = 0; i < kHumanBoneCount; ++i)
        if (bones.bones[static_cast<size_t>(i)].Get() == &t) return static_cast<HumanBone>(i);
    return std::nullopt;
}

BH_REGISTER_COMPONENT(BoneMap, "BoneMap") { r.Field("bones", &BoneMap::bones); }

}  // namespace bh
