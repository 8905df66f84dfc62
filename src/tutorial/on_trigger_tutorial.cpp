/*
 * Runs the tutorial's intro as a one-way walk through the stages Idle, Cutscene, Camera and Done,
 * kept in `stage_`. The player's collider entering the trigger freezes the character and starts
 * the timeline, whose signals then call back into DirectorJump, AudioPlay and DirectorEnd.
 * DirectorEnd starts two routines: one plays a late voice line, the other swaps cameras, starts
 * the waves, turns the view and hands control back. CameraParent and thirdCamera are found in the
 * first frame and used by the later steps, so OnFirstFrame has to come before the trigger.
 */
#include "tutorial/on_trigger_tutorial.h"

#include "audio/music.h"
#include "platform/animation/animator.h"
#include "platform/animation/timeline.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/kit/character.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/ui/controls.h"
#include "session/game.h"
#include "session/waves.h"
#include "session/windows.h"

#include <algorithm>
#include <cmath>

namespace barnhold {

using namespace bh;

namespace {

// Passing null through lets calls be nested: ChildOf(ChildOf(third, 0), 0) gives null when either
// level is missing.
Transform* ChildOf(Transform* t, int index) { return t && t->childCount() > index ? t->GetChild(index) : nullptr; }

// Depth first, inactive ones too: a card may be switched off until its list opens.
UiButton* BuyButtonUnder(Transform* card) {
    // The name alone picks the entity: when the match carries no UiButton this stays null, and the
    // caller leaves out its hook.
    UiButton* found = nullptr;
    if (!card) return nullptr;
    card->entity().VisitSubtree(true, [&](const Entity& e) {
        if (e.name() != OnTriggerTutorial::kBuyButtonName) return true;
        found = e.GetComponent<UiButton>();
        return false;
    });
    return found;
}

void Show(const Handle<Entity>& e, bool on) {
    if (Entity* x = e.Get()) x->SetActive(on);
}

// Switches the whole entity that owns the transform, so its other components and children go with
// it.
void Show(const Handle<Transform>& t, bool on) {
    if (Transform* x = t.Get()) x->entity().SetActive(on);
}

template <class C>
void Switch(const Handle<C>& c, bool on) {
    // Turns off the component only; its entity stays active. Hiding the player's camera rig
    // therefore takes both a Switch on the OrbitCamera and a Show on CameraParent.
    if (C* x = c.Get()) x->SetEnabled(on);
}

// Compares the operation's name only, so a binding counts whatever its target is.
bool BindsOp(const WiredEvent& event, std::string_view op) {
    return std::any_of(event.bindings().begin(), event.bindings().end(),
                       [&](const EventBinding& b) { return b.operation == op; });
}

}  // namespace

// Leaving out a default case lets compilers warn when a new stage has no name here; the last
// return covers a value outside the enum.
const char* OnTriggerTutorial::StageName(Stage stage) {
    switch (stage) {
        case Stage::Idle: return "idle";
        case Stage::Cutscene: return "cutscene";
        case Stage::Camera: return "camera";
        case Stage::Done: return "done";
    }
    return "idle";
}

// ---- Start ----

void OnTriggerTutorial::OnFirstFrame() {
    // With a rig set, this replaces whatever the scene put into CameraParent; without one the
    // authored value stays.
    if (OrbitCamera* rig = ThirdPersonCameraController.Get())
        CameraParent = &rig->transform();
    else
        Log::Warning("OnTriggerTutorial on \"{}\": ThirdPersonCameraController is not set", name());
    Transform* third = ThirdCameraParent ? &ThirdCameraParent->transform() : nullptr;
    if (Transform* cam = ChildOf(ChildOf(third, 0), 0)) thirdCamera = cam->entity().GetComponent<Camera>();
    if (!thirdCamera) Log::Warning("OnTriggerTutorial on \"{}\": no camera under ThirdCameraParent's pivot", name());
    Show(ThirdCameraParent, false);
    CheckCutsceneEnds();
}

// The intro's only way on is DirectorEnd: a cutscene that cannot reach it freezes the
// player for good, which content must hear about at once.
void OnTriggerTutorial::CheckCutsceneEnds() const {
    const TimelinePlayer* director = Director.Get();
    if (!director) {
        Log::Error("OnTriggerTutorial on \"{}\": no Director; the intro cannot play", name());
        return;
    }
    // One signal reduced to what the check needs. A wired signal can be both a jump and an end,
    // since its event may hold several bindings.
    struct Mark {
        double time;
        bool jump, end;
    };
    // Signals come from two places: those in the timeline asset name one op each, those on the
    // player component carry a wired event. Either kind can jump or end the cutscene, so both go
    // into one list.
    std::vector<Mark> marks;
    if (const TimelineAsset* asset = director->timeline.get())
        for (const TimelineSignalDef& s : asset->signals)
            marks.push_back({s.time, s.op == "DirectorJump", s.op == "DirectorEnd"});
    for (const TimelineSignal& s : director->signals)
        marks.push_back({s.time, BindsOp(s.event, "DirectorJump"), BindsOp(s.event, "DirectorEnd")});
    // Stable, so signals at the same time keep their collecting order, the asset's first. With
    // TimeToJump 8 and both a jump and an end at 6, an end collected first is reached, while one
    // collected after the jump is passed over.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.time < b.time; });

    const double duration = director->Duration();
    // The loop plays the signals through on paper. `from` is the time playback continues from, and
    // `inclusive` tells whether a signal at exactly that time still counts: yes at the start, so
    // one at 0 is seen, and no after a jump.
    double from = 0;
    bool inclusive = true;
    bool reached = false;
    for (const Mark& m : marks) {
        // With a jump at 6, TimeToJump 8 and an end at 9.5, the jump moves `from` to 8, signals at
        // 7 or exactly 8 are passed over, and 9.5 is reached.
        if (inclusive ? m.time < from : m.time <= from) continue;
        if (m.end) {
            reached = true;
            break;
        }
        if (!m.jump) continue;
        // The landing point is kept inside the timeline: TimeToJump 12 with a duration of 10 lands
        // at 10. The default TimeToJump of 0 always fails the next test, as no jump can lie before
        // 0.
        const double to = std::clamp(static_cast<double>(TimeToJump), 0.0, duration);
        if (to <= m.time) break;  // a jump back replays the same signals for ever
        from = to;
        inclusive = false;
    }
    if (!reached) {
        const std::string timelineName = director->timeline ? director->timeline->name : director->name();
        Log::Error("OnTriggerTutorial on \"{}\": the timeline \"{}\" never reaches DirectorEnd (TimeToJump {}); "
                   "the player would stay frozen",
                   name(), timelineName, TimeToJump);
    }
}

// ---- The cutscene ----

void OnTriggerTutorial::OnTriggerEnter(Collider& other) {
    if (!other.entity().CompareTag(kPlayerTag)) return;
    if (stage_ != Stage::Idle) return;
    // Set before the steps below, because DirectorEnd acts only in the Cutscene stage and the
    // timeline may signal as soon as it plays.
    stage_ = Stage::Cutscene;
    Entity& who = other.entity();
    // Kept in the field because DirectorEnd and CameraSequence need the same entity long after
    // this call has returned.
    player = &who;

    // The velocity is cleared apart from the controller: a rigid body keeps its speed when nothing
    // drives it, so the player could otherwise slide on through the cutscene.
    if (RigidBody* body = who.GetComponent<RigidBody>())
        body->SetVelocity(Vec3(0, 0, 0));
    else
        Log::Warning("OnTriggerTutorial: the player \"{}\" has no rigid body; its velocity is left alone", who.name());
    if (KitCharacter* character = who.GetComponent<KitCharacter>())
        character->SetEnabled(false);
    else
        Log::Warning("OnTriggerTutorial: the player \"{}\" has no character controller to stop", who.name());

    Game* game = Game::Instance();
    if (WindowsManager* windows = game ? game->WindowsManager.Get() : nullptr)
        windows->Hide();
    else
        Log::Warning("OnTriggerTutorial: no session window set to close");

    // The timeline camera comes on before the player's rig goes off, so the view passes straight
    // from one to the other.
    if (Camera* cam = TimelineCamera.Get()) cam->entity().SetActive(true);
    Switch(ThirdPersonCameraController, false);
    Show(CameraParent, false);

    if (TimelinePlayer* director = Director.Get())
        director->Play();
    else
        Log::Warning("OnTriggerTutorial on \"{}\": no Director to play", name());

    // The animator may sit on a child of the player, hence the search below the entity. Speed is
    // zeroed as well, since a transition that reads it could lead straight out of Idle.
    if (Animator* animator = who.GetComponentInChildren<Animator>()) {
        animator->SetFloat("Speed", 0);
        animator->Play("Idle", 1);
    } else {
        Log::Warning("OnTriggerTutorial: the player \"{}\" has no animator to calm", who.name());
    }
}

void OnTriggerTutorial::DirectorJump() {
    // CheckCutsceneEnds models this jump, so a change to where it lands has to be made there too.
    if (TimelinePlayer* director = Director.Get()) director->SetTime(TimeToJump);
}

void OnTriggerTutorial::AudioPlay(int AudioID) {
    // With 3 clips, ids 0 to 2 pass while 3 and -1 warn. The test also keeps the cast to size_t
    // below from turning a negative id into a huge index.
    if (AudioID < 0 || AudioID >= static_cast<int>(AudioClips.size())) {
        Log::Warning("{}", kBadClipWarning);
        return;
    }
    Game* game = Game::Instance();
    BackgroundMusic* music = game ? game->backgroundMusicManager.Get() : nullptr;
    if (!music) {
        Log::Warning("OnTriggerTutorial: no level music player for voice line {}", AudioID);
        return;
    }
    music->PlayOneShot(AudioClips[static_cast<size_t>(AudioID)]);
}

void OnTriggerTutorial::DirectorEnd() {
    // Without this check a repeated signal would start CameraSequence twice and hook the buy
    // buttons twice.
    if (stage_ != Stage::Cutscene) return;
    stage_ = Stage::Camera;
    if (Camera* cam = TimelineCamera.Get()) cam->entity().SetActive(false);
    Show(player, false);
    if (TimelinePlayer* director = Director.Get()) director->Stop();
    // Only the box goes off, not the entity: the routines started below belong to this component,
    // and switching its entity off would end them.
    if (BoxCollider* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
    StartRoutine(DelayedVoiceLine());
    StartRoutine(CameraSequence());
}

Routine OnTriggerTutorial::DelayedVoiceLine() {
    // Real time, so a paused or slowed game does not hold the line back, unlike the scaled wait in
    // CameraSequence.
    co_await WaitRealSeconds{Random::CosmeticRange(kVoiceDelayMin, kVoiceDelayMax)};
    AudioPlay(0);
}

// ---- The turn to the gates ----

Routine OnTriggerTutorial::CameraSequence() {
    // No co_await stands between here and the turn, so the camera swap, the hooks and the wave
    // start happen as one step.
    Transform* rig = CameraParent.Get();
    Transform* third = ThirdCameraParent ? &ThirdCameraParent->transform() : nullptr;
    Transform* pivot = ChildOf(third, 0);
    // A rig without children falls back to its own transform. The third rig has to be placed
    // before the turn, because the target direction is measured from its position.
    if (Transform* playerPivot = ChildOf(rig, 0)) {
        originalRotation = playerPivot->rotation();
        if (third) third->SetPosition(playerPivot->position());
    } else if (rig) {
        originalRotation = rig->rotation();
        if (third) third->SetPosition(rig->position());
    }
    if (pivot) pivot->SetRotation(originalRotation);

    // Shown only once it is placed and turned, so its first picture already matches the player's
    // view.
    Show(ThirdCameraParent, true);
    Switch(ThirdPersonCameraController, false);
    Show(CameraParent, false);

    HookBuyButtons();

    Show(Preparation, true);
    Show(Timer, true);
    // The waves start before the turn, so preparation time already runs while the player is hidden
    // and frozen.
    if (WaveManager* director = WaveManagerComponent.Get()) {
        director->SetEnabled(true);
        director->ClickReady();
    } else {
        Log::Warning("OnTriggerTutorial on \"{}\": no WaveManagerComponent to start", name());
    }

    if (pivot && third && PointToCamera) {
        // Worked out once: the point and the rig are taken to stand still during the turn. The two
        // positions must differ, as a zero vector gives no direction.
        targetRotation = LookRotation(PointToCamera->position() - third->position());
        // Each frame closes a share of dt * 3 of the angle left. At dt 0.02 that is 0.06, so 90
        // degrees become 84.6, then about 79.5. Such a curve only creeps towards its target, hence
        // the stop at kStopAngle.
        while (Angle(pivot->rotation(), targetRotation) > kStopAngle) {
            const float dt = world().time().deltaTime;
            // The cap at 1 keeps a long frame from turning past the target: dt 0.5 would give a
            // share of 1.5.
            pivot->SetRotation(Slerp(pivot->rotation(), targetRotation, std::min(dt * kTurnRate, 1.0f)));
            if (Camera* cam = thirdCamera.Get()) {
                const float factor = std::clamp(dt * kTurnRate, 0.0f, 1.0f);
                // The zoom uses the same share but has no end test of its own; it stops where the
                // turn stops. From 60 degrees at dt 0.02 the first step gives 60 - 40 * 0.06 =
                // 57.6.
                cam->fieldOfView += (kGateFieldOfView - cam->fieldOfView) * factor;
            }
            co_await NextFrame{};
            // Taken away mid-turn: nothing left to turn.
            pivot = ChildOf(ThirdCameraParent ? &ThirdCameraParent->transform() : nullptr, 0);
            // `rig` and `third` also date from before the wait, so the code below goes back to the
            // handles instead of using them.
            if (!pivot) break;
        }
    } else {
        Log::Warning("OnTriggerTutorial on \"{}\": no third camera pivot or PointToCamera; the camera does not turn",
                     name());
    }

    // Waited even when the camera could not turn, so the third view is held this long in either
    // case.
    co_await WaitSeconds{TimeToLockOnGates};

    // Undoes the freeze of OnTriggerEnter and DirectorEnd; whatever else is switched off there
    // needs its counterpart here. The third camera goes off before the player's comes on.
    Show(player, true);
    Show(ThirdCameraParent, false);
    Show(CameraParent, true);
    Switch(ThirdPersonCameraController, true);
    if (Entity* p = player.Get())
        if (KitCharacter* character = p->GetComponent<KitCharacter>()) character->SetEnabled(true);
    if (Game* game = Game::Instance())
        game->ShowGameControls();
    else
        Log::Warning("OnTriggerTutorial: no session to show the game controls");
    // Nothing leaves Done, so walking into the trigger again cannot restart the intro.
    stage_ = Stage::Done;
}

void OnTriggerTutorial::HookBuyButtons() {
    // The listeners hold a handle instead of `this`, because the shop's buttons may outlive this
    // component; a click after that finds null and does nothing.
    const Handle<OnTriggerTutorial> self(this);
    if (UiButton* trap = BuyButtonUnder(ChildOf(contentTraps.Get(), 0)))
        trap->onClick.AddListener([self] {
            if (OnTriggerTutorial* t = self.Get()) t->TrapSelected();
        });
    // Index 1 needs at least two cards; with a single one ChildOf gives null and no hook is made.
    if (UiButton* weapon = BuyButtonUnder(ChildOf(content.Get(), 1)))
        weapon->onClick.AddListener([self] {
            if (OnTriggerTutorial* t = self.Get()) t->WeaponChange();
        });
}

void OnTriggerTutorial::TrapSelected() {
    // The arrow removes itself once the player reaches it; later buys have nothing to show.
    Show(Arrow, true);
}

void OnTriggerTutorial::WeaponChange() {
    // A copy: an event may edit the list while it runs.
    const std::vector<WiredEvent> events = WeaponChangeEvents;
    for (const WiredEvent& e : events) e.Invoke();
}

// Scenes, timelines and wired events use these strings, so renaming one breaks the content that
// names it.
BH_REGISTER_COMPONENT(OnTriggerTutorial, "OnTriggerTutorial") {
    r.Field("TimeToLockOnGates", &OnTriggerTutorial::TimeToLockOnGates);
    r.Field("Director", &OnTriggerTutorial::Director);
    r.Field("TimelineCamera", &OnTriggerTutorial::TimelineCamera);
    r.Field("ThirdCameraParent", &OnTriggerTutorial::ThirdCameraParent);
    r.Field("Timer", &OnTriggerTutorial::Timer);
    r.Field("Preparation", &OnTriggerTutorial::Preparation);
    r.Field("WaveManagerComponent", &OnTriggerTutorial::WaveManagerComponent);
    r.Field("Arrow", &OnTriggerTutorial::Arrow);
    r.Field("PointToCamera", &OnTriggerTutorial::PointToCamera);
    r.Field("TimeToJump", &OnTriggerTutorial::TimeToJump);
    r.Field("ThirdPersonCameraController", &OnTriggerTutorial::ThirdPersonCameraController);
    r.Field("contentTraps", &OnTriggerTutorial::contentTraps);
    r.Field("content", &OnTriggerTutorial::content);
    r.Field("AudioClips", &OnTriggerTutorial::AudioClips);
    r.Field("WeaponChangeEvents", &OnTriggerTutorial::WeaponChangeEvents);
    // The intro overwrites this field and the next two at run time with what it finds.
    r.Field("player", &OnTriggerTutorial::player);
    r.Field("CameraParent", &OnTriggerTutorial::CameraParent);
    r.Field("thirdCamera", &OnTriggerTutorial::thirdCamera);
    r.Op("DirectorJump", &OnTriggerTutorial::DirectorJump);
    r.Op("AudioPlay", &OnTriggerTutorial::AudioPlay);
    r.Op("DirectorEnd", &OnTriggerTutorial::DirectorEnd);
    r.Op("TrapSelected", &OnTriggerTutorial::TrapSelected);
    r.Op("WeaponChange", &OnTriggerTutorial::WeaponChange);
}

}  // namespace barnhold
