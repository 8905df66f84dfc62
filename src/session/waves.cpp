/*
 * Runs a level from its first preparation to the end of the session. LevelWaveRoutine takes the
 * waves one at a time: a countdown that OnFrame lowers and ClickReady can cut short, an
 * announcement, the groups, then a wait until no zombie is left. Each group runs as its own
 * GroupRoutine, and activeWaveProcessCount tells the level routine when all of them have finished
 * spawning. Zombies enter through the session's spawner at a random point of the group's entrance.
 * The closing codec reads, writes and copies the entrances as scene data.
 */
#include "session/waves.h"

#include "audio/music.h"
#include "platform/animation/animation_player.h"
#include "platform/assets/asset_database.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/ui_particles.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/spawner.h"

#include <algorithm>
#include <cmath>

using namespace bh;

namespace barnhold {

namespace {
constexpr float kFadeDuration = 0.2f;
// A preparation longer than this offers the Ready button.
constexpr float kReadyButtonMinTime = 10;
constexpr float kWarningDelay = 0.2f;
constexpr float kWarningSeconds = 2;
// The spawner's delayed spawn call; a group runs at least this long after its last spawn.
constexpr float kSpawnCallDelay = 0.1f;
// Added to the chosen point, so a zombie is placed slightly above it.
const Vec3 kSpawnLift(0, 0.2f, 0);
constexpr float kSquashStep = 0.2f;

std::string SideName(Entrance side) {
    switch (side) {
        case Entrance::Front: return "Front";
        case Entrance::Right: return "Right";
        case Entrance::Left: return "Left";
        case Entrance::Back: return "Back";
    }
    // Reached when the value is none of the four sides: 7 reads as "entrance 7" in the log.
    return "entrance " + std::to_string(static_cast<int>(side));
}

std::string GroupName(const GroupSO& group) {
    std::string asset = AssetDatabase::Current().NameOf(&group);
    return asset.empty() ? group.name : asset;
}

// Input follows at once, the alpha over the fade; an earlier fade of the group is dropped.
void FadeGroup(UiGroup& group, bool shown) {
    // Set before the tween, so a panel fading out stops taking clicks at once rather than 0.2 s
    // later.
    group.interactable = shown;
    group.blocksInput = shown;
    TweenService& tweens = group.world().Service<TweenService>();
    tweens.KillTweensOf(group);
    FadeTo(tweens, group, shown ? 1.0f : 0.0f, kFadeDuration);
}

// The director's own panels; a missing one was reported on the first frame.
void Panel(const Handle<UiGroup>& group, bool shown) {
    if (group) Game::Interface(group, shown, 0, kFadeDuration);
}

// Asked for at each use instead of being kept; null without a session or a player, so callers test
// it.
BackgroundMusic* Music() {
    Game* game = Game::Instance();
    return game ? game->backgroundMusicManager.Get() : nullptr;
}

// Goes depth first and leaves the parent itself out. An inactive child takes its whole subtree
// with it, while an active child that has children counts as a point as well as they do.
void CollectActiveDescendants(Transform& parent, std::vector<Handle<Transform>>& out) {
    for (Entity* child : parent.children()) {
        if (!child->activeInHierarchy()) continue;
        out.emplace_back(&child->transform());
        CollectActiveDescendants(child->transform(), out);
    }
}
}  // namespace

// ---- LevelEntrance ----

void WaveManager::LevelEntrance::Initialize() {
    // Emptied first, so initializing again does not list the points twice.
    spawnPoints.clear();
    if (Transform* root = PointTransform.Get())
        CollectActiveDescendants(*root, spawnPoints);
    else
        Log::Warning("WaveManager: the {} entrance has no PointTransform", SideName(side));
}

// Counts the live points, draws a number below that count, then walks to that live point, so each
// has the same chance however many have been destroyed. With four handles of which the second is
// dead, a draw of 1 passes the first, skips the second and returns the third.
Vec3 WaveManager::LevelEntrance::GetRandomSpawnPoint() const {
    int live = 0;
    for (const Handle<Transform>& p : spawnPoints) live += p ? 1 : 0;
    if (live > 0) {
        int pick = Random::Range(0, live);
        for (const Handle<Transform>& p : spawnPoints) {
            if (!p) continue;
            if (pick-- == 0) return p->position();
        }
    }
    // Reached when no live point is left, or none was ever found; the root itself then serves.
    if (Transform* root = PointTransform.Get()) return root->position();
    Log::Warning("WaveManager: the {} entrance has no spawn point; spawning at the origin", SideName(side));
    return Vec3(0);
}

void WaveManager::LevelEntrance::Indicator(bool value) const {
    // There is nothing to switch off here: false leaves a playing sign as it is.
    if (!value) return;
    Entity* sign = GateSign.Get();
    AnimationPlayer* player = sign ? sign->GetComponent<AnimationPlayer>() : nullptr;
    if (player)
        player->Play();
    else
        Log::Warning("WaveManager: the {} entrance has no gate sign with an AnimationPlayer", SideName(side));
}

// ---- Countdown and ready state ----

std::string WaveManager::TimerText(float seconds) {
    // Rounded to the millisecond first, as a duration is; hours are dropped.
    const double s = std::isfinite(seconds) ? std::max(0.0, static_cast<double>(seconds)) : 0.0;
    // 59.9996 s becomes 60000 ms and reads 01:00, where cutting off the fraction would give 00:59.
    const long long ms = std::llround(s * 1000.0);
    // 3725 s is 62 whole minutes, which leaves 2 after the hour is dropped; with the 5 remaining
    // seconds it reads 02:05.
    const long long minutes = ms / 60000 % 60;
    const long long wholeSeconds = ms / 1000 % 60;
    return FormatComposite("{0:D2}:{1:D2}", {minutes, wholeSeconds});
}

// The index counts from 0 and the text from 1: index 0 of 5 waves reads "1:5".
std::string WaveManager::WaveCountText(int waveIndex, int waveCount) {
    return FormatComposite("{0}:{1}", {waveIndex + 1, waveCount});
}

// Shows or hides the countdown and starts or stops it; the time left is not touched, so whoever
// switches it on sets timer too.
void WaveManager::Timer(bool value) {
    if (UiGroup* group = timerGroup.Get()) FadeGroup(*group, value);
    isTimerActive = value;
}

void WaveManager::OnFrame() {
    if (!isTimerActive) return;
    // Stops at exactly 0, which ends the preparation loop in LevelWaveRoutine.
    timer = std::max(0.0f, timer - world().time().deltaTime);
    if (UiText* text = timerText.Get()) text->SetText(TimerText(timer));
}

// The preparation panel is the opposite of ready. The button shows only while it is offered and
// the player is not ready, so IsReady(true, true) hides it as well.
void WaveManager::IsReady(bool value, bool button) {
    isReady = value;
    if (Game* game = Game::Instance()) {
        game->wave = value;
        Game::Interface(game->preparationInterface, !value, 0, kFadeDuration);
    } else {
        Log::Warning("WaveManager: no session to show or hide the preparation panel");
    }
    if (UiGroup* group = readyButton.Get()) FadeGroup(*group, button && !value);
}

// Only changes the state; the preparation loop notices it at the end of the frame and moves on. A
// click outside a preparation is forgotten, because the next one sets isReady back to false.
void WaveManager::ClickReady() { IsReady(true, true); }

// ---- First frame ----

void WaveManager::OnFirstFrame() {
    Game* game = Game::Instance();
    // May be null; the routine then has no waves and goes straight on to end the session.
    config = game && game->Config ? game->Config->levelWaves : nullptr;
    if (!game)
        Log::Warning("WaveManager: no session; the level has no waves");
    else if (!config)
        Log::Warning("WaveManager: the session has no wave configuration (Config.levelWaves); the level has no waves");
    if (game && !game->backgroundMusicManager)
        Log::Warning("WaveManager: the session has no music player; the waves play without music");

    // Each unset part gets its own warning once, here; later code tests the handles and quietly
    // skips what is missing.
    const std::pair<bool, const char*> parts[] = {
        {timerGroup.IsAlive(), "timerGroup"},
        {timerText.IsAlive(), "timerText"},
        {readyButton.IsAlive(), "readyButton"},
        {zombiesComingWarning.IsAlive(), "zombiesComingWarning"},
        {zombiesComingWarningParticle.IsAlive(), "zombiesComingWarningParticle"},
        {waveCountGroup.IsAlive(), "waveCountGroup"},
        {waveCountText.IsAlive(), "waveCountText"},
    };
    for (const auto& [present, field] : parts)
        if (!present) Log::Warning("WaveManager on \"{}\": {} is not set; it is left out", name(), field);

    // Comes before the routine is started, since the routine switches the timer on and this would
    // switch it off again.
    Timer(false);
    // The spawn points must be collected before the first group asks for one.
    for (LevelEntrance& entrance : levelEntrances) entrance.Initialize();
    StartRoutine(LevelWaveRoutine(config));
    Panel(waveCountGroup, false);
    Panel(zombiesComingWarning, false);
}

// ---- The level ----

Routine WaveManager::LevelWaveRoutine(std::shared_ptr<LevelWavesConfig> wavesConfig) {
    // Copied: the records are shared and may change while the level plays.
    const std::vector<std::shared_ptr<WaveSO>> waves =
        wavesConfig ? wavesConfig->WavesConfig : std::vector<std::shared_ptr<WaveSO>>{};
    const int waveCount = static_cast<int>(waves.size());

    for (int i = 0; i < waveCount; ++i) {
        // Counts from 1, unlike i, so it stays 0-based nowhere outside this loop.
        currentWave = i + 1;
        // A missing record leaves this empty; the wave still has its preparation and announcement,
        // then counts as clear once no zombie is listed.
        std::vector<WaveSO::WaveGroup> groups;
        if (waves[i])
            groups = waves[i]->Groups;
        else
            Log::Warning("WaveManager: wave {} has no record; it has no groups", i + 1);

        if (BackgroundMusic* music = Music()) {
            // Without its source the player is asked anyway; it knows what it lacks.
            AudioSource* prep = music->PrepStageMusic.Get();
            // Preparation music that is already playing carries on instead of starting over.
            if (!prep || !prep->isPlaying()) music->PlayPrepMusic();
        }
        // A wave is reported as finished at the start of the next one, so three waves give two
        // reports; the last is closed by EndSession instead.
        if (i > 0) {
            Log::Info("WaveFinish");
            if (Game* game = Game::Instance()) game->WaveFinish();
        }
        // Played during the preparation, so the player sees where the coming groups will enter.
        // The match is on the side field, while EntranceAt goes by position in levelEntrances; the
        // two agree when each element stands at the number of its side.
        for (const WaveSO::WaveGroup& entry : groups) {
            if (!entry.group) continue;
            for (const LevelEntrance& entrance : levelEntrances)
                if (entrance.side == entry.group->entrance) entrance.Indicator(true);
        }
        // Element 0 belongs to the time before the first wave. The list may be shorter than the
        // number of waves.
        if (i < static_cast<int>(EventsBetweenWaves.size())) EventsBetweenWaves[static_cast<size_t>(i)].Invoke();

        // Preparation.
        const float prepTime = wavesBegan ? betweenWaveTime : readyTime;
        // Exactly 10 s does not offer the button; it takes more.
        const bool offerReady = prepTime > kReadyButtonMinTime;
        Timer(true);
        // Set before the routine waits again, so OnFrame never counts down from the previous
        // wave's rest.
        timer = prepTime;
        // isReady is still true from the wave before; without this reset the loop below would end
        // at once.
        IsReady(false, offerReady);
        while (!isReady && timer > 0) co_await EndOfFrame{};
        // Both ways out of the loop meet here. After a click this repeats the same state; after a
        // timeout it is what hides the panel and the button and marks the session as in a wave.
        IsReady(true, offerReady);
        wavesBegan = true;
        Timer(false);

        // Announcement.
        Panel(waveCountGroup, true);
        // Runs beside the wave and does not hold it up.
        StartRoutine(WarningRoutine());
        if (UiText* text = waveCountText.Get()) {
            text->SetText(WaveCountText(i, waveCount));
            waveCountChanged.Invoke();
        }
        if (BackgroundMusic* music = Music()) music->PlayRandomBattleTheme();

        // The delays add up, since each is waited for before the next: entries of 2 and 3 s start
        // about 2 and 5 s after the announcement. Groups are started and not waited for, so a long
        // one may still be spawning when the next begins.
        for (const WaveSO::WaveGroup& entry : groups) {
            // A zero delay still waits for the next frame, as any timed wait does.
            co_await WaitSeconds{entry.timerToSpawn};
            StartRoutine(GroupRoutine(entry.group));
        }
        while (activeWaveProcessCount > 0) co_await EndOfFrame{};
        // Spawning is over by now; what remains is to wait for the zombies. Session and registry
        // are looked up again on every pass, because either may go away during the wait.
        while (true) {
            Game* game = Game::Instance();
            const LevelController* level = game ? game->LevelController.Get() : nullptr;
            if (!level) {
                Log::Warning("WaveManager: no level registry to wait for the zombies; wave {} counts as clear", i + 1);
                break;
            }
            const auto& listed = level->enemiesInScene();
            // An empty list passes too. Handles whose zombie has been destroyed do not hold the
            // wave.
            if (std::none_of(listed.begin(), listed.end(), [](const Handle<Enemy>& e) { return e.IsAlive(); })) break;
            co_await EndOfFrame{};
        }
    }

    Panel(waveCountGroup, false);
    if (Game* game = Game::Instance())
        game->EndSession();
    else
        Log::Warning("WaveManager: no session to win the level");
}

// The warning appears 0.2 s after the announcement and goes about 2.2 s after it.
Routine WaveManager::WarningRoutine() {
    co_await WaitSeconds{kWarningDelay};
    Panel(zombiesComingWarning, true);
    if (UiParticles* particles = zombiesComingWarningParticle.Get()) particles->Play();
    co_await WaitSeconds{kWarningSeconds};
    Panel(zombiesComingWarning, false);
}

// The side's number is used as a position in the list. Null for a number outside the list and for
// an element without a live PointTransform. The pointer leads into the vector, so it must not be
// kept across a wait.
const WaveManager::LevelEntrance* WaveManager::EntranceAt(Entrance side) const {
    const int index = static_cast<int>(side);
    if (index < 0 || index >= static_cast<int>(levelEntrances.size())) return nullptr;
    const LevelEntrance& e = levelEntrances[static_cast<size_t>(index)];
    return e.PointTransform ? &e : nullptr;
}

Routine WaveManager::GroupRoutine(std::shared_ptr<GroupSO> group) {
    // Every way out of this routine has to lower the count again; one missed would keep
    // LevelWaveRoutine waiting for good.
    ++activeWaveProcessCount;
    if (!group) {
        Log::Warning("WaveManager: a wave group has no group record; it is skipped");
        --activeWaveProcessCount;
        co_return;
    }
    const Entrance side = group->entrance;
    // Checked before the loop, so a group without an entrance costs one warning and no spawn
    // intervals.
    if (!EntranceAt(side)) {
        Log::Warning("WaveManager: group \"{}\" comes in at the {} entrance, which has no element with a "
                     "PointTransform at position {} of levelEntrances; the group is skipped",
                     GroupName(*group), SideName(side), static_cast<int>(side));
        --activeWaveProcessCount;
        co_return;
    }
    // A copy, so the loop's length and pools stay fixed if the shared record changes during a
    // wait.
    const std::vector<PoolRef> pools = group->Enemy;
    const float interval = group->timerToSpawnZombie;
    bool spawned = false;
    double lastSpawn = 0;
    for (size_t k = 0; k < pools.size(); ++k) {
        // Looked up again after every wait: the entrance list may have changed meanwhile.
        const LevelEntrance* entrance = EntranceAt(side);
        // A failed spawn does not end the group; it is logged and takes its interval like any
        // other.
        if (entrance && SpawnZombie(pools[k], *entrance)) {
            spawned = true;
            lastSpawn = world().time().frameTime;
        } else {
            Log::Warning("WaveManager: zombie {} of group \"{}\" was not spawned", k + 1, GroupName(*group));
        }
        float wait = interval;
        // A zombie joins the registry through the delayed spawn call. If the count dropped before
        // that, the wave could look clear with a zombie just placed, so the last wait lasts until
        // 0.1 s after the last success. With an interval of 0.02 s, a success at 10.00 and a
        // failed last one at 10.02 leave a wait of 0.08 s.
        if (k + 1 == pools.size() && spawned)
            wait = std::max(wait, static_cast<float>(lastSpawn + kSpawnCallDelay - world().time().frameTime));
        co_await WaitSeconds{wait};
    }
    --activeWaveProcessCount;
}

Entity* WaveManager::SpawnZombie(const PoolRef& pool, const LevelEntrance& entrance) {
    Game* game = Game::Instance();
    Spawner* spawner = game ? game->Spawner.Get() : nullptr;
    if (!spawner) {
        Log::Warning("WaveManager: no spawner in the session");
        return nullptr;
    }
    // Null comes back when the pool is missing or hands out nothing; the caller then logs which
    // zombie of the group it was.
    Entity* obj = spawner->Spawn(pool, entrance.GetRandomSpawnPoint() + kSpawnLift);
    if (!obj) return nullptr;
    // A squash on arrival.
    Transform& t = obj->transform();
    // Read before the tweens start, as the second step must return to it. A scale of 1 goes to 1.1
    // wide and 0.9 high in 0.2 s, then back to 1 in another 0.2 s.
    const Vec3 s = t.lossyScale();
    TweenService& tweens = world().Service<TweenService>();
    tweens.NewSequence()
        .Then(tweens.ScaleTo(t, Vec3(1.1f * s.x, 0.9f * s.y, 1.1f * s.z), kSquashStep))
        .Then(tweens.ScaleTo(t, s, kSquashStep))
        .BindTo(*obj);
    return obj;
}

// The waves themselves are not a field; they come from the session's configuration on the first
// frame.
BH_REGISTER_COMPONENT(WaveManager, "WaveManager") {
    r.Field("levelEntrances", &WaveManager::levelEntrances);
    r.Field("timerGroup", &WaveManager::timerGroup);
    r.Field("timerText", &WaveManager::timerText);
    r.Field("readyButton", &WaveManager::readyButton);
    r.Field("readyTime", &WaveManager::readyTime);
    r.Field("betweenWaveTime", &WaveManager::betweenWaveTime);
    r.Field("zombiesComingWarning", &WaveManager::zombiesComingWarning);
    r.Field("zombiesComingWarningParticle", &WaveManager::zombiesComingWarningParticle);
    r.Field("waveCountGroup", &WaveManager::waveCountGroup);
    r.Field("waveCountText", &WaveManager::waveCountText);
    r.Field("EventsBetweenWaves", &WaveManager::EventsBetweenWaves);
    r.Field("waveCountChanged", &WaveManager::waveCountChanged);
    r.Op("ClickReady", &WaveManager::ClickReady);
}

}  // namespace barnhold

