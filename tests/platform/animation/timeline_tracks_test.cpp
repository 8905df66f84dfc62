/*
 * Checks that timeline tracks pose the entities bound to them, and that faulty track data is
 * reported and left out while the rest still loads. Key data goes from JSON into a TimelineAsset,
 * whose tracks turn a time into a position, a rotation and an optional fov. A TimelinePlayer then
 * matches tracks to entities through its bindings by track name and writes the pose whenever its
 * playhead moves, by a frame or by SetTime. Some tests go through a player, while others sample a
 * track or parse JSON directly. One step is 1/64 s.
 */
#include "animation_fixture.h"

#include "platform/animation/timeline.h"
#include "platform/render/camera.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace bh {
namespace {

constexpr float kFrame = 1.0f / 64.0f;

// A flight of 4 s: the position moves 8 m along +Z and the view turns 90 degrees about Y
// over the first 2 s, then drops 2 m over the next 2 s; the fov keys sit at 0 and 4 with a
// key between them that carries none.
const char* kFlight = R"({"type": "Timeline", "name": "Flight", "duration": 6, "signals": [
    {"time": 1, "op": "Hit", "arg": 1}, {"time": 5, "op": "Hit", "arg": 5}],
  "tracks": [{"name": "Camera", "keys": [
    {"time": 0, "position": [0, 4, 0], "rotation": [0, 0, 0], "fov": 60},
    {"time": 2, "position": [0, 4, 8], "rotation": [0, 90, 0]},
    {"time": 4, "position": [0, 2, 8], "rotation": [0, 90, 0], "fov": 20}]},
   {"name": "Extra", "keys": [{"time": 0, "position": [1, 1, 1], "rotation": [0, 0, 0]}]}]})";

// Each test gets its own fixture, so assets, entities and the log counts checked below do not
// carry over from one test to the next.
class TimelineTracksTest : public test::AnimationFixture {
protected:
    std::shared_ptr<TimelineAsset> Asset(const std::string& json, const std::string& name) {
        EXPECT_TRUE(fx.AddAssets(name + ".json", json).ok);
        return fx.assets().Get<TimelineAsset>("Timeline", name);
    }
    // Compares by distance and by angle, since interpolated poses carry rounding error and a
    // rotation can be held as either of two quaternions of opposite sign. The trace text tells
    // apart the several calls made within one test.
    static void ExpectAt(const Entity& e, const Vec3& p, float yaw, const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_NEAR(Distance(e.transform().position(), p), 0, 1e-4f);
        EXPECT_NEAR(Angle(e.transform().rotation(), Euler(0, yaw, 0)), 0, 0.01f);
    }
};

