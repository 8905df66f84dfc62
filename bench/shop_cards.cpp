// The cost of a wallet change seen by the shop: one gold change with 10, 20 and 40 enabled
// weapon cards, every card with its buy buttons, background and type icon wired, so each
// refresh does all its work (sprites chosen per wallet, the locked test, the type icon).
//
// Goal: under 1 microsecond per card refresh, and a cost linear in the cards (the per-card
// figure stays flat from 10 to 40). A change raises the wallet's notification twice, so
// one change refreshes every enabled card twice; the figure divides by both.
//
// The reported time is a block of 100 changes; the counters hold one change (change_us),
// the cost per card refresh (refresh_us) and the goal (goal_us). Changes alternate +1 and -1, so the cards keep
// flipping between affordable and not at a price equal to the start gold.
//
// Where it stands (a 15-core machine shared with other builds, load about 10):
//   cards            10      20      40
//   refresh_us       0.049   0.049   0.039
// far under the goal and flat: a refresh is two wallet tests and four sprite names.
//
// Run: build/bench/bench_shop_cards --benchmark_counters_tabular=true
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/ui/graphics.h"

#include "economy/currency.h"
#include "economy/shop.h"
#include "session/game.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace barnhold;
using bh::Entity;

constexpr double kGoalMicroseconds = 1.0;
constexpr int kChangesPerIteration = 100;

class Shop {
public:
    explicit Shop(int cards) {
        world.MakeCurrent();
        Entity& session = world.CreateEntity("Session");
        bar = &session.AddComponent<StatusBar>();
        bar->startMoney = 100;
        session.AddComponent<Game>().StatusBar = bar;
        auto gun = std::make_shared<WeaponConfig>();
        for (int i = 0; i < cards; ++i) {
            auto config = std::make_shared<ShopItemConfig>();
            config->isAvailable = true;
            config->title = "Gun " + std::to_string(i);
            config->weaponConfig = gun;
            config->moneyCost = 100;
            config->gemCost = 10;
            Entity& card = world.CreateEntity(config->title);
            auto image = [&](const char* name) { return &world.CreateEntity(name, &card.transform()).AddComponent<bh::UiImage>(); };
            auto& item = card.AddComponent<WeaponItem>();
            item.btnCoin = image("Button_Buy");
            item.btnGem = image("Button_Gems");
            item.background = image("Background");
            item.weaponTypeIcon = image("TypeIcon");
            item.btnCoinEnabled = "coin_on";
            item.btnCoinDisabled = "coin_off";
            item.btnGemEnabled = "gem_on";
            item.btnGemDisabled = "gem_off";
            item.backgroundAvailableSprite = "bg_open";
            item.backgroundLockedSprite = "bg_locked";
            item.gunType = "icon_gun";
            item.granadeType = "icon_grenade";
            item.config = config;
        }
        for (int i = 0; i < 10; ++i) world.Step(1.0f / 60.0f);
    }

    // Microseconds for kChangesPerIteration gold changes.
    double Changes() {
        world.MakeCurrent();
        CurrencyController& gold = *bar->Money();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kChangesPerIteration; ++i) gold.AddMoney(i % 2 ? 1.0 : -1.0);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    bh::World world;
    StatusBar* bar = nullptr;
};

void GoldChangeRefreshesCards(benchmark::State& state) {
    const bh::LogLevel console = bh::Log::ConsoleLevel();
    bh::Log::SetConsoleLevel(bh::LogLevel::Error);
    const int cards = static_cast<int>(state.range(0));
    {
        auto shop = std::make_unique<Shop>(cards);
        double totalUs = 0;
        int64_t changes = 0;
        for (auto _ : state) {
            const double t = shop->Changes();
            totalUs += t;
            changes += kChangesPerIteration;
            state.SetIterationTime(t / 1e6);
        }
        state.counters["change_us"] = totalUs / static_cast<double>(changes);
        state.counters["refresh_us"] = totalUs / static_cast<double>(changes) / (2.0 * cards);
        state.counters["goal_us"] = kGoalMicroseconds;
    }
    bh::Log::SetConsoleLevel(console);
}
BENCHMARK(GoldChangeRefreshesCards)->Arg(10)->Arg(20)->Arg(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
