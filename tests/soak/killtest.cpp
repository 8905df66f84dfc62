// The kill test: starts `barnhold` again and again on one data folder and kills it with
// SIGKILL, most kills aimed into a save, then checks that every saved file parses and holds
// the last save that completed, and that the next start finds nothing to complain about.
// scripts/killtest.sh builds and runs it.
//
//   barnhold_killtest --game build/app/barnhold --kills N [--seed S] [--data-dir DIR]
//
// Rounds alternate between the first level, played by tests/data/input/kill_saves.jsonl
// (two towers, the card pack: gems, the upgrade file and the start gold and health keys,
// the barricade bought with gems, then the waves, whose win saves "SavedLevel" as the second
// level), and the second level, played by its tower plan (whose win saves "SavedLevel" as
// the third), each at --speed max with --report-saves. A first round of each kind runs
// unkilled twice and the second measures it: its saves, how long a save takes and the round. Then each kill is one of:
//  - aimed (3 in 4): at a save picked at random among the round's saves, after a random
//    delay of up to 1.25 times the median save measured, so most land while the file is
//    written (between the "Save begins" line and the rename);
//  - anywhere (1 in 4): at a random moment of the round's measured length.
// The game prints "Save begins: FILE HASH" and "Save done: FILE HASH" (app/runner.h), the
// hash being FNV-1a 64 of the new contents. After the game died, for every file ever saved:
//  - it must exist and parse as JSON (the settings with their "format" and "values");
//  - its hash must be that of the last save that completed or of the save that was in
//    flight when the kill came (which may have landed or not, never in part);
//  - no ".corrupt" copy may appear anywhere in the folder (a start that found a file it could
//    not read moves it aside), and the outboxes (sdk/*.jsonl) hold whole JSON lines only.
// Each round's log (at warning level) must hold no complaint about a saved file, so every
// start after a kill is normal; and after the last kill a final round must run unkilled to
// its win. One line of figures at the end, then "Kill test: pass" or the faults, exit 1.
#include "digest.h"

#include "platform/storage/files.h"
#include "platform/storage/json_file.h"
#include "support/spawn.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RoundKind {
    const char* scene;
    const char* script;  // under tests/data
};
const RoundKind kKinds[] = {{"Level1", "input/kill_saves.jsonl"}, {"Level2", "input/towers_plan.jsonl"}};

// Markers of a start that found a saved file it could not use (files.h, settings_store.h,
// upgrades.h word them so).
const char* const kComplaints[] = {"cannot be read", "kept aside", "is dropped", "not saved", "Cannot save"};

std::string Hash(std::string_view bytes) {
    barnhold::Fnv1a64 h;
    h.Bytes(bytes);
    return fmt::format("{:016x}", h.Value());
}

int BuildIndex(const std::string& scene) {
    std::string text;
    if (bh::ReadFile(fs::path(BARNHOLD_ASSETS_DIR) / "build.json", text) != bh::ReadStatus::Ok) return -1;
    const std::optional<nlohmann::json> doc = bh::ParseJson(text);
    if (!doc || !doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) return -1;
    const auto& list = (*doc)["scenes"];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == scene) return static_cast<int>(i);
    return -1;
}

// One run of the game, its standard output read line by line through a pipe.
class Game {
public:
    Game(const std::string& exe, const std::vector<std::string>& args, const fs::path& errFile) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = bh::test::SpawnProgram(exe, args, fds[1], {}, errFile.string());
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Game() {
        Kill();
        Reap();
        if (out_ >= 0) ::close(out_);
    }
    bool Started() const { return pid_ > 0; }

