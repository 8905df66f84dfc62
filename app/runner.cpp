#include "runner.h"

#include "platform/assets/asset_database.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/math/format.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/files.h"
#include "platform/storage/settings_store.h"
#include "platform/storage/shutdown.h"

#include "building/building.h"
#include "combat/health.h"
#include "economy/currency.h"
#include "feedback/interact_messages.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/player.h"
#include "player/player_weapons.h"
#include "player/weapons.h"
#include "session/analytics.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/level_manager.h"
#include "session/scene_flow.h"
#include "session/waves.h"
#include "session/windows.h"
#include "tutorial/on_trigger_tutorial.h"
#include "tutorial/text_panels.h"
#include "vehicles/animal_vehicles.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

namespace barnhold {

namespace {

enum class Outcome { None, Victory, Defeat };

// The local outboxes, plus a note of the session's own win report: the win sets no state
// of its own that outlives its frame, so the report is what tells it apart.
class WatchedSdks final : public bh::LocalSdks {
public:
    using LocalSdks::LocalSdks;
    std::function<void()> onLevelComplete;

protected:
    void Record(const bh::SdkCall& call) override {
        LocalSdks::Record(call);
        if (call.call == "event" && call.name == "level_complete" && onLevelComplete) onLevelComplete();
    }
};

// Follows the level session from outside, once after every frame: the status line's
// parts, the outcome and whether its window shows (see runner.h).
class SessionWatch {
public:
    explicit SessionWatch(float frameTime) : frameTime_(frameTime) {}

    void NoteWin() {
        if (Game* game = Game::Instance()) wonSession_ = game;
    }

    // A status line when the run's clock passed a whole second with a session alive.
    std::optional<std::string> Observe(bh::World& world) {
        Game* game = Game::Instance();
        if (game && game != session_.Get()) Begin(world, *game);
        if (game) Follow(world, *game);

        // Half a frame of slack keeps float drift of the clock from skipping a second.
        const auto second = static_cast<long long>(std::floor(world.time().unscaledTime + frameTime_ / 2));
        if (second <= lastSecond_) return std::nullopt;
        lastSecond_ = second;
        if (!game) return std::nullopt;
        return StatusLine(world, *game, second);
    }

    bool OutcomeWindowShown() const { return windowShown_; }

    std::string OutcomeLine() const {
        switch (outcome_) {
            case Outcome::Victory: return fmt::format("Outcome: victory (level {})", level_);
            case Outcome::Defeat: return fmt::format("Outcome: defeat (level {})", level_);
            case Outcome::None: break;
        }
        return "Outcome: none";
    }

private:
    void Begin(bh::World& world, Game& game) {
        session_ = &game;
        director_ = world.FindFirst<WaveManager>();
        intro_ = world.FindFirst<OnTriggerTutorial>(true);
        level_ = world.scenes().activeIndex();
        outcome_ = Outcome::None;
        windowShown_ = false;
    }

    void Follow(bh::World& world, Game& game) {
        const double now = world.time().time;
        Outcome seen = Outcome::None;
        if (game.gameOver)
            seen = Outcome::Defeat;
        else if (wonSession_.Get() == &game)
            seen = Outcome::Victory;
        if (seen != outcome_) {
            outcome_ = seen;
            decidedAt_ = now;
            windowShown_ = false;
        }
        if (outcome_ != Outcome::None && !windowShown_) {
            const GameWindow* window =
                (outcome_ == Outcome::Defeat ? game.defeatInterface : game.sessionEndInterface).Get();
            // The session's window wait ends within this tolerance of the delay.
            const bool due = now - decidedAt_ >= Game::kOutcomeWindowDelay - 1e-6;
            windowShown_ = (window && window->state()) || due;
        }
    }

