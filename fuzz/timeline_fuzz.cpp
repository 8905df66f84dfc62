// Timelines as the asset loader reads them: each played by a looping timeline player for
// a few frames, moved to its middle, and played on.
#include "fuzz_support.h"

#include "platform/animation/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    state.assets().LoadText("timelines/Fuzz.json", bh::fuzz::AsText(data, size));
    std::vector<bh::TimelinePlayer*> players;
    for (const auto& timeline : state.assets().All<bh::TimelineAsset>("Timeline")) {
        auto& player = state.world().CreateEntity(timeline->name).AddComponent<bh::TimelinePlayer>();
        player.timeline = timeline;
        player.endMode = bh::TimelineEndMode::Loop;
        player.Play();
        players.push_back(&player);
    }
    state.Step(4);
    for (bh::TimelinePlayer* player : players) player->SetTime(player->Duration() / 2);
    state.Step(4);
    return 0;
}
