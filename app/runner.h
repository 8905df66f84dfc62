// Runs the game headless: content, saved data, the outside services (local outboxes in the
// data folder), the start-up hook and the boot scene, then frames at a fixed frame time
// until the asked game time has passed, the level's outcome window shows (--until-outcome)
// or the process is told to stop (SIGINT, SIGTERM). The settings store is saved on every
// normal end.
//
// What a user sees on standard output (each hook below replaces its printing):
//  - The loading screen's text each time it changes ("Loading... 37%").
//  - While a level session lives (a scene with a Game), one status line each time the
//    run's game clock (frames x frame time, the clock --seconds counts) passes a whole
//    second:
//      [t=  12s] wave 1/3  prep 48s  zombies 4  barn 480/500  gold 50  placed 0  player 100/100  gems 20  kills 3  gun Pistol01 9/12  grenade 8s  ride Bull 00:24  alarm -  intro done
//    t: the whole second passed. wave i/n: n the level's wave count, i the wave being
//    prepared or fought (1-based; 0 before the wave director starts). prep: the whole
//    seconds the HUD's countdown shows while a preparation runs. zombies: the registry's
//    list of zombies alive. barn: the registry's barn health / its maximum. gold: the
//    session's wallet. placed: the placed traps and towers standing (confirmed, not sold).
//    player: the player's health / its maximum as whole numbers (halves
//    away from zero), or "KO" while the player is knocked out (its health is dead); the
//    player is the registry's (LevelController.Player), else the entity tagged "Player".
//    gems: the gems wallet of the session's status bar (the stored balance, as gold is
//    written). kills: the registry's kill statistics, all kinds summed. gun: the
//    loadout's equipped gun (the configuration's asset name; still the gun while the
//    grenade is in the hand) with its rounds left / magazine size. grenade: "ready" or the
//    whole seconds left on the grenade button's cooldown, rounded up (the button throws
//    only at 0); "-" until a grenade is equipped. ride: "NAME mm:ss" while the player's
//    DriveVehicles drives the vehicle NAME (its InteractableVehicle's drive text; NAME alone
//    without one), "near NAME" while the HUD's interaction prompt shows "TO DRIVE" over
//    NAME, else "-". alarm: "on" while the HUD's alarm text shows (the barn's alarm zone
//    raised it and its text time runs), else "-". intro: only in a level with a tutorial
//    intro (an OnTriggerTutorial, found when the session begins): "idle" until the player
//    enters its trigger, "cutscene" until the cutscene ends, "camera" while the camera
//    turns to the gates and rests there, "done" once control is back.
//    A part the session lacks (or a preparation not running) reads "-".
//    Nothing is printed per second at boot, on the loading screen or in the menu.
//  - Each time a typewriter panel (TextManager, TutorialTextOnceScript) has typed a text
//    whole, one line "text PANEL: TEXT", PANEL the panel entity's name and TEXT the text
//    as it stands (bytes unchanged); a text cut short by a skip prints nothing.
//  - At the end of the run, one line: "Outcome: victory (level N)", "Outcome: defeat
//    (level N)" or "Outcome: none", for the last level session of the run (N its build
//    index). Defeat: the session is over (Game::gameOver, set by the barn's death).
//    Victory: the session reported the level complete and is not over. A session still
//    playing, or none at all, is "none".
//
// --until-outcome ends the run at the end of the frame in which the outcome's window
// (the defeat window, or the session-end window of a win) opens, which the session does
// 1.5 s of scaled time after the decision; if that window is missing the run ends at the
// same moment by the clock.
//
// The data folder is locked (DataFolderLock, an flock on "barnhold.lock") for the whole run
// before the settings load: a second game on the same folder would race this one over
// the same temporary file and each overwrite the other's progress.
//
// Real-time pacing waits in short slices, so a signal ends the run within a slice however
// slow --speed makes a frame.
//
// --input FILE plays a scripted-input file (platform/input/input_script.h) from the first
// frame of the run's first level session (the first scene holding a Game): the script's
// real-time clock starts at that frame, whatever boot and loading took (a run that never
// reaches a level ends with a warning that the script never played). A bad line is
// logged as "file:line: problem" and the rest plays. A script that cannot be read (missing,
// not a regular file, unreadable) ends the run with status 2 before anything starts: the
// data folder is not even locked.
//
// --level N starts the loading screen's load at build index N instead of "SavedLevel",
// which is then neither read nor written for that choice (a win still saves the next
// level, as the game always does).
#pragma once

#include "options.h"

#include <functional>
#include <string>

namespace bh {
class World;
}

namespace barnhold {

struct RunHooks {
    // Called after every frame; return false to stop.
    std::function<bool(bh::World&)> afterFrame;
    // The loading screen's text whenever it changes.
    std::function<void(const std::string&)> loadingText;
    // Each status line of a level session, without a line break.
    std::function<void(const std::string&)> statusLine;
    // Each "text PANEL: TEXT" line of a typewriter panel, without a line break.
    std::function<void(const std::string&)> textLine;
    // The outcome line, once at the end of a run that started the boot scene.
    std::function<void(const std::string&)> outcomeLine;
    // Once when the frames end, before the outcome line, while the world still stands
    // (the window takes its screenshot here).
    std::function<void(bh::World&)> runEnd;
};

// Exit status: 0 on a normal end (also one a signal asked for); 1 when the run cannot start:
// the data folder cannot be made or written or another process holds its lock, the content
// cannot be loaded, or the build list names no scene or one the content lacks (one error
// line, on standard error even with the log off); 2 when --level names no scene of the
// build list or --input names a script that cannot be read (the message goes to standard
// error). For 1 and 2 the settings are not saved;
// the data folder gets only its lock file and, when the settings file was unreadable in
// part or whole, the kept copy that its load makes.
int Run(const Options& options, const RunHooks& hooks = {});

}  // namespace barnhold