    std::string StatusLine(const bh::World& world, const Game& game, long long second) const {
        int waveCount = 0;
        int wave = 0;
        std::string prep = "-";
        const WaveManager* director = director_.Get();
        // The director takes its waves on its first frame; until then the session's record.
        const LevelWavesConfig* waves = nullptr;
        if (director && director->config)
            waves = director->config.get();
        else if (game.Config)
            waves = game.Config->levelWaves.get();
        if (waves) waveCount = static_cast<int>(waves->WavesConfig.size());
        if (director) {
            wave = std::min(director->currentWave, waveCount);
            if (director->isTimerActive) {
                // Whole seconds as the HUD's countdown shows them.
                const long long ms = std::llround(std::max(0.0, static_cast<double>(director->timer)) * 1000.0);
                prep = fmt::format("{}s", ms / 1000);
            }
        }
        std::string zombies = "-";
        std::string barn = "-";
        if (const LevelController* level = game.LevelController.Get()) {
            zombies = std::to_string(level->GetEnemeisInSceneCount());
            if (const JUHealth* health = level->DestroyTarget.Get())
                barn = bh::FormatGeneral(health->Health) + "/" + bh::FormatGeneral(health->MaxHealth);
        }
        std::string gold = "-";
        if (const StatusBar* bar = game.StatusBar.Get())
            if (const CurrencyController* money = bar->Money()) gold = bh::FormatGeneral(money->CurrentMoney());
        long long placed = 0;
        for (const PlacedObject* object : world.FindAll<PlacedObject>())
            if (object->isPlaced && !object->isRemoving()) ++placed;
        std::string player = "-";
        if (const JUHealth* health = PlayerHealth(world, game)) {
            player = health->IsDead ? "KO"
                                    : bh::FormatFixed(health->Health, 0) + "/" + bh::FormatFixed(health->MaxHealth, 0);
        }
        std::string gems = "-";
        if (const StatusBar* bar = game.StatusBar.Get())
            if (const CurrencyController* wallet = bar->Gems()) gems = bh::FormatGeneral(wallet->CurrentMoney());
        std::string kills = "-";
        if (const LevelController* level = game.LevelController.Get()) {
            long long total = 0;
            for (const ZombieKillStats& entry : level->zombieStatsTracker.GetZombieKillStats()) total += entry.killCount;
            kills = std::to_string(total);
        }
        std::string gun = "-";
        std::string grenade = "-";
        if (const PlayerWeapons* loadout = world.FindFirst<PlayerWeapons>()) {
            if (const WeaponSystem::Weapon* held = loadout->CurrentGun())
                gun = fmt::format("{} {}/{}", loadout->CurrentGunName(), std::max(0, held->roundsLeft), held->magazineSize);
            if (loadout->granade)
                grenade = loadout->BombReady()
                              ? "ready"
                              : fmt::format("{}s", static_cast<long long>(std::ceil(loadout->BombSecondsLeft() - 1e-4f)));
        }
        return fmt::format(
            "[t={:>3}s] wave {}/{}  prep {}  zombies {}  barn {}  gold {}  placed {}  player {}  gems {}  kills {}  gun {}  "
            "grenade {}",
            second, wave, waveCount, prep, zombies, barn, gold, placed, player, gems, kills, gun, grenade) +
               "  ride " + Ride(world) + "  alarm " + Alarm(game) + Intro();
    }

    // "  intro STAGE" in a level with a tutorial intro; nothing in the others.
    std::string Intro() const {
        const OnTriggerTutorial* intro = intro_.Get();
        return intro ? std::string("  intro ") + OnTriggerTutorial::StageName(intro->stage()) : std::string();
    }

    // "on" while the HUD's alarm text shows (its group enabled and not transparent), else "-".
    static std::string Alarm(const Game& game) {
        const bh::UiGroup* text = game.ZombieAlarmText.Get();
        return text && text->isActiveAndEnabled() && text->alpha() > 0 ? "on" : "-";
    }

    // "NAME mm:ss" while the player drives (the drive panel's text, NAME alone without
    // one), "near NAME" while the prompt offers NAME to drive, else "-".
    static std::string Ride(const bh::World& world) {
        if (const DriveVehicles* drive = world.FindFirst<DriveVehicles>(); drive && drive->IsDriving) {
            if (const Vehicle* vehicle = drive->CurrentVehicle.Get()) {
                const auto* ride = vehicle->GetComponent<InteractableVehicle>();
                const bh::UiText* text = ride ? ride->drivingFillText.Get() : nullptr;
                return text && !text->text.empty() ? vehicle->name() + " " + text->text : vehicle->name();
            }
        }
        if (const UIInteractMessages* prompt = world.FindFirst<UIInteractMessages>();
            prompt && prompt->shown() == UIInteractMessages::Shown::Vehicle && prompt->shownTarget())
            return "near " + prompt->shownTarget()->name();
        return "-";
    }

