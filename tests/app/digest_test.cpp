// The state digest (--digest) as a player's process prints it: the same seed and script give
// the same digest and status lines run to run and at any pacing, a different seed or script
// a different digest, and the committed golden digest of the first level's tower win still
// holds. Plus the fixed pieces it is built of: FNV-1a 64 and the 1e-4 rounding.
#include "digest.h"

#include "support/game_process.h"
#include "support/headless_options.h"
#include "support/temp_folder.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;
using bh::test::GameProcess;

const fs::path kRoot = fs::path(BARNHOLD_TEST_DATA_DIR).parent_path().parent_path();

TEST(Digest, TheHashIsFnv1a64AndValuesRoundOnceTo1e4) {
    struct Known {
        const char* bytes;
        uint64_t hash;
    };
    for (const Known& k : {Known{"", 0xcbf29ce484222325ull}, Known{"a", 0xaf63dc4c8601ec8cull},
                           Known{"foobar", 0x85944171f73967e8ull}}) {
        Fnv1a64 h;
        h.Bytes(k.bytes);
        EXPECT_EQ(h.Value(), k.hash) << '"' << k.bytes << '"';
    }

    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int64_t steps;
    };
    const Case cases[] = {
        {0.0, 0},          {-0.0, 0},           {1.0, 10000},   {-2.5, -25000},
        {0.00004, 0},      {-0.00004, 0},       {0.00016, 2},   {-0.00016, -2},
        {0.12345, 1235},   {-0.12345, -1235},   // halves away from zero
        {1e300, int64_t{1} << 62},            {-inf, -(int64_t{1} << 62)},
        {std::nan(""), 0x7ff8000000000000ll},
    };
    for (const Case& c : cases) EXPECT_EQ(Fnv1a64::Quantise(c.value), c.steps) << c.value;
    // A float widened exactly: 0.1f is 0.100000001..., one step of 1e-4 is 1000 of them.
    EXPECT_EQ(Fnv1a64::Quantise(0.1f), 1000);
    // -0 and +0 feed the same bytes.
    Fnv1a64 plus, minus;
    plus.Real(0.0);
    minus.Real(-0.0);
    EXPECT_EQ(plus.Value(), minus.Value());
}

TEST(Digest, ItsTextShowsWhatTwoStatesPartIn) {
    // --trace's dumps: a line per entity, so a lost replay names what differs.
    bh::test::TestWorld tw;
    tw.Create("Barn").transform().SetLocalPosition(bh::Vec3(1, 0, 0));
    bh::Entity& cart = tw.Create("Cart");
    const std::string before = StateDigestText(tw.world());
    const uint64_t digestBefore = StateDigest(tw.world());
    cart.transform().SetLocalPosition(bh::Vec3(0, 0.001f, 0));
    const std::string after = StateDigestText(tw.world());

    EXPECT_NE(StateDigest(tw.world()), digestBefore);
    EXPECT_EQ(before.substr(0, before.find('\n')), "entities 2");
    EXPECT_NE(before.find("\nBarn 1 10000 0 0 10000 0 0 0 10000 10000 10000\n"), std::string::npos) << before;
    std::vector<std::string> changed;
    std::istringstream a(before), b(after);
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
        if (x != y) changed.push_back(y);
    EXPECT_EQ(changed, std::vector<std::string>{"Cart 1 0 10 0 10000 0 0 0 10000 10000 10000"});
}

// The first level with the towers' script, a fixed length of game time, as its own process.
struct DigestRun {
    std::string out;  // everything the game printed
    std::string digest;
};

DigestRun RunLevel(const std::vector<std::string>& extra, const std::string& tag) {
    bh::test::TempFolder folder;
    std::vector<std::string> args{"--headless",   "--log-level", "off", "--digest", "--data-dir",
                                  (folder / "data").string(),   "--level",
                                  std::to_string(bh::test::ShippedBuildIndex("Level1")),
                                  "--frame-time", "0.03125"};
    args.insert(args.end(), extra.begin(), extra.end());
    GameProcess game(args, folder.Path(), tag);
    const std::optional<int> status = game.Wait(std::chrono::seconds(120));
    EXPECT_EQ(status, 0) << tag << ": " << game.Err();
    DigestRun run;
    run.out = game.Out();
    const size_t at = run.out.rfind("Digest: ");
    if (at != std::string::npos) run.digest = run.out.substr(at + 8, 16);
    EXPECT_EQ(run.digest.size(), 16u) << tag << " printed no digest:\n" << run.out;
    return run;
}

