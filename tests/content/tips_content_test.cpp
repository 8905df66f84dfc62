// The shipped defeat windows' tips: every level scene of the build list shows one of a few
// game tips on its defeat window, drawn when the level loads, on a label of its own that
// stays inside the window and clear of its title and buttons. And every text that a panel
// types, a tip draws or a character says has its glyphs.
#include "content/shipped_content.h"
#include "platform/core/scene.h"
#include "platform/ui/glyphs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"
#include "session/game.h"
#include "session/level_manager.h"
#include "session/windows.h"
#include "tutorial/text_panels.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace barnhold::test {
namespace {

using bh::Entity;
using bh::UiBox;
using bh::UiRect;

// The comparisons are strict, so boxes that only share an edge do not overlap: spans of 0 to 10
// and 10 to 20 on x give 10 < 10, which is false. An element may therefore sit flush against the
// tip.
bool Overlap(const UiBox& a, const UiBox& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
// The limits are inclusive, so a box that fills the outer one exactly still counts as inside.
bool Inside(const UiBox& inner, const UiBox& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

class TipsContentTest : public ShippedContentTest {};

// Opens each level scene in turn and goes from its Game to the defeat window, then to the window's
// single tip component and the label that it writes to. The tip is picked at random, so the checks
// accept whichever message was drawn.
TEST_F(TipsContentTest, EveryLevelsDefeatWindowShowsOneOfItsTips) {
    const std::vector<std::string>& scenes = world().scenes().buildList();
    // Without a scene at or past the first level index the loop would run zero times and the test
    // would pass having checked nothing.
    ASSERT_GT(static_cast<int>(scenes.size()), LevelManager::kFirstLevelIndex);
    for (int index = LevelManager::kFirstLevelIndex; index < static_cast<int>(scenes.size()); ++index) {
        const std::string& scene = scenes[static_cast<size_t>(index)];
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        const Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        const GameWindow* window = game->defeatInterface.Get();
        ASSERT_NE(window, nullptr);
        const Entity& defeat = window->entity();
        const auto tips = defeat.GetComponentsInChildren<RandomTextDisplay>(true);
        ASSERT_EQ(tips.size(), 1u);
        const RandomTextDisplay& tip = *tips.front();
        EXPECT_GE(tip.messages.size(), 3u);
        for (const std::string& m : tip.messages) {
            EXPECT_FALSE(m.empty());
            // size() counts UTF-8 bytes rather than characters, so a long dash uses three of the
            // 64.
            EXPECT_LE(m.size(), 64u) << "one line on the window: " << m;
        }
        const bh::UiText* label = tip.textMesh.Get();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->entity().transform().IsChildOf(defeat.transform()));
        EXPECT_NE(std::find(tip.messages.begin(), tip.messages.end(), label->GetText()), tip.messages.end())
            << "drawn at load: " << label->GetText();
        EXPECT_FALSE(label->hitTarget) << "the window's buttons take the clicks";

        // Laid out inside the window's panel, clear of the panel's other elements.
        const UiRect* rect = label->GetComponent<UiRect>();
        // Both boxes below come from this rect and its parent rect, so the label has to be a
        // direct child of the panel that it is measured against.
        ASSERT_NE(rect, nullptr);
        const UiRect* panel = rect->parentRect();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(Inside(rect->ScreenBox(), panel->ScreenBox()));
        // Only the panel's direct children are compared. An element nested deeper is covered only
        // as far as its top ancestor's box encloses it.
        for (const Entity* sibling : panel->entity().transform().children()) {
            const UiRect* other = sibling->GetComponent<UiRect>();
            // Children without a rect have no box to compare, and the label would always overlap
            // itself.
            if (!other || other == rect) continue;
            EXPECT_FALSE(Overlap(rect->ScreenBox(), other->ScreenBox())) << sibling->name();
        }
        EXPECT_EQ(ProblemsAbout({"RandomTextDisplay"}), "");
    }
}

// Reads the asset files as plain JSON instead of opening scenes, so texts on inactive objects and
// in templates that no level uses are checked too.
TEST_F(TipsContentTest, EveryTypedDrawnOrSpokenTextHasItsGlyphs) {
    // The list fields whose texts end up on labels, by component type.
    const std::map<std::string, std::string> lists = {{"TextManager", "textQueue"},
                                                      {"TutorialTextOnceScript", "textQueue"},
                                                      {"RandomTextDisplay", "messages"},
                                                      {"TiggerNPCSounds", "randomTexts"}};
    // Counts the strings visited, so that a renamed type or field, which would make the walk find
    // nothing, fails at the end instead of passing unnoticed.
    int texts = 0;
    for (const char* dir : {"scenes", "templates"}) {
        for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(BARNHOLD_ASSETS_DIR) / dir)) {
            std::ifstream in(file.path());
            // A std::function rather than auto, because the lambda has to call itself by name.
            std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
                if (j.is_object() && j.contains("type") && j["type"].is_string()) {
                    auto list = lists.find(j["type"].get<std::string>());
                    if (list != lists.end() && j.contains(list->second) && j[list->second].is_array())
                        for (const nlohmann::json& t : j[list->second]) {
                            // A failed assertion here returns from this call of walk only; the
                            // enclosing calls go on with the other values and files.
                            ASSERT_TRUE(t.is_string()) << file.path().filename() << ": " << t.dump();
                            ++texts;
                            // Glyphs belong to code points, not bytes, so the text is decoded
                            // first.
                            for (char32_t c : bh::Utf8CodePoints(t.get<std::string>()))
                                EXPECT_TRUE(bh::UiGlyphLoaded(c)) << file.path().filename() << ": \"" << t.get<std::string>()
                                                                  << "\" holds U+" << std::hex << static_cast<uint32_t>(c);
                        }
                }
                // Iterating an object yields its values, so this descends through objects and
                // arrays alike, including below a component that has just matched.
                if (j.is_structured())
                    for (const auto& v : j) walk(v);
            };
            walk(nlohmann::json::parse(in));
        }
    }
    // Three level scenes with the three messages that the test above demands of each make nine.
    EXPECT_GE(texts, 3 * 3) << "the levels' tips at least";
}

}  // namespace
}  // namespace barnhold::test