    // The player as the registry finds it: its own record, else the entity tagged "Player"
    // (before the registry's first frame, or when it found none).
    static const JUHealth* PlayerHealth(const bh::World& world, const Game& game) {
        const LevelController* level = game.LevelController.Get();
        if (const Player* player = level ? level->Player.Get() : nullptr) {
            if (const JUHealth* health = player->health.Get()) return health;
            return player->GetComponent<JUHealth>();
        }
        const bh::Entity* tagged = world.FindWithTag("Player");
        return tagged ? tagged->GetComponent<JUHealth>() : nullptr;
    }

    float frameTime_;
    long long lastSecond_ = 0;
    bh::Handle<Game> session_;
    bh::Handle<Game> wonSession_;
    bh::Handle<WaveManager> director_;
    bh::Handle<OnTriggerTutorial> intro_;
    int level_ = -1;
    Outcome outcome_ = Outcome::None;
    double decidedAt_ = 0;  // scaled time
    bool windowShown_ = false;
};

void Emit(const std::function<void(const std::string&)>& hook, const std::string& line) {
    if (hook)
        hook(line);
    else
        std::cout << line << std::endl;
}

// A run that cannot start: one line, shown even when the log is off.
void StartError(const std::string& message) {
    bh::Log::Error("{}", message);
    if (bh::Log::ConsoleLevel() > bh::LogLevel::Error) std::cerr << message << "\n";
}

// Waits until `due`, in slices, so a signal ends the run within one slice however slow
// the pacing (a frame of 0.25 s at --speed 0.001 waits four minutes).
void PaceUntil(std::chrono::steady_clock::time_point due) {
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (!bh::ShutdownSignals::Requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= due) return;
        std::this_thread::sleep_until(std::min(due, now + kSlice));
    }
}

// What is wrong with the first build list slot that names no scene of the content, if any
// (an empty slot is one the loader could not read, kept so later indices stay).
std::optional<std::string> MissingScene(const bh::AssetDatabase& content) {
    const std::vector<std::string> list = content.BuildList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].empty()) return fmt::format("has no scene name at scenes[{}]", i);
        if (!content.FindScene(list[i]))
            return fmt::format("names the scene \"{}\", which the content does not hold", list[i]);
    }
    return std::nullopt;
}

// The --input script, read whole before anything starts; nullopt, with what is wrong in
// `problem`, when the file cannot be read. Bad lines are the script's own business: they
// are logged as "file:line: problem" and left out.
std::optional<bh::InputScript> ReadInputScript(const std::string& path, std::string& problem) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        problem = "there is no such file";
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        problem = "it is a folder, not a file";
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        problem = "it is not a regular file";
        return std::nullopt;
    }
    std::string text;
    if (bh::ReadFile(path, text) != bh::ReadStatus::Ok) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    return bh::InputScript::Parse(text, path);
}

// Hands the script to the input between the frames where the run's first level session
// appears and its first frame, so the script's clock starts at that frame.
class ScriptStart {
public:
    explicit ScriptStart(std::optional<bh::InputScript> script) : script_(std::move(script)) {}

    void BeforeFrame(bh::World& world, float frameTime) {
        if (!script_ || !Game::Instance()) return;
        world.Service<bh::Input>().PlayScript(std::move(*script_), world.time().unscaledTime + frameTime);
        script_.reset();
    }
    bool pending() const { return script_.has_value(); }

private:
    std::optional<bh::InputScript> script_;
};

}  // namespace

