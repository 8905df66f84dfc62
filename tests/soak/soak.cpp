// The soak program: plays the game's levels back to back in one process and one world, as a
// player going from level to level would, each to its outcome, cycling a table of plays
// (a scene, the scripted input that plays it or none, the outcome it must end with), and
// reports after every play what could grow: entities alive, the object pools' copies and
// the resident memory. scripts/soak.sh runs it under the sanitizers and reads its verdict.
//
//   barnhold_soak [--plays N] [--seed S] [--data-dir DIR] [--log-level L]
//                 [--trace DIR [--dump-frame F]]
//
// --trace writes DIR/play-N.txt, a line after every frame of play N's session (the frame
// from the session's first, the digest, the fixed steps' lag behind the frame), to find the
// frame where two plays of a line part; --dump-frame F adds DIR/play-N-frame-F.txt,
// what the digest holds after frame F (app/digest.h), to find what parted there.
//
// One line per play:
//   play 7  Level1  victory (expected victory)  game 124.2 s  entities 302 -> 784  pools 11/0 -> 14/77
//       rss 21.0 MB  heap 9.4 MB  digest 8e5fbd72f8ee6361                    (one line, wrapped here)
// Entities alive and pools (11 pools holding 0 copies) at the session's first frame, then at
// its outcome (14 pools, 77 copies); at the outcome the resident memory, the bytes malloc
// has handed out (0 under the sanitizers) and the state digest (app/digest.h).
// Then "Verdict: pass" or "Verdict: fail" and a line per fault; the exit status is 0 only
// for a pass.
//
// What a pass means:
//  - every play ended with its expected outcome within kMaxPlaySeconds of game time;
//  - a line replays the same game: every play of a line ends with the digest of the line's
//    play before it (but the very first play, which came through the boot scene). So
//    nothing an earlier play left behind changes a later one;
//  - no play starts (at its session's first frame, the level as loaded plus whatever the
//    earlier plays left) or ends with more entities, or with a pool holding more copies,
//    than the same line's play of the reference round, its last play at or before play 10;
//  - with more than 10 plays, resident memory after the last play within 10 % of that
//    after play 10.
// Replaying the same game takes the random numbers seeded again as each later play is asked
// for; the engine sees to the rest (a load brings the fixed steps into phase with the frame
// and starts the scene's clock, platform/core/scene.h; sound choices draw from the cosmetic
// stream, platform/core/random.h). A lost replay is found with --trace and --dump-frame.
// The runner's own loop plays: the first play is its --level and --input, every later one is
// loaded from the outcome hook through the level manager (LevelManager::LoadLevel, the road a
// win's or a defeat's buttons take), and its script starts at the new session's first frame,
// as --input starts the first.
//
// The table: the levels of the build list (every scene from LevelManager::kFirstLevelIndex
// on) each need a winning line, and a level of the build list without one is an error, so a
// new level cannot slip past the soak.
#include "digest.h"
#include "options.h"
#include "runner.h"

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/pool/pool.h"
#include "platform/storage/files.h"
#include "platform/storage/json_file.h"
#include "session/game.h"
#include "session/level_manager.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using barnhold::Game;

struct Play {
    const char* scene;
    const char* script;  // under tests/data; null plays no input
    const char* outcome; // "victory" or "defeat"
};

// The shipped plan scripts win; no input loses. One line a play; a new level adds its win.
const Play kPlays[] = {
    {"Level1", "input/first_level_towers.jsonl", "victory"},
    {"Level1", nullptr, "defeat"},
    {"Level2", "input/towers_plan.jsonl", "victory"},
    {"Level2", nullptr, "defeat"},
    {"Level3", "input/last_level_towers.jsonl", "victory"},
    {"Level3", nullptr, "defeat"},
    {"Tutorial", "input/tutorial.jsonl", "victory"},
};
constexpr int kLines = static_cast<int>(std::size(kPlays));
// A stop for a play that would never end (the longest level takes about 300 s).
constexpr double kMaxPlaySeconds = 1500;
constexpr int kReferencePlay = 10;

// Entities and pools at one moment.
struct Census {
    size_t entities = 0;
    std::map<std::string, int> pools;  // copies by pool name