TEST_F(TimelineTracksTest, BoundEntitiesFollowTheKeysOnAdvanceAndSetTime) {
    auto asset = Asset(kFlight, "Flight");
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->tracks.size(), 2u);
    Entity& cutscene = fx.Create("Cutscene");
    auto& probe = cutscene.AddComponent<test::AnimProbe>();
    auto& player = cutscene.AddComponent<TimelinePlayer>();
    player.timeline = asset;
    player.endMode = TimelineEndMode::None;
    Entity& camEntity = fx.Create("Flyer");
    // A position no key comes near, so an unposed entity is easy to tell from a posed one.
    camEntity.transform().SetPosition(Vec3(50, 50, 50));
    auto& cam = camEntity.AddComponent<Camera>();
    Entity& extra = fx.Create("Extra");
    player.bindings["Camera"] = &camEntity;
    player.bindings["Extra"] = &extra;

    // Not posed before anything moves the playhead.
    player.Play();
    EXPECT_EQ(camEntity.transform().position(), Vec3(50, 50, 50));

    fx.Step(64);  // 1 s: halfway along the first pair of keys
    // Time 1 is halfway between the keys at 0 and 2: z = 8 / 2 = 4 and yaw = 90 / 2 = 45.
    ExpectAt(camEntity, Vec3(0, 4, 4), 45, "1 s");
    // fov: linear from the key at 0 to the key at 4; the key between holds nothing.
    EXPECT_NEAR(cam.fieldOfView, 50, 1e-4f);
    // A track with one key has nothing to interpolate, so the exact comparison holds.
    EXPECT_EQ(extra.transform().position(), Vec3(1, 1, 1));
    EXPECT_EQ(probe.calls, std::vector<std::string>{"Hit:1"});

    // A set time poses at once and fires nothing.
    player.SetTime(3);
    // Halfway from the key at 2 to the key at 4: y falls from 4 to 3. The fov is 60 - 40 * 3/4 =
    // 30.
    ExpectAt(camEntity, Vec3(0, 3, 8), 90, "set to 3 s");
    EXPECT_NEAR(cam.fieldOfView, 30, 1e-4f);
    EXPECT_EQ(probe.calls.size(), 1u);

    // Past the last key: held there, signals as before.
    fx.Step(128);  // 5 s
    ExpectAt(camEntity, Vec3(0, 2, 8), 90, "5 s");
    EXPECT_NEAR(cam.fieldOfView, 20, 1e-4f);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Hit:1", "Hit:5"}));

    // The end with mode "none" stops at 0 but leaves the entity at the end's pose.
    camEntity.transform().SetPosition(Vec3(9, 9, 9));
    fx.Step(64);
    EXPECT_FALSE(player.isPlaying());
    // The playhead is back at 0, yet the entity must not be posed from the keys at 0; that would
    // put it at (0, 4, 0).
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
    ExpectAt(camEntity, Vec3(0, 2, 8), 90, "ended");

    // Stop leaves the entity where it is.
    player.Play();
    fx.Step(32);
    // A quarter of the way through the first pair: z = 8 / 4 = 2 and yaw = 90 / 4 = 22.5.
    ExpectAt(camEntity, Vec3(0, 4, 2), 22.5f, "0.5 s");
    player.Stop();
    fx.Step(8);
    ExpectAt(camEntity, Vec3(0, 4, 2), 22.5f, "stopped");
    // Both tracks are bound, so neither the load nor the playback may warn about this timeline.
    EXPECT_FALSE(fx.log().Contains(LogLevel::Warning, "Flight"));
}

// Samples the track directly, without a player. Two keys at time 2 form the cut: just before it
// the first one is the target, and from 2 onwards the second one is the start.
TEST_F(TimelineTracksTest, HeldAtTheFirstKeyBeforeItAndACutBetweenTwoKeysAtOneTime) {
    auto asset = Asset(R"({"type": "Timeline", "name": "Cut", "duration": 4, "tracks": [{"name": "T", "keys": [
        {"time": 1, "position": [0, 0, 0], "rotation": [0, 0, 0]},
        {"time": 2, "position": [0, 0, 10], "rotation": [0, 0, 0]},
        {"time": 2, "position": [5, 0, 0], "rotation": [0, 180, 0]},
        {"time": 3, "position": [5, 0, 10], "rotation": [0, 180, 0]}]}]})",
                       "Cut");
    ASSERT_TRUE(asset);
    // Equal times must keep their written order. With the two keys at 2 swapped, sampling at 1.5
    // would give (2.5, 0, 0) instead of (0, 0, 5).
    const TimelineTrack& t = asset->tracks.at(0);
    struct Case {
        double time;
        Vec3 position;
        float yaw;
    };
    const Case cases[] = {{0, {0, 0, 0}, 0},     {0.5, {0, 0, 0}, 0},   {1.5, {0, 0, 5}, 0},
                          {2, {5, 0, 0}, 180}, {2.5, {5, 0, 5}, 180}, {4, {5, 0, 10}, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const TimelineTrack::Pose pose = t.Sample(c.time);
        EXPECT_NEAR(Distance(pose.position, c.position), 0, 1e-5f);
        EXPECT_NEAR(Angle(pose.rotation, Euler(0, c.yaw, 0)), 0, 0.01f);
        // No key here has an fov, so the pose reports none instead of a made-up number that would
        // overwrite a camera's setting.
        EXPECT_FALSE(pose.fov.has_value());
    }
}

