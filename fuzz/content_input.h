// The scene and template targets: one content file, loaded as the asset loader loads a
// file of the content folder, everything it holds created in a fresh world through the
// scene manager (the game's own road), a few frames run, then the scene unloaded.
#pragma once

#include "fuzz_support.h"

#include "platform/assets/instantiate.h"

#include <string_view>

namespace bh::fuzz {

// Few frames: they reach every component's first frame, its fixed steps and a physics
// step, and keep a run short enough for millions of inputs.
inline constexpr int kContentFrames = 3;

inline void RunContentInput(std::string_view fileName, std::string_view text) {
    FreshState state;
    state.assets().LoadText(fileName, text);
    std::vector<std::string> scenes = state.assets().NamesOf(AssetDatabase::kSceneKind);
    if (!scenes.empty()) {
        InstallSceneSource(state.world(), state.assets());
        state.world().scenes().SetBuildList(scenes);
        state.world().scenes().Start(0);
    }
    for (const std::string& name : state.assets().NamesOf(AssetDatabase::kTemplateKind))
        if (const Template* t = state.assets().FindTemplate(name)) Instantiate(state.world(), *t);
    state.Step(kContentFrames);
    state.world().UnloadSceneEntities();
    state.Step(1);
}

}  // namespace bh::fuzz
