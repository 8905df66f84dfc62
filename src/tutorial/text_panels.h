// Typewriter texts and messages: panels that type their texts out one letter at a time.
//  - TextManager types its whole `textQueue` by itself from its first frame: each text,
//    a pause, the next, and after the last its `EventsBetweenWaves`, then it switches its
//    panel off.
//  - TutorialTextOnceScript stays invisible (its UiGroup at alpha 0) for `DelayStart` real
//    seconds, then types its current text with that text's voice clip through the level
//    music player; `DelayStart` real seconds after a text it empties the label, and the
//    next text waits for a StartTextQueue from outside (a button or a wired event). One
//    that comes while the finished text still waits to be cleared is kept and starts the
//    next text as the label clears; one during the typing itself is ignored.
//  - RandomTextDisplay puts one of its messages, drawn uniformly, on a label when it is
//    created. The draw comes from the cosmetic random stream, so a tip on a level's
//    window never changes what a seeded run of that level plays.
//
// Typing: one step per code point of the UTF-8 text (never part of a sequence, so the
// label is valid UTF-8 after every step when the text is); a byte that starts no valid
// sequence is a step of its own and kept as it is. The first step shows at once, each
// step is followed by `textDisplaySpeed`, the whole text by `timeToNextText` (scaled
// time), then MoveToNextText. Start and clearing waits of the once-script are real time,
// so a paused game still shows the panel, its first letter and its voice line.
//
// Assumes: the level music player is Game::Instance()->backgroundMusicManager; a voice
// clip asked for while none of its sources plays is not heard (the text types all the
// same). The once-script's UiGroup is on its own entity.
// Guarantees:
//  - Each panel's index only grows; a finished panel switches its entity off, which ends
//    its routines, and off again whenever something switches it back on (it is not
//    reused). MoveToNextText on a finished panel does nothing, so a TextManager's events
//    fire once. A panel with an empty queue never counts as finished: it stays as authored.
//  - A text starting on the once-script ends its clearing wait (and the start wait), so a
//    text skipped to while the label is already cleared is typed whole, not emptied
//    `DelayStart` later; a skip during a clearing wait restarts that wait rather than
//    adding a second one.
//  - Every text typed whole raises TypewriterPanel::OnTextTyped (panel entity's name, the
//    text), once, when its last step shows; a text cut short by a skip does not.
//  - Missing labels, clips and empty event elements are skipped; a once-script without
//    its UiGroup or a voice line without the music player warns; RandomTextDisplay
//    without messages or label warns and leaves the label.
// Nothing is saved.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class UiText;
}

namespace barnhold {

// What both typewriter panels share: the label, the timings, the queue and the typing.
class TypewriterPanel : public bh::Component {
public:
    // Panel entity's name and the text, each time a text shows whole. The headless runner
    // prints these.
    static bh::Event<const std::string&, const std::string&> OnTextTyped;

    bh::Handle<bh::UiText> textDisplay;
    float textDisplaySpeed = 0.05f;
    float timeToNextText = 1;
    std::vector<std::string> textQueue;
    int currentTextIndex = 0;
    bh::RoutineHandle displayRoutine;
    bool isTextActive = false;

    virtual void StartTextQueue() = 0;
    virtual void MoveToNextText() = 0;

    // Every index of the queue has been shown or skipped: nothing more happens.
    bool finished() const { return currentTextIndex >= static_cast<int>(textQueue.size()); }

    // A finished panel switched on again (a wired event showing it a second time) goes off
    // in the same frame instead of standing on its last text.
    void OnFrame() override;

protected:
    bh::Routine DisplayText(std::string text);
    void SetLabel(std::string text);
};

class TextManager : public TypewriterPanel {
public:
    std::vector<bh::WiredEvent> EventsBetweenWaves;

    void StartTextQueue() override;
    void MoveToNextText() override;

    void OnFirstFrame() override;
};

class TutorialTextOnceScript : public TypewriterPanel {
public:
    float DelayStart = 0;
    std::vector<std::shared_ptr<bh::AudioClip>> AudioClips;

    void StartTextQueue() override;
    void MoveToNextText() override;

    void OnFirstFrame() override;

private:
    bh::Routine StartAfterDelay();
    bh::Routine ClearAfterDelay();
    void SetVisible(bool visible);
    void PlayVoice(int index);

    bh::RoutineHandle startRoutine_;
    bh::RoutineHandle clearRoutine_;
    bool startAsked_ = false;
};

class RandomTextDisplay : public bh::Component {
public:
    bh::Handle<bh::UiText> textMesh;
    std::vector<std::string> messages;

    void ShowRandomMessage();

    void OnCreate() override;
};

}  // namespace barnhold