    int Copies() const {
        int copies = 0;
        for (const auto& [name, n] : pools) copies += n;
        return copies;
    }
};

struct Result {
    int line = 0;
    std::string outcome;  // "victory", "defeat", "none" or "timed out"
    double seconds = 0;
    // At the session's first frame: the level as loaded, with all that earlier plays left.
    Census start;
    // At the outcome: what the play grew to, which varies a little from play to play.
    Census end;
    double rssMb = 0;
    double heapMb = 0;
    uint64_t digest = 0;
};

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The bytes malloc has handed out and not had back (0 under the sanitizers, whose allocator
// keeps no such count): beside the resident memory it tells retained data from fragmentation.
double HeapMb() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

Census Count(const bh::World& world) {
    Census census;
    census.entities = world.EntityCount();
    if (const bh::PoolRegistry* pools = world.FindService<bh::PoolRegistry>())
        for (const bh::ObjectPool* pool : pools->All()) census.pools[pool->PoolName()] += pool->TotalCount();
    return census;
}

std::optional<std::vector<std::string>> BuildList(const fs::path& assets) {
    std::string text;
    if (bh::ReadFile(assets / "build.json", text) != bh::ReadStatus::Ok) return std::nullopt;
    const std::optional<nlohmann::json> doc = bh::ParseJson(text);
    if (!doc || !doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& scene : (*doc)["scenes"]) list.push_back(scene.is_string() ? scene.get<std::string>() : "");
    return list;
}

// Faults of the table against the build list; fills each line's build index.
std::vector<std::string> CheckTable(const std::vector<std::string>& list, std::vector<int>& index) {
    std::vector<std::string> faults;
    for (const Play& play : kPlays) {
        const auto at = std::find(list.begin(), list.end(), play.scene);
        index.push_back(at == list.end() ? -1 : static_cast<int>(at - list.begin()));
        if (index.back() < barnhold::LevelManager::kFirstLevelIndex)
            faults.push_back(fmt::format("the table's scene \"{}\" is no level of the build list", play.scene));
    }
    for (size_t i = barnhold::LevelManager::kFirstLevelIndex; i < list.size(); ++i) {
        const bool won = std::any_of(std::begin(kPlays), std::end(kPlays), [&](const Play& p) {
            return list[i] == p.scene && std::string(p.outcome) == "victory";
        });
        if (!won) faults.push_back(fmt::format("the build list's level \"{}\" has no winning play in the table", list[i]));
    }
    return faults;
}

std::string PlayLine(int number, const Result& r) {
    return fmt::format("play {}  {}  {} (expected {})  game {:.1f} s  entities {} -> {}  pools {}/{} -> {}/{}  "
                       "rss {:.1f} MB  heap {:.1f} MB  digest {:016x}",
                       number, kPlays[r.line].scene, r.outcome, kPlays[r.line].outcome, r.seconds, r.start.entities,
                       r.end.entities, r.start.pools.size(), r.start.Copies(), r.end.pools.size(), r.end.Copies(),
                       r.rssMb, r.heapMb, r.digest);
}

std::vector<std::string> Verdict(const std::vector<Result>& results, int asked) {
    std::vector<std::string> faults;
    if (static_cast<int>(results.size()) < asked)
        faults.push_back(fmt::format("only {} of {} plays ran", results.size(), asked));
    const int reference = std::min<int>(kReferencePlay, static_cast<int>(results.size()));
    std::map<int, const Result*> referenceOf;  // table line -> its play of the reference round
    for (int p = 0; p < reference; ++p) referenceOf[results[p].line] = &results[p];
    for (size_t p = 0; p < results.size(); ++p) {
        const Result& r = results[p];
        const int number = static_cast<int>(p) + 1;
        if (r.outcome != kPlays[r.line].outcome)
            faults.push_back(fmt::format("play {} ({}) ended {}, not {}", number, kPlays[r.line].scene, r.outcome,
                                         kPlays[r.line].outcome));
        const auto ref = referenceOf.find(r.line);
        if (ref == referenceOf.end()) continue;  // a line first played after the reference round
        for (const auto& [when, census, base] : {std::tuple{"starts", &r.start, &ref->second->start},
                                                  std::tuple{"ends", &r.end, &ref->second->end}}) {
            if (census->entities > base->entities)
                faults.push_back(fmt::format("play {} {} with {} entities, more than the {} of its line's reference "
                                             "play",
                                             number, when, census->entities, base->entities));
            for (const auto& [name, n] : census->pools) {
                const auto was = base->pools.find(name);
                const int before = was == base->pools.end() ? 0 : was->second;
                if (n > before)
                    faults.push_back(fmt::format("play {} {} with pool \"{}\" holding {} copies, more than the {} of "
                                                 "its line's reference play",
                                                 number, when, name, n, before));
            }
        }
    }
    // A line replays the same game: each play of it has its previous play's digest, except
    // that the very first play came through the boot scene rather than a level's load.
    std::map<int, size_t> previous;
    for (size_t p = 0; p < results.size(); ++p) {
        const Result& r = results[p];
        if (const auto at = previous.find(r.line); at != previous.end() && at->second != 0 &&
                                                   results[at->second].digest != r.digest)
            faults.push_back(fmt::format("play {} ({}) ended in another state (digest {:016x}) than play {} of the same "
                                         "line ({:016x})",
                                         p + 1, kPlays[r.line].scene, r.digest, at->second + 1,
                                         results[at->second].digest));
        previous[r.line] = p;
    }
    if (static_cast<int>(results.size()) > kReferencePlay) {
        const double base = results[kReferencePlay - 1].rssMb;
        const double last = results.back().rssMb;
        if (last > base * 1.10 || last < base * 0.90)
            faults.push_back(fmt::format("resident memory after play {} is {:.1f} MB, not within 10 % of the {:.1f} MB "
                                         "after play {}",
                                         results.size(), last, base, kReferencePlay));
    }
    return faults;
}

}  // namespace

