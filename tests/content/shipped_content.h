// The fixture of the tests over the shipped content: the game's assets loaded into a
// fresh world with a settings store of its own, scenes opened by name through the build
// list (never by a fixed index) and the warnings of what they logged.
#pragma once

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/storage/settings_store.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace barnhold::test {

// The shipped level scenes, in build order.
inline const char* const kLevelScenes[] = {"Level1", "Level2", "Level3"};

class ShippedContentTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    void SetUp() override {
        bh::SettingsStore::SetCurrent(&store);
        bh::LoadResult loaded = assets().LoadFolder(BARNHOLD_ASSETS_DIR);
        ASSERT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front());
        bh::InstallSceneSource(world(), assets());
    }
    void TearDown() override { bh::SettingsStore::SetCurrent(nullptr); }

    // Loads a shipped scene by name and runs `seconds` of it (its first frame at least);
    // false when the build list lacks it.
    bool Open(const std::string& scene, double seconds = 0) {
        const int index = world().scenes().IndexOf(scene);
        if (index < 0) return false;
        log().Clear();
        if (!world().scenes().LoadNow(index)) return false;
        Step();
        if (seconds > 0) StepSeconds(seconds);
        return true;
    }

    // The warnings and errors logged that name any of `words`, a line each.
    std::string ProblemsAbout(std::initializer_list<const char*> words) const {
        std::string out;
        for (const bh::LogEntry& e : log().Entries()) {
            if (e.level < bh::LogLevel::Warning) continue;
            for (const char* word : words)
                if (e.text.find(word) != std::string::npos) {
                    out += e.text + "\n";
                    break;
                }
        }
        return out;
    }

    std::string Problems() const {
        std::string out;
        for (const bh::LogEntry& e : log().Entries())
            if (e.level >= bh::LogLevel::Warning) out += e.text + "\n";
        return out;
    }

    bh::SettingsStore store;
};

}  // namespace barnhold::test
