// The barn alarm through the runner in each shipped level, left to the zombies: the status
// line reads "alarm on" from the frame the first zombie enters the barn's alarm zone, for
// the alarm text's time, and "-" before and after it.
#include "options.h"
#include "runner.h"

#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "session/alarm.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold {
namespace {

TEST(AlarmRoad, TheFirstZombieInTheBarnZoneRaisesTheAlarm) {
    for (const char* scene : {"Level1", "Level3"}) {
        SCOPED_TRACE(scene);
        bh::test::TempFolder folder;
        Options o = bh::test::HeadlessOptions(folder.Path());
        o.frameTime = 1.0f / 32;
        o.level = bh::test::ShippedBuildIndex(scene);
        o.seconds = 150;
        ASSERT_GE(o.level, 0);

        double firstInZone = -1, raisedAt = -1;
        float textTime = 0;
        std::vector<std::pair<double, std::string>> alarms;  // (run time, the field)
        double now = 0;
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.outcomeLine = [](const std::string&) {};
        // Lines are stamped with the time that afterFrame stored last, so a stamp can be a frame
        // away from the line's own moment. The checks at the end leave a margin for that.
        hooks.statusLine = [&](const std::string& line) {
            // The 8 is the length of the searched text, spaces included. The rest of the line is
            // taken whole, so the alarm must be its last field. A line without it yields an empty
            // string, which matches neither "-" nor "on".
            const size_t at = line.find("  alarm ");
            alarms.emplace_back(now, at == std::string::npos ? "" : line.substr(at + 8));
        };
        hooks.afterFrame = [&](bh::World& w) {
            now = w.time().unscaledTime;
            Game* game = Game::Instance();
            AlarmBarn* alarm = w.FindFirst<AlarmBarn>();
            if (!game || !alarm || !game->LevelController) return true;
            if (raisedAt < 0 && alarm->isAlarmActive) raisedAt = now;
            textTime = alarm->AlarmTimeText;
            if (firstInZone < 0) {
                // Tests the bounds directly, apart from the alarm's own trigger, so the two times
                // come from separate sources.
                const bh::Aabb zone = alarm->GetComponent<bh::Collider>()->bounds();
                for (const bh::Handle<Enemy>& e : game->LevelController->enemiesInScene()) {
                    const bh::Collider* body = e ? e->GetComponent<bh::Collider>() : nullptr;
                    if (body && body->CompareTag("Enemy") && zone.Intersects(body->bounds())) firstInZone = now;
                }
            }
            // Runs on for 2 s after the text should have gone, so that the return to "-" is
            // recorded too.
            return raisedAt < 0 || now < raisedAt + textTime + 2;
        };
        ASSERT_EQ(barnhold::Run(o, hooks), 0);
        ASSERT_GE(firstInZone, 0) << "a zombie reaches the barn";
        ASSERT_GE(raisedAt, 0);
        // A little over two frames of 1/32 s, which are 0.0625 s.
        EXPECT_NEAR(raisedAt, firstInZone, 0.07) << "raised as the first zombie enters";
        for (const auto& [t, field] : alarms) {
            // Within 0.05 s of the text's end neither value is demanded, because the switch may
            // fall on either side of a frame.
            const bool showing = t >= raisedAt && t < raisedAt + textTime - 0.05;
            if (t < raisedAt || t > raisedAt + textTime + 0.05)
                EXPECT_EQ(field, "-") << t;
            else if (showing)
                EXPECT_EQ(field, "on") << t;
        }
    }
}

}  // namespace
}  // namespace barnhold