int main(int argc, char** argv) {
    int plays = kLines;
    uint64_t seed = 1;
    std::string dataDir;
    std::string logLevel = "error";
    CLI::App app{"Plays the game's levels back to back in one process and reports what grows.", "barnhold_soak"};
    app.add_option("--plays", plays, "Plays to run, cycling the table")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "Seed of every play's random numbers");
    app.add_option("--data-dir", dataDir, "Data folder (default: a fresh one, removed at the end)");
    app.add_option("--log-level", logLevel, "info, warning, error or off");
    std::string traceDir;
    int dumpFrame = -1;
    app.add_option("--trace", traceDir, "Folder for each play's digest after every frame");
    app.add_option("--dump-frame", dumpFrame, "With --trace: every entity's state after this frame of each play")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    const fs::path assets = BARNHOLD_ASSETS_DIR;
    const std::optional<std::vector<std::string>> list = BuildList(assets);
    if (!list) {
        std::cerr << "barnhold_soak: cannot read the build list " << (assets / "build.json") << "\n";
        return 2;
    }
    std::vector<int> index;
    if (const std::vector<std::string> faults = CheckTable(*list, index); !faults.empty()) {
        for (const std::string& f : faults) std::cerr << "barnhold_soak: " << f << "\n";
        return 2;
    }
    std::vector<std::optional<bh::InputScript>> scripts;
    for (const Play& play : kPlays) {
        scripts.emplace_back();
        if (!play.script) continue;
        const fs::path file = fs::path(BARNHOLD_TEST_DATA_DIR) / play.script;
        std::string text;
        if (bh::ReadFile(file, text) != bh::ReadStatus::Ok) {
            std::cerr << "barnhold_soak: cannot read the script " << file << "\n";
            return 2;
        }
        scripts.back() = bh::InputScript::Parse(text, file.string());
    }

    const bool ownFolder = dataDir.empty();
    if (ownFolder) dataDir = (fs::temp_directory_path() / fmt::format("barnhold-soak-{}", ::getpid())).string();

    barnhold::Options o;
    o.dataDir = dataDir;
    o.assetsDir = assets.string();
    o.seed = seed;
    o.frameTime = 1.0f / 32;
    o.maxSpeed = true;
    o.untilOutcome = true;
    o.recordAudio = false;  // as the game runs; the record is for tests
    o.level = index[0];
    if (kPlays[0].script) o.inputScript = (fs::path(BARNHOLD_TEST_DATA_DIR) / kPlays[0].script).string();
    if (!bh::Log::ParseLevel(logLevel, o.logLevel)) {
        std::cerr << "barnhold_soak: --log-level takes info, warning, error or off\n";
        return 2;
    }

    std::vector<Result> results;
    int line = 0;                  // the table line playing now
    bool scriptDue = false;        // a later play's script waits for its session
    bool loadDue = false;          // the next play's load waits for its frame
    bh::Handle<Game> session;
    double sessionStart = 0;
    barnhold::RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.statusLine = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    Census atStart;
    std::ofstream trace;
    int traceFrame = 0;
    auto traceFrameDone = [&](const bh::World& world) {
        if (traceDir.empty() || !session.Get()) return;
        const int play = static_cast<int>(results.size()) + 1;
        if (traceFrame == 0) trace = std::ofstream(fs::path(traceDir) / fmt::format("play-{}.txt", play));
        trace << traceFrame << ' ' << fmt::format("{:016x}", barnhold::StateDigest(world)) << ' '
              << fmt::format("{:.6f}", world.time().frameTime - world.time().fixedTime) << '\n';
        if (traceFrame == dumpFrame) {
            std::ofstream(fs::path(traceDir) / fmt::format("play-{}-frame-{}.txt", play, dumpFrame))
                << barnhold::StateDigestText(world) << '\n';
        }
        ++traceFrame;
    };
    auto record = [&](bh::World& world, std::string outcome) {
        Result r;
        r.line = line;
        r.outcome = std::move(outcome);
        r.seconds = world.time().unscaledTime - sessionStart;
        r.start = atStart;
        r.end = Count(world);
        r.rssMb = ResidentMb();
        r.heapMb = HeapMb();
        r.digest = barnhold::StateDigest(world);
        results.push_back(r);
        std::cout << PlayLine(static_cast<int>(results.size()), r) << std::endl;
    };
    hooks.afterFrame = [&](bh::World& world) {
        Game* game = Game::Instance();
        if (game && game != session.Get()) {
            session = game;
            sessionStart = world.time().unscaledTime;
            atStart = Count(world);
            traceFrame = 0;
            if (scriptDue && scripts[line])
                world.Service<bh::Input>().PlayScript(*scripts[line], world.time().unscaledTime + o.frameTime);
            scriptDue = false;
        }
        if (loadDue) {  // the frame after the outcome, as a window's button would
            loadDue = false;
            scriptDue = true;
            barnhold::LevelManager* levels = barnhold::LevelManager::Instance(world);
            if (!levels) return false;
            bh::Random::Seed(seed);
            levels->LoadLevel(index[line]);
            return true;
        }
        traceFrameDone(world);
        if (session.Get() && world.time().unscaledTime - sessionStart > kMaxPlaySeconds) {
            record(world, "timed out");
            return false;
        }
        return true;
    };
    hooks.outcomeShown = [&](bh::World& world, const std::string& outcomeLine) {
        // "Outcome: victory (level 3)"
        std::string outcome = outcomeLine.substr(outcomeLine.find(": ") + 2);
        outcome = outcome.substr(0, outcome.find(' '));
        record(world, outcome);
        if (static_cast<int>(results.size()) >= plays) return false;
        line = static_cast<int>(results.size()) % kLines;
        loadDue = true;
        // As LoadLevel does first; a defeat may have stopped the clock, which must run to align.
        world.SetTimeScale(1);
        return true;
    };

    const int status = barnhold::Run(o, hooks);
    if (ownFolder) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    if (status != 0) {
        std::cout << "Verdict: fail\n  the run ended with status " << status << "\n";
        return 1;
    }
    const std::vector<std::string> faults = Verdict(results, plays);
    std::cout << (faults.empty() ? "Verdict: pass" : "Verdict: fail") << "\n";
    for (const std::string& f : faults) std::cout << "  " << f << "\n";
    return faults.empty() ? 0 : 1;
}