    // The next whole line, waiting until `due` at most; nullopt at the end of the output or
    // when `due` passed first (then TimedOut()).
    std::optional<std::string> Line(std::optional<Clock::time_point> due = std::nullopt) {
        timedOut_ = false;
        for (;;) {
            if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (ended_) return std::nullopt;
            int wait = -1;
            if (due) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
                if (left <= 0) {
                    timedOut_ = true;
                    return std::nullopt;
                }
                wait = static_cast<int>(left);
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, wait) == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                ended_ = true;
            } else {
                buffer_.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    bool TimedOut() const { return timedOut_; }

    void Kill() {
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    }
    // The exit status, or 128 + the signal that ended it.
    int Reap() {
        if (pid_ <= 0 || reaped_) return status_;
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool ended_ = false;
    bool timedOut_ = false;
    bool reaped_ = false;
    int status_ = -1;
};

// What the game said of its saves, per file (its path inside the data folder).
struct SaveState {
    std::string landed;    // hash of the last save that completed; empty before the first
    std::string inFlight;  // hash of a save begun and not reported done
};

struct Figures {
    int kills = 0, aimed = 0, inWindow = 0, landedInFlight = 0, keptOld = 0, tmpLeft = 0, completed = 0;
    std::map<std::string, int> inWindowByFile;
};

class KillTest {
public:
    KillTest(std::string exe, fs::path data, uint64_t seed) : exe_(std::move(exe)), data_(std::move(data)), rng_(seed) {}

    // Plays one round; `kill` picks when: nullopt runs it to its end.
    struct Plan {
        bool aimed = false;
        int save = 0;               // the n-th "Save begins" (from 1) when aimed
        std::chrono::microseconds delay{0};
    };

    void Round(int kind, std::optional<Plan> plan) {
        const RoundKind& k = kKinds[kind];
        const fs::path err = data_.parent_path() / "round.err";
        Game game(exe_,
                  {"--headless", "--log-level", "warning", "--speed", "max", "--report-saves", "--frame-time",
                   "0.03125", "--until-outcome", "--seconds", "600", "--data-dir", data_.string(), "--level",
                   std::to_string(BuildIndex(k.scene)), "--input",
                   (fs::path(BARNHOLD_TEST_DATA_DIR) / k.script).string()},
                  err);
        if (!game.Started()) return Fault("cannot start " + exe_);
        const auto start = Clock::now();
        std::optional<Clock::time_point> killAt;
        if (plan && !plan->aimed) killAt = start + plan->delay;
        int begun = 0;
        bool killed = false;
        std::string outcome;
        Measure measure;
        Clock::time_point beganAt{};
        for (;;) {
            std::optional<std::string> line = game.Line(killed ? std::nullopt : killAt);
            if (!line) {
                if (game.TimedOut()) {
                    game.Kill();
                    killed = true;
                    continue;
                }
                break;
            }
            if (line->rfind("Outcome: ", 0) == 0) outcome = *line;
            const bool begins = line->rfind("Save begins: ", 0) == 0;
            const bool done = line->rfind("Save done: ", 0) == 0;
            if (!begins && !done) continue;
            const std::string rest = line->substr(begins ? 13 : 11);
            const std::string file = rest.substr(0, rest.rfind(' '));
            const std::string hash = rest.substr(rest.rfind(' ') + 1);
            SaveState& state = saves_[file];
            if (begins) {
                state.inFlight = hash;
                ++begun;
                beganAt = Clock::now();
                if (plan && plan->aimed && !killed && begun == plan->save) {
                    Sleep(plan->delay);
                    game.Kill();
                    killed = true;
                }
            } else {
                state.landed = hash;
                state.inFlight.clear();
                if (!killed) measure.saveTimes.push_back(Clock::now() - beganAt);
            }
        }
        const int status = game.Reap();
        measure.saves = begun;
        measure.length = Clock::now() - start;
        if (killed) {
            ++figures_.kills;
            figures_.aimed += plan->aimed ? 1 : 0;
        } else if (status != 0) {
            Fault(fmt::format("round {} ({}) ended with status {} without a kill", rounds_, k.scene, status));
        } else {
            ++figures_.completed;
            if (outcome.rfind("Outcome: victory", 0) != 0)
                Fault(fmt::format("round {} ({}) ended \"{}\", not with a win", rounds_, k.scene, outcome));
            if (!measured_[kind]) {
                std::sort(measure.saveTimes.begin(), measure.saveTimes.end());
                if (!measure.saveTimes.empty()) measure.typicalSave = measure.saveTimes[measure.saveTimes.size() / 2];
                measured_[kind] = measure;
                std::cout << fmt::format("{} round: {} saves, a save takes {} us (median), the round {} ms", k.scene,
                                         measure.saves,
                                         std::chrono::duration_cast<std::chrono::microseconds>(measure.typicalSave).count(),
                                         std::chrono::duration_cast<std::chrono::milliseconds>(measure.length).count())
                          << std::endl;
            }
        }
        ++rounds_;
        CheckLog(err, k.scene);
        CheckFolder(killed);
    }

    void Run(int kills) {
        // Two unkilled rounds of each kind first: the second, which finds the folder as every
        // later round does (the barricade bought, the level saved), measures what kills aim at.
        for (int pass = 0; pass < 2; ++pass)
            for (int kind = 0; kind < 2; ++kind) {
                measured_[kind].reset();
                Round(kind, std::nullopt);
            }
        if (!measured_[0] || !measured_[1]) return;
        // A round may end before its kill came (a round with fewer saves than the one measured);
        // it then counts as a round run unkilled, and another round is played.
        for (int i = 0; figures_.kills < kills && i < 4 * kills; ++i) {
            const int kind = i % 2;
            const Measure& m = *measured_[kind];
            Plan plan;
            plan.aimed = std::uniform_int_distribution<int>(0, 3)(rng_) != 0 && m.saves > 0;
            if (plan.aimed) {
                plan.save = std::uniform_int_distribution<int>(1, m.saves)(rng_);
                const auto span = std::chrono::duration_cast<std::chrono::microseconds>(m.typicalSave * 5 / 4).count();
                plan.delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, std::max<long long>(span, 1))(rng_));
            } else {
                const auto span = std::chrono::duration_cast<std::chrono::microseconds>(m.length).count();
                plan.delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span)(rng_));
            }
            Round(kind, plan);
            if (figures_.kills % 50 == 0 && figures_.kills > reported_) {
                reported_ = figures_.kills;
                std::cout << fmt::format("{} kills, {} faults", figures_.kills, faults_.size()) << std::endl;
            }
        }
        // After the last kill the game must start and play as ever.
        Round(0, std::nullopt);
    }

    int Report() const {
        std::cout << fmt::format(
                         "Kills: {}  aimed at a save: {}  inside a save window: {} (",
                         figures_.kills, figures_.aimed, figures_.inWindow);
        bool first = true;
        for (const auto& [file, n] : figures_.inWindowByFile) {
            std::cout << (first ? "" : ", ") << file << " " << n;
            first = false;
        }
        std::cout << fmt::format(")  in-flight saves that landed: {}, kept the old file: {}  leftover temporary "
                                 "files: {}  unkilled rounds: {}  faults: {}",
                                 figures_.landedInFlight, figures_.keptOld, figures_.tmpLeft, figures_.completed,
                                 faults_.size())
                  << "\n";
        for (size_t i = 0; i < faults_.size() && i < 50; ++i) std::cout << "  " << faults_[i] << "\n";
        std::cout << (faults_.empty() ? "Kill test: pass" : "Kill test: fail") << std::endl;
        return faults_.empty() ? 0 : 1;
    }

