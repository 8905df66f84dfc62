// The humanoid bone map of a character: which child transform is its hips, head, hands...
// Scene data: {"type": "BoneMap", "bones": {"Hips": "#self/Rig/Hips",
//              "Head": "#self/Rig/Hips/Spine/Chest/Neck/Head", ...}}.
//
// Assumes: the bones are transforms of the character's own hierarchy.
// Guarantees: any bone may be absent; GetBone then returns null, as it does once the
// bone's entity is destroyed. A copy of the character maps to the copy's bones. Unknown
// bone names in data are warnings.
#pragma once

#include "platform/core/registry.h"

#include <array>
#include <optional>
#include <string_view>

namespace bh {

enum class HumanBone {
    Hips,
    Spine,
    Chest,
    UpperChest,
    Head,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightUpperArm,
    RightLowerArm,
    RightHand,
};
inline constexpr int kHumanBoneCount = 17;

std::string_view HumanBoneName(HumanBone bone);
std::optional<HumanBone> HumanBoneFromName(std::string_view name);

struct BoneTable {
    std::array<Handle<Transform>, kHumanBoneCount> bones;
};

template <>
struct FieldCodec<BoneTable> {
    static bool Read(const Json& j, BoneTable& out, FieldLoadContext& ctx);
    static Json Write(const BoneTable& v);
    static void Copy(const BoneTable& s, BoneTable& d, const CloneMap& m);
};

class BoneMap : public Component {
public:
    BoneTable bones;

    Transform* GetBone(HumanBone bone) const;
    void SetBone(HumanBone bone, Transform* t);
    // The bone that `t` is, if any.
    std::optional<HumanBone> BoneOf(const Transform& t) const;
};

}  // namespace bh