int Run(const Options& o, const RunHooks& hooks) {
    bh::Log::SetConsoleLevel(o.logLevel);
    bh::Random::Seed(o.seed);

    // Before the data folder is touched: a run without its script would play something
    // else than was asked for.
    std::optional<bh::InputScript> script;
    if (!o.inputScript.empty()) {
        std::string problem;
        script = ReadInputScript(o.inputScript, problem);
        if (!script) {
            StartError(fmt::format("barnhold: --input: cannot read the input script \"{}\": {}", o.inputScript,
                                   problem));
            return 2;
        }
    }

    bh::DataFolder data(bh::DataFolder::Resolve(o.dataDir));
    // Before anything reads the folder: a second game on it would race the first over the
    // same temporary file, and a folder that cannot be written would lose this run's progress.
    std::string lockError;
    const bh::DataFolderLock lock = bh::DataFolderLock::Acquire(data.Root(), lockError);
    if (!lock.Held()) {
        StartError("barnhold: cannot start: " + lockError);
        return 1;
    }
    const bh::UseDataFolder useData(data);
    bh::SettingsStore settings(data.PathOf(bh::SettingsStore::kDefaultFileName));
    bh::SettingsStore::SetCurrent(&settings);
    bh::ShutdownSignals::Reset();
    bh::ShutdownSignals::Install();

    bh::AssetDatabase content;
    bh::AssetDatabase::SetCurrent(&content);
    auto loaded = content.LoadFolder(o.assetsDir);
    if (!loaded.ok) {
        for (const auto& e : loaded.errors) bh::Log::Error("{}", e);
        StartError(fmt::format("barnhold: cannot start: the game's content in \"{}\" could not be loaded", o.assetsDir));
        bh::ShutdownSignals::Uninstall();
        bh::SettingsStore::SetCurrent(nullptr);
        bh::AssetDatabase::SetCurrent(nullptr);
        return 1;
    }

    SessionWatch watch(o.frameTime);
    WatchedSdks sdks(data);
    sdks.onLevelComplete = [&watch] { watch.NoteWin(); };
    bh::ScopedSdks sdkScope(sdks);
    // The addresses key the subscriptions.
    Launcher::OnProgressText.Subscribe([&hooks](const std::string& text) { Emit(hooks.loadingText, text); }, &hooks);
    TypewriterPanel::OnTextTyped.Subscribe(
        [&hooks](const std::string& panel, const std::string& text) { Emit(hooks.textLine, "text " + panel + ": " + text); },
        &hooks);

    int status = 0;
    {
        bh::World world;
        // A player's device always has its controls: the character and camera read them
        // from the first frame, whether or not a script drives them.
        world.Service<bh::Input>();
        bh::InstallSceneSource(world, content);
        world.scenes().AddStartupHook([] { EventAnalyticsActivator::Activate(); });
        const int sceneCount = world.scenes().sceneCount();
        if (sceneCount == 0) {
            StartError(fmt::format("barnhold: cannot start: the build list in \"{}\" names no scene", o.assetsDir));
            status = 1;
        } else if (std::optional<std::string> missing = MissingScene(content)) {
            StartError(fmt::format("barnhold: cannot start: the build list in \"{}\" {}", o.assetsDir, *missing));
            status = 1;
        } else if (o.level != -1 && (o.level < LevelManager::kMenuIndex || o.level >= sceneCount)) {
            const std::string message = fmt::format(
                "barnhold: --level {} names no menu or level of the build list in \"{}\", which holds build "
                "indices 0 to {}; --level takes {} (the menu) to {}",
                o.level, o.assetsDir, sceneCount - 1, LevelManager::kMenuIndex, sceneCount - 1);
            StartError(message);
            status = 2;
        } else {
            world.scenes().Start(0);
            if (o.level != -1) {
                // Made before the loading screen's first frame, which then finds it.
                if (LevelManager* levels = LevelManager::Instance(world)) levels->continueTarget = o.level;
            }
            ScriptStart scriptStart(std::move(script));
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            uint64_t frames = 0;
            while (!bh::ShutdownSignals::Requested()) {
                if (o.seconds > 0 && world.time().unscaledTime + o.frameTime / 2 >= o.seconds) break;
                scriptStart.BeforeFrame(world, o.frameTime);
                world.Step(o.frameTime);
                ++frames;
                const bool goOn = !hooks.afterFrame || hooks.afterFrame(world);
                if (std::optional<std::string> line = watch.Observe(world)) Emit(hooks.statusLine, *line);
                if (!goOn) break;
                if (o.untilOutcome && watch.OutcomeWindowShown()) {
                    bh::Log::Info("Stopping: the level's outcome is decided and its window shows");
                    break;
                }
                if (!o.maxSpeed) {
                    PaceUntil(start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(frames * o.frameTime / o.speed)));
                }
            }
            if (bh::ShutdownSignals::Requested()) bh::Log::Info("Stopping: asked to by a signal");
            if (scriptStart.pending())
                bh::Log::Warning("barnhold: --input: no level session started, so the input script never played");
            if (hooks.runEnd) hooks.runEnd(world);
            Emit(hooks.outcomeLine, watch.OutcomeLine());
        }
    }
    Launcher::OnProgressText.UnsubscribeKey(&hooks);
    TypewriterPanel::OnTextTyped.UnsubscribeKey(&hooks);
    // A start that failed ran nothing, so nothing is written.
    if (status == 0) settings.Save();
    bh::ShutdownSignals::Uninstall();
    bh::SettingsStore::SetCurrent(nullptr);
    bh::AssetDatabase::SetCurrent(nullptr);
    return status;
}

}  // namespace barnhold