TEST_F(TimelineTracksTest, UnboundTracksWarnOncePerPlayerAndSignalsStillFire) {
    auto asset = Asset(kFlight, "Flight");
    Entity& cutscene = fx.Create("Cutscene");
    auto& probe = cutscene.AddComponent<test::AnimProbe>();
    auto& player = cutscene.AddComponent<TimelinePlayer>();
    player.timeline = asset;
    Entity& gone = fx.Create("Gone");
    // Three ways to mismatch: "Camera" is bound to an entity that is then destroyed, "Extra" has
    // no binding, and "Nowhere" matches no track.
    player.bindings["Camera"] = &gone;
    player.bindings["Nowhere"] = &gone;
    fx.world().Destroy(gone);
    // Lets the world run a frame after Destroy, so the binding no longer leads to an entity when
    // playback begins.
    fx.Step();
    player.Play();
    fx.Step(96);
    // Another pose attempt after 96 frames of them; the counts below must still be 1. The playhead
    // stood at 1.5, so only the signal at 1 has fired.
    player.SetTime(0.25);
    EXPECT_EQ(probe.calls, std::vector<std::string>{"Hit:1"});
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "track \"Camera\" has no bound entity"), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "track \"Extra\" has no bound entity"), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "binding \"Nowhere\" names no track"), 1);

    // Another player of the same timeline says so again for itself.
    auto& second = fx.Create("Second").AddComponent<TimelinePlayer>();
    second.timeline = asset;
    // SetTime alone is enough to raise the warning, without Play(). The count of 2 shows that the
    // once-only memory belongs to the player and not to the asset.
    second.SetTime(1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "track \"Camera\" has no bound entity"), 2);
}

TEST_F(TimelineTracksTest, BindingsLoadFromSceneDataAndFollowTemplateCopies) {
    Asset(kFlight, "Flight");
    ASSERT_TRUE(fx.AddAssets("rig.json", R"({"template": "FlightRig", "root": {"name": "Rig",
        "components": [{"type": "TimelinePlayer", "timeline": "@Timeline/Flight", "endMode": "hold",
          "bindings": {"Camera": "#self/Cam", "Extra": "#self/Other"}}],
        "children": [{"name": "Cam", "components": [{"type": "Camera"}]}, {"name": "Other"}]}})")
                    .ok);
    // "#self" has to resolve within each copy. If both copies shared one target, posing the second
    // rig would move the first rig's camera.
    Entity* a = fx.Instantiate("FlightRig");
    Entity* b = fx.Instantiate("FlightRig");
    ASSERT_TRUE(a && b);
    auto* pa = a->GetComponent<TimelinePlayer>();
    auto* pb = b->GetComponent<TimelinePlayer>();
    ASSERT_TRUE(pa && pb);
    // Find gives null for a missing child, so it is tested before entity() is called; the ASSERT
    // below then ends the test cleanly.
    Entity* camA = a->transform().Find("Cam") ? &a->transform().Find("Cam")->entity() : nullptr;
    Entity* camB = b->transform().Find("Cam") ? &b->transform().Find("Cam")->entity() : nullptr;
    ASSERT_TRUE(camA && camB);
    EXPECT_EQ(pa->bindings.at("Camera").Get(), camA);
    EXPECT_EQ(pb->bindings.at("Camera").Get(), camB);
    EXPECT_EQ(pb->bindings.at("Extra").Get(), &b->transform().Find("Other")->entity());

    // The player was never started; setting its time to the second key is enough to pose its own
    // camera at (0, 4, 8), and the other rig's stays put.
    pb->SetTime(2);
    EXPECT_NEAR(Distance(camB->transform().position(), Vec3(0, 4, 8)), 0, 1e-4f);
    EXPECT_NE(camA->transform().position(), camB->transform().position());
    // Writing the bindings back must keep both entries.
    EXPECT_EQ(FieldCodec<TimelineBindings>::Write(pa->bindings).size(), 2u);

    // A bad form and a reference to nothing warn; the load goes on.
    ASSERT_TRUE(fx.LoadSceneJson(R"({"entities": [
        {"name": "Bad", "components": [{"type": "TimelinePlayer", "timeline": "@Timeline/Flight", "bindings": ["#/Bad"]}]},
        {"name": "Dangling", "components": [{"type": "TimelinePlayer", "timeline": "@Timeline/Flight",
          "bindings": {"Camera": "#/NoSuchThing"}}]}]})"));
    EXPECT_TRUE(fx.log().Contains(LogLevel::Warning, "bindings: expected"));
    auto players = fx.world().FindAll<TimelinePlayer>();
    // Two players from the templates plus two from the scene. The checks below rely on FindAll
    // listing the scene's players after the rigs', whose bindings are not empty.
    ASSERT_EQ(players.size(), 4u);
    EXPECT_TRUE(players[2]->bindings.empty());
    EXPECT_TRUE(players[3]->bindings.empty());
}

