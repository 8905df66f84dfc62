// The last level's bosses through the runner (1/64 s frames, Ready pressed): a hook kills
// the waves' other zombies soon after they are listed and each cycle's minions 2 s after
// they appear. Every live zombie, minions included, is in the level's list; the player,
// kept 2.5 m from the jump boss (out of its blow's reach), loses the boss's playerAttack
// once per ring; once both bosses die the last wave clears and the level is won.
#include "options.h"
#include "runner.h"

#include "combat/health.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/waves.h"
#include "zombies/enemy.h"

#include "support/headless_options.h"
#include "support/outbox.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace barnhold {
namespace {

TEST(BossRoad, BothBossesCycleTheirMinionsAndRingsUntilTheyDie) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 64;
    o.seconds = 1500;
    o.untilOutcome = true;
    o.level = bh::test::ShippedBuildIndex("Level3");

    std::string outcome;
    std::map<const Enemy*, double> listedAt;
    std::set<const Enemy*> minions;
    std::map<const Enemy*, bool> wasSpawning;
    std::map<const Enemy*, int> cycles;
    int unlisted = 0, minionsSeen = 0, ringsSeen = 0, sweepHits = 0, otherPlayerHits = 0, mostZombies = 0;
    bool ringWasOut = false;
    double lastRingAt = -100;
    float lastPlayerHealth = -1;
    double now = 0;

    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
    hooks.statusLine = [&](const std::string& line) {
        static const std::regex pattern(R"(  zombies (\d+))");
        std::smatch m;
        if (std::regex_search(line, m, pattern)) mostZombies = std::max(mostZombies, std::stoi(m[1]));
    };
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != o.level) return true;
        now += o.frameTime;
        WaveManager* director = w.FindFirst<WaveManager>();
        if (director && !director->wavesBegan && !director->isReady) director->ClickReady();
        LevelController* level = game->LevelController.Get();
        if (!level) return true;

        const auto& list = level->enemiesInScene();
        auto listed = [&](const Enemy* e) {
            return std::find(list.begin(), list.end(), bh::Handle<Enemy>(const_cast<Enemy*>(e))) != list.end();
        };

        Enemy* jumpBoss = nullptr;
        std::vector<Enemy*> fresh;
        for (const bh::Handle<Enemy>& h : list) {
            Enemy* e = h.Get();
            if (!e) continue;
            if (!listedAt.count(e)) {
                listedAt[e] = now;
                fresh.push_back(e);
            }
            if (e->isJumpBoss) jumpBoss = e;
        }
        for (const bh::Handle<Enemy>& h : list) {
            Enemy* e = h.Get();
            if (!e || !e->isFatBoss) continue;
            // The frame a wind-up ends its minions are the newly listed zombies.
            if (wasSpawning[e] && !e->isSpawningMinions) {
                ++cycles[e];
                for (Enemy* m : fresh)
                    if (m != e && !m->isFatBoss && !m->isJumpBoss) {
                        minions.insert(m);
                        ++minionsSeen;
                    }
                // Every live zombie the boss called up is listed.
                const bh::Vec3 at = e->transform().position();
                for (Enemy* m : w.FindAll<Enemy>()) {
                    if (m == e || !m->entity().activeInHierarchy() || !m->health || m->health->IsDead) continue;
                    const bh::Vec3 p = m->transform().position();
                    if (std::hypot(p.x - at.x, p.z - at.z) <= e->spawnRadius + 0.01f && !listed(m)) ++unlisted;
                }
            }
            wasSpawning[e] = e->isSpawningMinions;
        }

        // The player stands 2.5 m from the jump boss; each ring takes playerAttack once.
        bh::Entity* player = w.FindWithTag("Player");
        JUHealth* playerHealth = player ? player->GetComponent<JUHealth>() : nullptr;
        // Held 2.5 m from the boss, except from its wind-up until the ring has swept past
        // (the boss stands still in the wind-up and closes less than 1.3 m meanwhile).
        const bool windingUp = jumpBoss && jumpBoss->isJumping;
        const bool sweeping = windingUp || now - lastRingAt < 0.9;
        if (jumpBoss && player && !sweeping)
            if (bh::RigidBody* body = player->GetComponent<bh::RigidBody>())
                body->SetPosition(jumpBoss->transform().position() + bh::Vec3(2.5f, 0, 0));
        if (playerHealth) {
            if (lastPlayerHealth >= 0 && playerHealth->Health < lastPlayerHealth) {
                const float lost = lastPlayerHealth - playerHealth->Health;
                if (jumpBoss && sweeping && std::abs(lost - jumpBoss->config->playerAttack) < 1e-3f)
                    ++sweepHits;
                else if (jumpBoss)
                    ++otherPlayerHits;
            }
            lastPlayerHealth = playerHealth->Health;
        }
        if (windingUp && !ringWasOut) ++ringsSeen;
        if (ringWasOut && !windingUp) lastRingAt = now;
        ringWasOut = windingUp;

        // Kills: others at once, minions after 2 s, bosses after two cycles (rings).
        for (const bh::Handle<Enemy>& h : list) {
            Enemy* e = h.Get();
            if (!e || !e->health || e->health->IsDead) continue;
            const double age = now - listedAt[e];
            bool kill = false;
            if (e->isFatBoss)
                kill = cycles[e] >= 2;
            else if (e->isJumpBoss)
                kill = ringsSeen >= 2 && !e->isJumping && now - lastRingAt > 2.2;
            else if (minions.count(e))
                kill = age >= 2;
            else
                kill = true;  // before a vomiter among them can take aim at the player
            if (kill) e->health->DoDamage(1e7f, bh::Vec3(0.0f));
        }
        // A reused zombie is a new life.
        for (auto it = listedAt.begin(); it != listedAt.end();)
            if (!listed(it->first)) {
                minions.erase(it->first);
                it = listedAt.erase(it);
            } else {
                ++it;
            }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    const std::string level = std::to_string(o.level);
    EXPECT_EQ(outcome, "Outcome: victory (level " + level + ")");
    EXPECT_EQ(unlisted, 0) << "frames where a live zombie was missing from the list";
    EXPECT_GE(minionsSeen, 6) << "two cycles of three";
    EXPECT_GE(mostZombies, 3);
    EXPECT_GE(ringsSeen, 2);
    EXPECT_EQ(sweepHits, ringsSeen) << "one hit of playerAttack per ring";
    EXPECT_EQ(otherPlayerHits, 0) << "held out of the boss's reach";
    const std::vector<std::string> events = bh::test::OutboxCalls(folder.Path(), "event-analytics.jsonl");
    EXPECT_NE(std::find(events.begin(), events.end(), "event level_complete {\"level\":" + level + "}"), events.end());
}

}  // namespace
}  // namespace barnhold