namespace bh {

using LevelEntrance = barnhold::WaveManager::LevelEntrance;

bool FieldCodec<LevelEntrance>::Read(const Json& j, LevelEntrance& out, FieldLoadContext& ctx) {
    // A bad element keeps its place: positions name the entrances.
    out = LevelEntrance{};
    if (!j.is_object()) {
        ctx.Warn("expected an entrance {\"side\": 0-3, \"GateSign\": \"#path\", \"PointTransform\": \"#path\"}");
        // The element stays at its defaults, without a PointTransform, so EntranceAt answers null
        // for it and its groups are skipped.
        return true;
    }
    // A key that is unknown or not wanted only warns; the remaining keys are still read.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "side")
            FieldCodec<barnhold::Entrance>::Read(it.value(), out.side, ctx);
        else if (it.key() == "GateSign")
            FieldCodec<Handle<Entity>>::Read(it.value(), out.GateSign, ctx);
        else if (it.key() == "PointTransform")
            FieldCodec<Handle<Transform>>::Read(it.value(), out.PointTransform, ctx);
        else if (it.key() == "spawnPoints")
            ctx.Warn("spawnPoints are found at run time under PointTransform; ignored");
        else
            ctx.Warn("unknown entrance key \"" + it.key() + "\"");
    }
    return true;
}

// spawnPoints is left out, because Initialize rebuilds it from PointTransform.
Json FieldCodec<LevelEntrance>::Write(const LevelEntrance& v) {
    return Json{{"side", FieldCodec<barnhold::Entrance>::Write(v.side)},
                {"GateSign", FieldCodec<Handle<Entity>>::Write(v.GateSign)},
                {"PointTransform", FieldCodec<Handle<Transform>>::Write(v.PointTransform)}};
}

// The handles go through their own codecs together with the clone map, while side is a plain
// value. Unlike Write, this carries spawnPoints along, so a copy of an initialized entrance has
// its points too.
void FieldCodec<LevelEntrance>::Copy(const LevelEntrance& s, LevelEntrance& d, const CloneMap& m) {
    d.side = s.side;
    FieldCodec<Handle<Entity>>::Copy(s.GateSign, d.GateSign, m);
    FieldCodec<Handle<Transform>>::Copy(s.PointTransform, d.PointTransform, m);
    FieldCodec<std::vector<Handle<Transform>>>::Copy(s.spawnPoints, d.spawnPoints, m);
}

}  // namespace bh