// Each case: one bad key or track, the warning it gives, and the keys left of track "T".
struct BadTrackCase {
    const char* label;
    Json tracks;
    const char* warning;
    std::vector<double> keptTimes;  // of track "T"; empty: no track "T"
};

// Builds one key; passing nullptr for an argument makes a JSON null, which leaves that field out
// altogether. NaN is a number and not null, so it does get stored.
Json Key(Json time, Json position = Json::array({0, 0, 0}), Json rotation = Json::array({0, 0, 0})) {
    Json k = Json::object();
    if (!time.is_null()) k["time"] = time;
    if (!position.is_null()) k["position"] = position;
    if (!rotation.is_null()) k["rotation"] = rotation;
    return k;
}

// A braced list of pairs that start with a string becomes a JSON object, so this yields {"name":
// ..., "keys": [...]}.
Json Track(const char* name, Json keys) { return Json{{"name", name}, {"keys", keys}}; }

// JSON text has no way to write NaN, so the cases are built as Json values and handed straight to
// FromJson. A key with a bad field is dropped whole, a track left without keys goes too, while
// keys out of order are sorted and late ones are clamped to the duration, 99 to 10.
TEST_F(TimelineTracksTest, BadTrackDataIsLeftOutWithAWarningNamingTheTimelineAndTheKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Json fovKey = Key(1);
    fovKey["fov"] = 0;
    Json nanFov = Key(1);
    nanFov["fov"] = nan;
    const BadTrackCase cases[] = {
        {"unsorted", Json::array({Track("T", Json::array({Key(2), Key(1), Key(3)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[1]: time 1 comes before the key ahead of it", {1, 2, 3}},
        {"no time", Json::array({Track("T", Json::array({Key(0), Key(nullptr)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[1]: time: expected a finite number", {0}},
        {"NaN time", Json::array({Track("T", Json::array({Key(nan), Key(1)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[0]: time: expected a finite number", {1}},
        {"no position", Json::array({Track("T", Json::array({Key(0, nullptr), Key(1)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[0]: no position; key left out", {1}},
        {"NaN position", Json::array({Track("T", Json::array({Key(0, Json::array({0, nan, 0})), Key(1)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[0]: position:", {1}},
        {"no rotation", Json::array({Track("T", Json::array({Key(0), Key(1, Json::array({0, 0, 0}), nullptr)}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[1]: no rotation; key left out", {0}},
        {"NaN rotation", Json::array({Track("T", Json::array({Key(0, Json::array({0, 0, 0}), Json::array({nan, 0, 0}))}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[0]: rotation:", {}},
        {"fov 0", Json::array({Track("T", Json::array({Key(0), fovKey}))}),
         "timeline \"Bad\", tracks[0] \"T\" keys[1]: fov: expected degrees between 0 and 180", {0}},
        {"NaN fov", Json::array({Track("T", Json::array({nanFov}))}), "keys[0]: fov: expected degrees", {}},
        {"not a key", Json::array({Track("T", Json::array({Key(0), 5}))}), "\"T\" keys[1]: a key is", {0}},
        {"late key", Json::array({Track("T", Json::array({Key(0), Key(99)}))}),
         "\"T\" keys[1]: time 99 outside the timeline; clamped", {0, 10}},
        {"no name", Json::array({Json{{"keys", Json::array({Key(0)})}}}), "timeline \"Bad\", tracks[0]: a track needs a name", {}},
        {"no keys", Json::array({Json{{"name", "T"}}}), "tracks[0] \"T\": keys: expected an array", {}},
        {"twice", Json::array({Track("T", Json::array({Key(0)})), Track("T", Json::array({Key(1)}))}),
         "tracks[1] \"T\": a second track of that name; left out", {0}},
        {"not an array", Json::object(), "timeline \"Bad\": tracks: expected an array", {}},
    };
    for (const BadTrackCase& c : cases) {
        SCOPED_TRACE(c.label);
        Json data = {{"type", "Timeline"}, {"name", "Bad"}, {"duration", 10}, {"tracks", c.tracks}};
        std::vector<std::string> warnings;
        // The warning arrives as a view, so it is copied into a string that outlives the callback.
        auto asset = TimelineAsset::FromJson(data, [&](std::string_view w) { warnings.emplace_back(w); });
        ASSERT_TRUE(asset);
        // Must come before warnings.front() is used in the failure message below, since front() on
        // an empty vector is undefined.
        ASSERT_FALSE(warnings.empty());
        bool found = false;
        // Looks for the expected text within any warning, as one fault may give several.
        for (const std::string& w : warnings) found = found || w.find(c.warning) != std::string::npos;
        EXPECT_TRUE(found) << warnings.front();
        const TimelineTrack* t = asset->FindTrack("T");
        std::vector<double> times;
        if (t)
            for (const TimelineTransformKey& k : t->keys) times.push_back(k.time);
        // A null track leaves times empty, which is what cases that lose "T" expect. The exact
        // comparison also checks the order, so {2, 1, 3} has to come back as {1, 2, 3}.
        EXPECT_EQ(times, c.keptTimes);
        // Whatever is left plays without trouble.
        for (const TimelineTrack& track : asset->tracks) {
            // A NaN time fails every comparison in a key search, so this checks that sampling
            // still ends on a real key.
            const TimelineTrack::Pose pose = track.Sample(nan);
            EXPECT_TRUE(std::isfinite(pose.position.x));
        }
    }
}

TEST_F(TimelineTracksTest, AssetWarningsReachTheLoadWithTheFileName) {
    LoadResult r = fx.AddAssets("bad_flight.json", R"({"type": "Timeline", "name": "BadFlight", "duration": 2,
        "tracks": [{"name": "Camera", "keys": [{"time": 1, "position": [0, 0, 0]}]}]})");
    // Dropped keys are warnings and not errors, so the load as a whole succeeds.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.HasWarning("timeline \"BadFlight\", tracks[0] \"Camera\" keys[0]: no rotation")) << (r.warnings.empty() ? "" : r.warnings.front());
    auto asset = fx.assets().Get<TimelineAsset>("Timeline", "BadFlight");
    ASSERT_TRUE(asset);
    // The only key had no rotation; with it gone the track has no keys and is left out, but the
    // timeline itself remains available.
    EXPECT_TRUE(asset->tracks.empty());
}

}  // namespace
}  // namespace bh