const std::string kTowers = (kRoot / "tests/data/input/first_level_towers.jsonl").string();

TEST(Digest, TheSameSeedAndScriptGiveTheSameGameAndAnotherSeedOrScriptAnother) {
    const std::vector<std::string> base{"--speed", "max", "--seconds", "40"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), base.begin(), base.end());
        return more;
    };
    const DigestRun first = RunLevel(with({"--seed", "3", "--input", kTowers}), "first");
    const DigestRun again = RunLevel(with({"--seed", "3", "--input", kTowers}), "again");
    const DigestRun seed = RunLevel(with({"--seed", "4", "--input", kTowers}), "seed");
    const DigestRun idle = RunLevel(with({"--seed", "3"}), "idle");
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.digest, first.digest);
    EXPECT_NE(seed.digest, first.digest);
    EXPECT_NE(idle.digest, first.digest);
    EXPECT_NE(idle.digest, seed.digest);
}

// The one test that takes real time: 40 s of game at four times real time. Paced or not,
// the frames are the same, so every line the game prints is too.
TEST(Digest, PacingNeverReachesGameTime) {
    const std::vector<std::string> run{"--seed", "5", "--input", kTowers, "--seconds", "40"};
    auto at = [&](const char* speed) {
        std::vector<std::string> args{"--speed", speed};
        args.insert(args.end(), run.begin(), run.end());
        return RunLevel(args, std::string("speed-") + speed);
    };
    const DigestRun fast = at("max");
    const DigestRun paced = at("4");
    EXPECT_NE(fast.out.find("[t= 40s]"), std::string::npos) << fast.out;
    EXPECT_EQ(paced.out, fast.out);
    EXPECT_EQ(paced.digest, fast.digest);
}

// tests/data/input/first_level_towers.digest: the scene, the command and the digest it gave.
TEST(Digest, TheGoldenDigestOfTheFirstLevelsTowerWinHolds) {
    const fs::path file = kRoot / "tests/data/input/first_level_towers.digest";
    std::istringstream lines(bh::test::Slurp(file));
    std::string line, scene, command, golden;
    while (std::getline(lines, line)) {
        if (line.rfind("scene: ", 0) == 0) scene = line.substr(7);
        if (line.rfind("command: ", 0) == 0) command = line.substr(9);
        if (line.rfind("digest: ", 0) == 0) golden = line.substr(8);
    }
    ASSERT_FALSE(scene.empty() || command.empty() || golden.empty()) << file << " lacks a scene, command or digest line";
    ASSERT_GE(bh::test::ShippedBuildIndex(scene), 0) << scene;

    bh::test::TempFolder folder;
    std::istringstream words(command);
    std::vector<std::string> args;
    std::string word;
    words >> word;  // the executable, as built in the plain build folder
    while (words >> word) {
        if (word == "DATA") word = (folder / "data").string();
        else if (word == "LEVEL") word = std::to_string(bh::test::ShippedBuildIndex(scene));
        else if (word.rfind("tests/", 0) == 0) word = (kRoot / word).string();
        args.push_back(word);
    }
    GameProcess game(args, folder.Path(), "golden");
    ASSERT_EQ(game.Wait(std::chrono::seconds(120)), 0) << game.Err();
    const std::string out = game.Out();
    const size_t at = out.rfind("Digest: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + 8, 16), golden)
        << "The game state at the end of " << file.filename() << "'s command changed. If that is meant (a change of "
        << "the game, its content or the first level's script), update the golden digest on purpose with "
        << "scripts/update-golden.sh and commit it with the change; otherwise the change broke determinism.";
}

}  // namespace
}  // namespace barnhold