private:
    struct Measure {
        int saves = 0;
        std::vector<Clock::duration> saveTimes;  // from its "Save begins" to its "Save done" line
        Clock::duration typicalSave{};           // the median of those
        Clock::duration length{};
    };

    static void Sleep(std::chrono::microseconds d) {
        timespec ts{static_cast<time_t>(d.count() / 1000000), static_cast<long>(d.count() % 1000000) * 1000};
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

    void Fault(std::string what) {
        std::cout << "FAULT: " << what << std::endl;
        faults_.push_back(std::move(what));
    }

    void CheckLog(const fs::path& err, const char* scene) {
        std::string text;
        if (bh::ReadFile(err, text) != bh::ReadStatus::Ok) return;
        for (const char* complaint : kComplaints)
            if (const size_t at = text.find(complaint); at != std::string::npos) {
                const size_t from = text.rfind('\n', at);
                const size_t to = text.find('\n', at);
                Fault(fmt::format("round {} ({}) complained: {}", rounds_ - 1, scene,
                                  text.substr(from == std::string::npos ? 0 : from + 1,
                                              to == std::string::npos ? std::string::npos : to - from - 1)));
                return;
            }
    }

    void CheckFolder(bool killed) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(data_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find(".corrupt") != std::string::npos)
                Fault("round " + std::to_string(rounds_ - 1) + " left a copy of an unreadable file: " +
                      it->path().lexically_relative(data_).string());
            if (it->path().extension() == ".jsonl") CheckOutbox(it->path());
            if (killed && it->path().extension() == ".tmp") ++figures_.tmpLeft;
        }
        for (auto& [file, state] : saves_) {
            const bool wasInFlight = !state.inFlight.empty();
            if (killed && wasInFlight) {
                ++figures_.inWindow;
                ++figures_.inWindowByFile[file];
            }
            std::string bytes;
            const bh::ReadStatus read = bh::ReadFile(data_ / file, bytes);
            if (read != bh::ReadStatus::Ok) {
                if (!state.landed.empty() || read != bh::ReadStatus::Missing)
                    Fault(fmt::format("round {}: {} is missing or unreadable", rounds_ - 1, file));
                state.inFlight.clear();
                continue;
            }
            std::string problem;
            const std::optional<nlohmann::json> doc = bh::ParseJson(bytes, &problem);
            if (!doc) {
                Fault(fmt::format("round {}: {} does not parse: {}", rounds_ - 1, file, problem));
            } else if (file == "settings.json" && !(doc->is_object() && doc->contains("format") &&
                                                     doc->contains("values") && (*doc)["values"].is_object())) {
                Fault(fmt::format("round {}: settings.json has lost its shape", rounds_ - 1));
            }
            const std::string hash = Hash(bytes);
            if (hash == state.landed) {
                if (wasInFlight) ++figures_.keptOld;
            } else if (wasInFlight && hash == state.inFlight) {
                ++figures_.landedInFlight;
                state.landed = hash;
            } else {
                Fault(fmt::format("round {}: {} holds neither the last completed save ({}) nor the one in flight "
                                  "({}), but {}",
                                  rounds_ - 1, file, state.landed, wasInFlight ? state.inFlight : "none", hash));
                state.landed = hash;
            }
            state.inFlight.clear();
        }
    }

    void CheckOutbox(const fs::path& file) {
        std::string bytes;
        if (bh::ReadFile(file, bytes) != bh::ReadStatus::Ok) return Fault("cannot read the outbox " + file.string());
        if (!bytes.empty() && bytes.back() != '\n')
            return Fault("the outbox " + file.filename().string() + " ends in the middle of a line");
        size_t from = 0;
        while (from < bytes.size()) {
            const size_t nl = bytes.find('\n', from);
            if (!bh::ParseJson(std::string_view(bytes).substr(from, nl - from)))
                return Fault("the outbox " + file.filename().string() + " holds a line that does not parse");
            from = nl + 1;
        }
    }

    std::string exe_;
    fs::path data_;
    std::mt19937_64 rng_;
    std::map<std::string, SaveState> saves_;
    std::optional<Measure> measured_[2];
    Figures figures_;
    std::vector<std::string> faults_;
    int rounds_ = 0;
    int reported_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string exe;
    int kills = 50;
    uint64_t seed = 1;
    std::string dataDir;
    CLI::App app{"Kills barnhold at random moments, most inside its saves, and checks what it saved.",
                 "barnhold_killtest"};
    app.add_option("--game", exe, "The barnhold executable")->required();
    app.add_option("--kills", kills, "How many kills")->check(CLI::NonNegativeNumber);
    app.add_option("--seed", seed, "Seed of the kill moments");
    app.add_option("--data-dir", dataDir, "Work folder (default: a fresh one, removed after a pass)");
    CLI11_PARSE(app, argc, argv);
    for (const RoundKind& k : kKinds)
        if (BuildIndex(k.scene) < 0) {
            std::cerr << "barnhold_killtest: the build list has no scene " << k.scene << "\n";
            return 2;
        }
    const bool ownFolder = dataDir.empty();
    const fs::path work = ownFolder ? fs::temp_directory_path() / fmt::format("barnhold-killtest-{}", ::getpid())
                                    : fs::path(dataDir);
    std::error_code ec;
    fs::remove_all(work / "data", ec);
    fs::create_directories(work, ec);
    KillTest test(exe, work / "data", seed);
    test.Run(kills);
    const int status = test.Report();
    if (ownFolder && status == 0) fs::remove_all(work, ec);
    if (status != 0) std::cout << "The data folder is kept in " << work << "\n";
    return status;
}
