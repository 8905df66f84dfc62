// The headless run's typewriter lines: each text a panel types out whole is one
// "text PANEL: TEXT" line, byte for byte, through its own hook; a skipped text prints none.
#include "runner.h"

#include "platform/core/world.h"
#include "platform/ui/graphics.h"
#include "support/headless_options.h"
#include "support/temp_folder.h"
#include "tutorial/text_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold {
namespace {

TEST(RunnerTextLinesTest, EachFullyTypedTextIsOneLineAndNotAStatusLine) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.level = bh::test::ShippedBuildIndex("Level1");
    ASSERT_GE(o.level, 0);
    const std::string dash = "Hold Shot \xE2\x80\x94 fire!";  // an em dash
    std::vector<std::string> lines;
    std::vector<std::string> status;
    TextManager* panel = nullptr;
    uint64_t levelFrames = 0;
    RunHooks hooks;
    hooks.textLine = [&](const std::string& line) { lines.push_back(line); };
    hooks.statusLine = [&](const std::string& line) { status.push_back(line); };
    hooks.afterFrame = [&](bh::World& w) {
        if (w.scenes().activeIndex() != o.level) return w.time().unscaledTime < 60;
        if (++levelFrames == 2) {
            bh::Entity& e = w.CreateEntity("WeaponTips");
            auto& label = e.AddComponent<bh::UiText>();
            panel = &e.AddComponent<TextManager>();
            panel->textDisplay = &label;
            panel->textQueue = {"skipped", dash, "A new gun!"};
        }
        if (levelFrames == 4) panel->MoveToNextText();
        return levelFrames < 5 * 64;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"text WeaponTips: " + dash, "text WeaponTips: A new gun!"}));
    EXPECT_FALSE(status.empty());
    for (const std::string& s : status) EXPECT_EQ(s.find("text"), std::string::npos) << s;
}

}  // namespace
}  // namespace barnhold
